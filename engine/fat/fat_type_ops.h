// What differs between FAT12, FAT16 and FAT32, gathered in one descriptor per type that a
// snapshot chooses once: the width of an allocation-table entry and its decoder, the values
// that end a chain and mark a bad cluster, and whether directory entries carry the high half
// of the first cluster. Code that walks the table or directory entries asks the descriptor
// instead of testing the type at every access.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/little_endian.h"

struct FatTypeOps {
    uint32_t type;             // FAT_12, FAT_16 or FAT_32 (volume.h)
    uint32_t entryBits;        // width of one table entry on disk
    uint32_t endOfChain;       // a value at or above it ends a chain
    uint32_t badCluster;       // the value that marks a bad cluster (below endOfChain)
    uint32_t readSectors;      // table sectors read at once (FAT12: a multiple of 3, so 12-bit
                               // pairs never straddle two reads)
    uint32_t clusterHighMask;  // mask of the high half of a directory entry's first cluster
    // Decodes the entries of `bytes` table bytes into out (at most `room` entries); returns
    // how many were written. FAT12 reads up to 2 bytes past `bytes` to finish its last pair.
    size_t (*decode)(const uint8_t* data, size_t bytes, uint32_t* out, size_t room);

    // Table entries that `bytes` bytes of the table hold.
    uint64_t EntriesIn(uint64_t bytes) const { return bytes * 8 / entryBits; }
    // Table bytes that hold `entries` entries (rounded up).
    uint64_t BytesFor(uint64_t entries) const { return (entries * entryBits + 7) / 8; }
    // True when the value read from the table ends a chain or is not a next cluster at all.
    bool EndsChain(uint32_t value) const { return value >= badCluster; }
    // First cluster of a short directory entry: offset 26, plus the high half at offset 20
    // where the type has it.
    uint32_t FirstCluster(const uint8_t* entry) const {
        return LoadLe16(entry + 26) | (uint32_t(LoadLe16(entry + 20) & clusterHighMask) << 16);
    }
    // The high half is set although the type has none: the entry is not a real one.
    bool StrayHighCluster(const uint8_t* entry) const {
        return (LoadLe16(entry + 20) & ~clusterHighMask) != 0;
    }
};

// The descriptor of FAT_12, FAT_16 or FAT_32; any other value gives FAT32's.
const FatTypeOps& FatTypeOpsOf(uint32_t fatType);
