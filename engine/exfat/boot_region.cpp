/*
 * Recognises an exFAT boot sector, decodes its geometry and checks the boot-region checksums.
 * DecodeExFatBootSector tests the name first, reads every field, then rejects values that cannot
 * describe a volume, and writes `out` only when every check passes. CheckExFatBootRegions hashes
 * the first 11 sectors of each region and compares the result with each 32-bit word of that
 * region's 12th sector, and checks the backup only when all 24 sectors are given.
 */
#include "engine/exfat/boot_region.h"

#include <cstring>

#include "engine/exfat/exfat_layout.h"

bool HasExFatName(const uint8_t* bootSector) {
    return std::memcmp(ExFatView<exfat_boot_sector>(bootSector).file_system_name, "EXFAT   ", 8) == 0;
}

bool DecodeExFatBootSector(const uint8_t* bootSector, ExFatGeometry* out) {
    if (!HasExFatName(bootSector)) return false;
    const auto& b = ExFatView<exfat_boot_sector>(bootSector);
    ExFatGeometry g;
    g.bytesPerSectorShift = b.bytes_per_sector_shift[0];
    g.sectorsPerClusterShift = b.sectors_per_cluster_shift[0];
    g.numberOfFats = b.number_of_fats[0];
    g.fatOffset = LoadLe32(b.fat_offset);
    g.fatLength = LoadLe32(b.fat_length);
    g.clusterHeapOffset = LoadLe32(b.cluster_heap_offset);
    g.clusterCount = LoadLe32(b.cluster_count);
    g.rootCluster = LoadLe32(b.first_cluster_of_root_directory);
    g.volumeLength = LoadLe64(b.volume_length);
    g.volumeFlags = LoadLe16(b.volume_flags);
    if (g.bytesPerSectorShift < 9 || g.bytesPerSectorShift > 12) return false;
    // Keeps a cluster at most 2^25 bytes so that BytesPerCluster fits in 32 bits; with 512-byte
    // sectors (shift 9) the cluster shift can be at most 16.
    if (g.bytesPerSectorShift + g.sectorsPerClusterShift > 25) return false;
    if (g.numberOfFats < 1 || g.numberOfFats > 2) return false;
    // 24 sectors is two 12-sector boot regions, so the FAT cannot start inside either one.
    if (g.fatOffset < 24 || g.fatLength == 0 || g.clusterCount == 0) return false;
    // The FAT must hold an entry for every cluster, and the heap must follow the FATs.
    if (uint64_t(g.fatLength) << g.bytesPerSectorShift < (uint64_t(g.clusterCount) + 2) * 4) return false;
    if (uint64_t(g.clusterHeapOffset) < uint64_t(g.fatOffset) + uint64_t(g.numberOfFats) * g.fatLength)
        return false;
    // Clusters are numbered from 2, so with 100 clusters the root must lie in 2 .. 101.
    if (g.rootCluster < 2 || uint64_t(g.rootCluster) >= uint64_t(g.clusterCount) + 2) return false;
    *out = g;
    return true;
}

uint32_t ExFatBootChecksum(const uint8_t* region, uint32_t sectorBytes) {
    uint32_t sum = 0;
    const size_t bytes = size_t(sectorBytes) * kExFatChecksumSector;
    for (size_t i = 0; i < bytes; ++i) {
        if (i == offsetof(exfat_boot_sector, volume_flags) ||
            i == offsetof(exfat_boot_sector, volume_flags) + 1 ||
            i == offsetof(exfat_boot_sector, percent_in_use))
            continue;
        // Rotates the sum right by one bit before adding the byte: a sum of 3 becomes 0x80000001,
        // and then the byte is added.
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + region[i];
    }
    return sum;
}

bool ExFatRegionChecksumMatches(const uint8_t* region, uint32_t sectorBytes) {
    const uint32_t sum = ExFatBootChecksum(region, sectorBytes);
    const uint8_t* stored = region + size_t(sectorBytes) * kExFatChecksumSector;
    // With 512-byte sectors the checksum sector holds 128 copies, and each one must match.
    for (uint32_t i = 0; i + 4 <= sectorBytes; i += 4)
        if (LoadLe32(stored + i) != sum) return false;
    return true;
}

ExFatBootRegions CheckExFatBootRegions(const uint8_t* regions, size_t bytes, uint32_t sectorBytes) {
    ExFatBootRegions r;
    const size_t region = size_t(sectorBytes) * kExFatBootRegionSectors;
    // A zero sector size or a buffer shorter than one region leaves every flag false.
    if (sectorBytes == 0 || bytes < region) return r;
    r.mainChecksumOk = ExFatRegionChecksumMatches(regions, sectorBytes);
    if (bytes >= 2 * region) {
        r.backupReadable = true;
        r.backupChecksumOk = ExFatRegionChecksumMatches(regions + region, sectorBytes);
    }
    return r;
}
