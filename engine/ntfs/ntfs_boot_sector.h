// The NTFS boot sector as NTFS lays it out, each field named with its width (as the Linux
// NTFS driver's layout.h names NTFS_BOOT_SECTOR), and the one decoder of it: the engine's
// volume access, the master file table's snapshot and the front ends' volume description
// all read it through DecodeNtfsBootSector.
#pragma once
#include <cstddef>
#include <cstdint>

struct ntfs_boot_sector {
    uint8_t jump[3];
    uint8_t oem_id[8];  // "NTFS    "
    // The BIOS parameter block, laid out as FAT's (fat_boot_sector); NTFS uses two fields.
    uint8_t bytes_per_sector[2];
    uint8_t sectors_per_cluster[1];  // above 0x80: 2^(256 - value) sectors
    uint8_t reserved_sectors[2];
    uint8_t fats[1];
    uint8_t root_entries[2];
    uint8_t sectors[2];
    uint8_t media_type[1];
    uint8_t sectors_per_fat[2];
    uint8_t sectors_per_track[2];
    uint8_t heads[2];
    uint8_t hidden_sectors[4];
    uint8_t large_sectors[4];
    uint8_t unused[4];
    uint8_t number_of_sectors[8];        // sectors of the volume
    uint8_t mft_lcn[8];                  // first cluster of the master file table
    uint8_t mftmirr_lcn[8];              // first cluster of its mirror
    uint8_t clusters_per_mft_record[1];  // signed; -n means 2^n bytes a record
    uint8_t reserved0[3];
    uint8_t clusters_per_index_record[1];  // signed, as above
    uint8_t reserved1[3];
    uint8_t volume_serial_number[8];
    uint8_t checksum[4];
    uint8_t bootstrap[426];
    uint8_t end_of_sector_marker[2];  // 55 AA
};
static_assert(sizeof(ntfs_boot_sector) == 512);
static_assert(offsetof(ntfs_boot_sector, number_of_sectors) == 40);
static_assert(offsetof(ntfs_boot_sector, clusters_per_mft_record) == 64);

// What an NTFS boot sector gives.
struct NtfsBootFields {
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;  // the power form decoded; 0 when beyond 2^16 (unusable)
    uint64_t totalSectors = 0;
    uint64_t mftCluster = 0;
    uint64_t mftMirrorCluster = 0;
    int32_t clustersPerMftRecord = 0;  // negative: -n means 2^n bytes a record
};

// The OEM name says NTFS ("NTFS" and four blanks). `bootSector` holds 512 bytes.
bool HasNtfsName(const uint8_t* bootSector);

// The fields of a 512-byte boot sector read as NTFS lays it out; no check is made.
NtfsBootFields DecodeNtfsBootSector(const uint8_t* bootSector);

// Sectors per cluster from the boot sector's byte as NTFS stores it: up to 0x80 the count,
// above it a power of two, 2^(256 - value); a power beyond 2^16 gives 0.
uint32_t NtfsSectorsPerCluster(uint8_t value);
