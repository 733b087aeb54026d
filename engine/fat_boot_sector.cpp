/*
 * Screens and decodes FAT boot sectors by casting the raw bytes onto fat_boot_sector and reading
 * each multi-byte field little-endian.
 */
#include "engine/fat_boot_sector.h"

#include "engine/little_endian.h"

namespace {
const fat_boot_sector& View(const uint8_t* s) { return *reinterpret_cast<const fat_boot_sector*>(s); }
constexpr uint32_t kFat12Limit = 4085, kFat16Limit = 65525;
}  // namespace

bool PassesFatBootChecks(const uint8_t* bootSector) {
    const fat_boot_sector& b = View(bootSector);
    if (b.jump[0] != 0xEB && b.jump[0] != 0xE9) return false;
    if (LoadLe16(b.sector_size) == 0 || b.sec_per_clus[0] == 0 || b.fats[0] == 0) return false;
    const bool small = LoadLe16(b.sectors) != 0, large = LoadLe32(b.total_sect) != 0;
    // Exactly one total-sector form may be set; both or neither fails.
    return small != large;
}

FatBootGeometry DecodeFatBootSector(const uint8_t* bootSector) {
    const fat_boot_sector& b = View(bootSector);
    FatBootGeometry g;
    g.bytesPerSector = LoadLe16(b.sector_size);
    g.sectorsPerCluster = b.sec_per_clus[0];
    g.reservedSectors = LoadLe16(b.reserved);
    g.numberOfFats = b.fats[0];
    g.rootEntries = LoadLe16(b.dir_entries);
    g.sectorsPerFat16 = LoadLe16(b.fat_length);
    g.rootCluster = LoadLe32(b.root_cluster);
    const uint32_t bps = g.bytesPerSector;
    // Rounded up to whole sectors: 512 root entries of 32 bytes with 512-byte sectors take 32
    // sectors; FAT32 sets no root entries, giving 0.
    g.rootDirSectors = bps ? (g.rootEntries * 32 + bps - 1) / bps : 0;
    g.sectorsPerFat = g.sectorsPerFat16 ? g.sectorsPerFat16 : LoadLe32(b.fat32_length);
    g.totalSectors = LoadLe16(b.sectors) ? LoadLe16(b.sectors) : LoadLe32(b.total_sect);
    const uint32_t fatSectors = g.numberOfFats * g.sectorsPerFat;
    g.firstDataSector = g.reservedSectors + fatSectors + g.rootDirSectors;
    const uint32_t meta = g.reservedSectors + fatSectors + g.rootDirSectors;
    g.dataSectors = g.totalSectors > meta ? g.totalSectors - meta : 0;
    g.clusterCount = g.sectorsPerCluster ? g.dataSectors / g.sectorsPerCluster : 0;
    g.fatType = g.clusterCount < kFat12Limit ? 0 : (g.clusterCount < kFat16Limit ? 1 : 2);
    // On FAT32 the root directory is a cluster chain, with cluster 2 at the first data sector; on
    // FAT12/16 it follows the FATs, sized by the 16-bit FAT length.
    if (g.fatType == 2)
        g.rootDirFirstSector = (g.rootCluster - 2) * g.sectorsPerCluster + g.firstDataSector;
    else
        g.rootDirFirstSector = g.reservedSectors + g.numberOfFats * g.sectorsPerFat16;
    return g;
}
