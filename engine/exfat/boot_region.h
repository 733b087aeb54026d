// The exFAT boot region: recognising its boot sector, the geometry its fields give, and
// the checksum that guards each of the two copies (main at sector 0, backup at sector 12).
// Shared by the engine's volume access and the front ends' volume description.
#pragma once
#include <cstddef>
#include <cstdint>

struct ExFatGeometry {
    uint32_t bytesPerSectorShift = 0;
    uint32_t sectorsPerClusterShift = 0;
    uint32_t numberOfFats = 0;
    uint32_t fatOffset = 0;          // sectors
    uint32_t fatLength = 0;          // sectors of one FAT
    uint32_t clusterHeapOffset = 0;  // sectors: cluster 2
    uint32_t clusterCount = 0;
    uint32_t rootCluster = 0;
    uint64_t volumeLength = 0;  // sectors
    uint32_t volumeFlags = 0;

    uint32_t BytesPerSector() const { return uint32_t(1) << bytesPerSectorShift; }
    uint32_t SectorsPerCluster() const { return uint32_t(1) << sectorsPerClusterShift; }
    uint32_t BytesPerCluster() const { return uint32_t(1) << (bytesPerSectorShift + sectorsPerClusterShift); }
};

// The boot sector's file-system name is "EXFAT   ".
bool HasExFatName(const uint8_t* bootSector);

// Decodes a 512-byte boot sector. False when it is not exFAT or its fields cannot describe
// a volume (shifts out of range, no FAT, a cluster heap before the FAT, no clusters, a root
// directory outside the heap); `out` is then unspecified.
bool DecodeExFatBootSector(const uint8_t* bootSector, ExFatGeometry* out);

// Checksum of one boot region's first 11 sectors (`sectorBytes` each), skipping the volume
// flags and percent-in-use bytes of the boot sector, which change without a rewrite.
uint32_t ExFatBootChecksum(const uint8_t* region, uint32_t sectorBytes);

// Whether a region's checksum sector (its 12th) repeats the checksum of its first 11.
bool ExFatRegionChecksumMatches(const uint8_t* region, uint32_t sectorBytes);

// What the two boot regions say about each other.
struct ExFatBootRegions {
    bool mainChecksumOk = false;
    bool backupChecksumOk = false;
    bool backupReadable = false;  // false: the volume ends before the backup region
};

// `regions` holds `bytes` bytes from sector 0 on: both regions (24 sectors), or only the main
// one when the volume is too short for the backup.
ExFatBootRegions CheckExFatBootRegions(const uint8_t* regions, size_t bytes, uint32_t sectorBytes);
