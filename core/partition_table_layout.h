// The on-disk layout of partition tables, each field named with its width: the master boot
// record (and the extended boot records of its chain of logical partitions), and the GUID
// partition table's header and entries. Fields are read with engine/little_endian.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace app {

// One slot of a master or extended boot record.
struct mbr_partition_entry {
    uint8_t status[1];  // 0x80 bootable, else 0
    uint8_t chs_first[3];
    uint8_t type[1];  // 0: the slot is unused
    uint8_t chs_last[3];
    // Sectors from the disk's start in the master boot record; in an extended boot record,
    // from that record (its logical partition) or from the extended partition (the link to
    // the next record).
    uint8_t lba_first[4];
    uint8_t sectors[4];
};

// Sector 0 of the disk; each extended boot record has the same shape and uses the first
// two slots: its logical partition and the link to the next record.
struct master_boot_record {
    uint8_t boot_code[440];
    uint8_t disk_signature[4];
    uint8_t reserved[2];
    mbr_partition_entry partitions[4];
    uint8_t boot_signature[2];  // 55 AA
};
static_assert(sizeof(master_boot_record) == 512);
static_assert(offsetof(master_boot_record, partitions) == 446);

// The GPT header, in the disk's second logical sector.
struct gpt_header {
    uint8_t signature[8];  // "EFI PART"
    uint8_t revision[4];
    uint8_t header_size[4];   // bytes the checksum covers
    uint8_t header_crc32[4];  // computed with this field zeroed
    uint8_t reserved[4];
    uint8_t my_lba[8];
    uint8_t alternate_lba[8];
    uint8_t first_usable_lba[8];
    uint8_t last_usable_lba[8];
    uint8_t disk_guid[16];
    uint8_t partition_entry_lba[8];
    uint8_t num_partition_entries[4];
    uint8_t sizeof_partition_entry[4];
    uint8_t partition_entry_array_crc32[4];
};
static_assert(sizeof(gpt_header) == 92);

// A GUID as GPT stores it: the first three fields little-endian, the last eight bytes in order.
struct gpt_guid {
    uint8_t data1[4];
    uint8_t data2[2];
    uint8_t data3[2];
    uint8_t data4[8];
};

// One entry of the GPT's array (entries may be longer; the rest is not read).
struct gpt_entry {
    gpt_guid partition_type_guid;  // all zeros: the entry is unused
    gpt_guid unique_partition_guid;
    uint8_t starting_lba[8];
    uint8_t ending_lba[8];  // inclusive
    uint8_t attributes[8];
    uint8_t partition_name[72];  // UTF-16LE, 36 units, zero-terminated when shorter
};
static_assert(sizeof(gpt_entry) == 128);
static_assert(offsetof(gpt_entry, starting_lba) == 32);

}  // namespace app
