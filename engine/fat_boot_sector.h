// The FAT boot sector (BIOS parameter block) as FAT12/16/32 lay it out, each field named
// with its width as Linux's msdos_fs.h names struct fat_boot_sector, and the geometry it
// gives. The one decoder of it: the engine's volume access and the front ends' volume
// description both use it.
#pragma once
#include <cstddef>
#include <cstdint>

struct fat_boot_sector {
    uint8_t jump[3];       // 0xEB or 0xE9 first
    uint8_t system_id[8];  // OEM name ("NTFS    " on NTFS)
    uint8_t sector_size[2];
    uint8_t sec_per_clus[1];
    uint8_t reserved[2];  // sectors before the first FAT
    uint8_t fats[1];
    uint8_t dir_entries[2];  // FAT12/16 root directory entries
    uint8_t sectors[2];      // total sectors, 16-bit form
    uint8_t media[1];
    uint8_t fat_length[2];  // sectors per FAT, 16-bit form
    uint8_t secs_track[2];
    uint8_t heads[2];
    uint8_t hidden[4];
    uint8_t total_sect[4];    // total sectors, 32-bit form
    uint8_t fat32_length[4];  // FAT32: sectors per FAT
    uint8_t flags[2];
    uint8_t version[2];
    uint8_t root_cluster[4];  // FAT32: first cluster of the root directory
    uint8_t info_sector[2];   // FAT32: the file system information sector
    uint8_t backup_boot[2];   // FAT32: the backup boot sector
    uint8_t reserved2[12];
};
static_assert(sizeof(fat_boot_sector) == 64);
static_assert(offsetof(fat_boot_sector, total_sect) == 32);
static_assert(offsetof(fat_boot_sector, root_cluster) == 44);

// The extended boot record: on FAT12/16 where FAT32 keeps fat32_length (byte 36), on FAT32
// after the fields above (byte 64).
struct fat_extended_boot_record {
    uint8_t drive_number[1];
    uint8_t state[1];
    uint8_t signature[1];  // 0x29 when the fields below are there
    uint8_t vol_id[4];
    uint8_t vol_label[11];
    uint8_t fs_type[8];  // "FAT12   ", "FAT16   ", "FAT32   "; informational only
};
inline constexpr size_t kFat16ExtendedBootRecord = offsetof(fat_boot_sector, fat32_length);
inline constexpr size_t kFat32ExtendedBootRecord = sizeof(fat_boot_sector);
static_assert(kFat16ExtendedBootRecord + offsetof(fat_extended_boot_record, fs_type) == 54);

// What a FAT boot sector gives, all in sectors and 32-bit arithmetic as FAT defines it.
struct FatBootGeometry {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t numberOfFats = 0;
    uint32_t rootEntries = 0;
    uint32_t rootDirSectors = 0;
    uint32_t sectorsPerFat = 0;  // the 16-bit form if nonzero, else the 32-bit form
    uint32_t sectorsPerFat16 = 0;
    uint32_t totalSectors = 0;     // the 16-bit form if nonzero, else the 32-bit form
    uint32_t firstDataSector = 0;  // cluster 2
    uint32_t dataSectors = 0;
    uint32_t clusterCount = 0;
    uint32_t fatType = 0;  // 0 FAT12, 1 FAT16, 2 FAT32, from the cluster count
    uint32_t rootCluster = 0;
    uint32_t rootDirFirstSector = 0;
};

// The FAT checks: a jump byte of 0xEB or 0xE9, nonzero sector size, sectors per cluster and
// FAT count, and exactly one of the two total-sector fields nonzero.
bool PassesFatBootChecks(const uint8_t* bootSector);

// The geometry of a boot sector that passes the checks (cluster count below 4085: FAT12,
// below 65525: FAT16, else FAT32). A boot sector describing more metadata than sectors gets
// an empty data area.
FatBootGeometry DecodeFatBootSector(const uint8_t* bootSector);
