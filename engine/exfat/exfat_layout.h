// The on-disk structures of exFAT: the boot sector and the 32-byte directory entries the
// engine reads. Every field is a byte array of its width, named as the exFAT specification
// names it, and read through little_endian.h, so no code needs a bare offset and nothing
// depends on the host's alignment or byte order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/little_endian.h"

// Boot sector (sector 0 of the main boot region; sector 12 starts the backup region).
struct exfat_boot_sector {
    uint8_t jump_boot[3];
    uint8_t file_system_name[8];  // "EXFAT   "
    uint8_t must_be_zero[53];
    uint8_t partition_offset[8];     // sectors
    uint8_t volume_length[8];        // sectors
    uint8_t fat_offset[4];           // sectors from the volume's start
    uint8_t fat_length[4];           // sectors of one FAT
    uint8_t cluster_heap_offset[4];  // sectors: where cluster 2 starts
    uint8_t cluster_count[4];
    uint8_t first_cluster_of_root_directory[4];
    uint8_t volume_serial_number[4];
    uint8_t file_system_revision[2];
    uint8_t volume_flags[2];               // left out of the boot checksum
    uint8_t bytes_per_sector_shift[1];     // 9 .. 12
    uint8_t sectors_per_cluster_shift[1];  // up to 25 - bytes_per_sector_shift
    uint8_t number_of_fats[1];             // 1 or 2
    uint8_t drive_select[1];
    uint8_t percent_in_use[1];  // left out of the boot checksum
    uint8_t reserved[7];
    uint8_t boot_code[390];
    uint8_t boot_signature[2];  // 55 AA
};
static_assert(sizeof(exfat_boot_sector) == 512);
static_assert(offsetof(exfat_boot_sector, volume_flags) == 106);
static_assert(offsetof(exfat_boot_sector, percent_in_use) == 112);

inline constexpr uint32_t kExFatBootRegionSectors = 12;  // boot, 8 extended, OEM, reserved, checksum
inline constexpr uint32_t kExFatChecksumSector = 11;     // the region's checksum, repeated

// Directory entry types: bit 7 "in use", bit 6 secondary, bit 5 benign, bits 0-4 code.
enum : uint8_t {
    EXFAT_ENTRY_END = 0x00,
    EXFAT_ENTRY_IN_USE = 0x80,
    EXFAT_ENTRY_BITMAP = 0x81,
    EXFAT_ENTRY_UPCASE = 0x82,
    EXFAT_ENTRY_LABEL = 0x83,
    EXFAT_ENTRY_FILE = 0x85,
    EXFAT_ENTRY_STREAM = 0xC0,
    EXFAT_ENTRY_NAME = 0xC1,
    EXFAT_ENTRY_FILE_DELETED = 0x05,
    EXFAT_ENTRY_STREAM_DELETED = 0x40,
    EXFAT_ENTRY_NAME_DELETED = 0x41,
};

inline constexpr size_t kExFatEntryBytes = 32;
inline constexpr uint32_t kExFatNameUnitsPerEntry = 15;
inline constexpr uint32_t kExFatMaxNameUnits = 255;
inline constexpr uint32_t kExFatMinSecondaries = 2;   // stream extension and one name entry
inline constexpr uint32_t kExFatMaxSecondaries = 18;  // and up to 17 name entries

// File directory entry (0x85; 0x05 once deleted): the primary entry of a file's set.
struct exfat_file_entry {
    uint8_t entry_type[1];
    uint8_t secondary_count[1];
    uint8_t set_checksum[2];
    uint8_t file_attributes[2];
    uint8_t reserved1[2];
    uint8_t create_timestamp[4];  // DOS date (high half) and time (low half)
    uint8_t last_modified_timestamp[4];
    uint8_t last_accessed_timestamp[4];
    uint8_t create_10ms_increment[1];  // 0 .. 199
    uint8_t last_modified_10ms_increment[1];
    uint8_t create_utc_offset[1];  // bit 7 valid, bits 0-6 signed quarter hours
    uint8_t last_modified_utc_offset[1];
    uint8_t last_accessed_utc_offset[1];
    uint8_t reserved2[7];
};
static_assert(sizeof(exfat_file_entry) == 32);

// Stream extension entry (0xC0; 0x40 once deleted): where the data lies.
struct exfat_stream_entry {
    uint8_t entry_type[1];
    uint8_t general_secondary_flags[1];  // bit 0 allocation possible, bit 1 no FAT chain
    uint8_t reserved1[1];
    uint8_t name_length[1];  // UTF-16 units, 1 .. 255
    uint8_t name_hash[2];
    uint8_t reserved2[2];
    uint8_t valid_data_length[8];  // bytes written; the rest of data_length reads as zeros
    uint8_t reserved3[4];
    uint8_t first_cluster[4];
    uint8_t data_length[8];
};
static_assert(sizeof(exfat_stream_entry) == 32);

enum : uint8_t { EXFAT_FLAG_ALLOCATION_POSSIBLE = 0x01, EXFAT_FLAG_NO_FAT_CHAIN = 0x02 };

// File name entry (0xC1; 0x41 once deleted): 15 UTF-16 units of the name.
struct exfat_name_entry {
    uint8_t entry_type[1];
    uint8_t general_secondary_flags[1];
    uint8_t file_name[30];
};
static_assert(sizeof(exfat_name_entry) == 32);

// Allocation bitmap entry (0x81) of the root directory.
struct exfat_bitmap_entry {
    uint8_t entry_type[1];
    uint8_t bitmap_flags[1];  // bit 0: which FAT's bitmap (0 first, 1 second)
    uint8_t reserved[18];
    uint8_t first_cluster[4];
    uint8_t data_length[8];
};
static_assert(sizeof(exfat_bitmap_entry) == 32);

// Volume label entry (0x83) of the root directory.
struct exfat_label_entry {
    uint8_t entry_type[1];
    uint8_t character_count[1];  // 0 .. 11
    uint8_t volume_label[22];
    uint8_t reserved[8];
};
static_assert(sizeof(exfat_label_entry) == 32);

// FAT entry values.
inline constexpr uint32_t kExFatBadCluster = 0xFFFFFFF7u;
inline constexpr uint32_t kExFatEndOfChain = 0xFFFFFFFFu;

// A structure viewed over bytes that the caller has checked hold it whole.
template <typename T>
inline const T& ExFatView(const uint8_t* bytes) {
    return *reinterpret_cast<const T*>(bytes);
}
