// A directory entry set of exFAT: the File entry (0x85, 0x05 once deleted), its Stream
// Extension (0xC0 / 0x40) and File Name entries (0xC1 / 0x41), checked by their counts and
// the set checksum, decoded into what a snapshot entry needs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/exfat/exfat_layout.h"

struct ExFatEntrySet {
    bool deleted = false;     // the File entry's in-use bit is clear
    uint32_t entryCount = 0;  // 32-byte entries the set takes, File entry included
    uint16_t attributes = 0;  // FAT attribute bits: 0x01, 0x02, 0x04, 0x10 directory, 0x20
    uint32_t createTimestamp = 0;
    uint32_t modifiedTimestamp = 0;
    uint32_t accessedTimestamp = 0;
    uint8_t create10ms = 0;
    uint8_t modified10ms = 0;
    uint8_t createUtcOffset = 0;
    uint8_t modifiedUtcOffset = 0;
    uint8_t accessedUtcOffset = 0;
    uint8_t secondaryFlags = 0;  // EXFAT_FLAG_*
    uint32_t firstCluster = 0;
    uint64_t validDataLength = 0;
    uint64_t dataLength = 0;
    uint32_t nameLength = 0;  // UTF-16 units in name, at most 255
    char16_t name[kExFatMaxNameUnits + 1] = {};

    bool IsDirectory() const { return (attributes & 0x10) != 0; }
    bool NoFatChain() const { return (secondaryFlags & EXFAT_FLAG_NO_FAT_CHAIN) != 0; }
};

enum class ExFatSetResult {
    Ok,       // `out` holds the set; it takes out.entryCount entries
    NotASet,  // no File entry here, or its set is damaged or partly reused: skip one entry
    Cut,      // the set runs past the bytes given
};

// Checksum of a set of `entryCount` entries: every byte but the File entry's checksum field.
// `restoreInUse` counts each entry type with its in-use bit set, as the set had it while
// the file existed (deleting clears the bits without updating the checksum).
uint16_t ExFatSetChecksum(const uint8_t* set, uint32_t entryCount, bool restoreInUse);

// Decodes the set starting at `entry`, with `bytes` bytes available from there. A live set
// must be wholly live and a deleted one wholly deleted; both must pass the checksum.
ExFatSetResult DecodeExFatEntrySet(const uint8_t* entry, size_t bytes, ExFatEntrySet* out);
