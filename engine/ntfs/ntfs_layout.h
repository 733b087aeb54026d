// Byte layout of the NTFS records the snapshot reads: the file record header, the attribute
// record header and the attribute values it uses. Each structure names its fields with
// their widths (as the Linux NTFS driver's layout.h does); the code reads a field at the
// offset named after it, with little_endian.h, once its place has been checked against the
// record. The boot sector has its own decoder (ntfs_boot_sector.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/little_endian.h"

namespace ntfs {

// File record header.
struct file_record_header {
    uint8_t magic[4];    // "FILE"
    uint8_t usa_ofs[2];  // where the update sequence array starts
    uint8_t usa_count[2];
    uint8_t lsn[8];
    uint8_t sequence_number[2];
    uint8_t link_count[2];
    uint8_t attrs_offset[2];  // the first attribute
    uint8_t flags[2];         // REC_IN_USE, REC_DIRECTORY
    uint8_t bytes_in_use[4];
    uint8_t bytes_allocated[4];
    uint8_t base_mft_record[8];  // 0 in a base record
};
enum : uint32_t {
    REC_SIGNATURE = offsetof(file_record_header, magic),
    REC_USA_OFFSET = offsetof(file_record_header, usa_ofs),
    REC_FIRST_ATTRIBUTE = offsetof(file_record_header, attrs_offset),
    REC_FLAGS = offsetof(file_record_header, flags),
    REC_BASE_REFERENCE = offsetof(file_record_header, base_mft_record),
    REC_HEADER_BYTES = sizeof(file_record_header),  // the header fields above all lie below this
};
static_assert(REC_HEADER_BYTES == 40);
enum : uint16_t { REC_IN_USE = 0x1, REC_DIRECTORY = 0x2 };

// Attribute record header: the part every attribute has, then the resident or the
// non-resident form.
struct attribute_header {
    uint8_t type[4];  // AT_*
    uint8_t length[4];
    uint8_t non_resident[1];
    uint8_t name_length[1];  // UTF-16 units
    uint8_t name_offset[2];
    uint8_t flags[2];
    uint8_t instance[2];
};
struct resident_attribute {
    attribute_header header;
    uint8_t value_length[4];
    uint8_t value_offset[2];
    uint8_t resident_flags[1];
    uint8_t reserved[1];
};
struct non_resident_attribute {
    attribute_header header;
    uint8_t lowest_vcn[8];
    uint8_t highest_vcn[8];
    uint8_t mapping_pairs_offset[2];
    uint8_t compression_unit[1];  // log2 of clusters a compression unit
    uint8_t reserved[5];
    uint8_t allocated_size[8];
    uint8_t data_size[8];
    uint8_t initialized_size[8];
};
enum : uint32_t {
    ATTR_TYPE = offsetof(attribute_header, type),
    ATTR_LENGTH = offsetof(attribute_header, length),
    ATTR_NON_RESIDENT = offsetof(attribute_header, non_resident),
    ATTR_NAME_LENGTH = offsetof(attribute_header, name_length),
    ATTR_NAME_OFFSET = offsetof(attribute_header, name_offset),
    ATTR_FLAGS = offsetof(attribute_header, flags),
    ATTR_VALUE_LENGTH = offsetof(resident_attribute, value_length),
    ATTR_VALUE_OFFSET = offsetof(resident_attribute, value_offset),
    ATTR_RESIDENT_HEADER = sizeof(resident_attribute),
    ATTR_FIRST_VCN = offsetof(non_resident_attribute, lowest_vcn),
    ATTR_LAST_VCN = offsetof(non_resident_attribute, highest_vcn),
    ATTR_MAPPING_PAIRS = offsetof(non_resident_attribute, mapping_pairs_offset),
    ATTR_COMPRESSION_UNIT = offsetof(non_resident_attribute, compression_unit),
    ATTR_DATA_SIZE = offsetof(non_resident_attribute, data_size),
    ATTR_NON_RESIDENT_HEADER = offsetof(non_resident_attribute, initialized_size),  // through the data size
};
static_assert(ATTR_RESIDENT_HEADER == 24 && ATTR_DATA_SIZE == 48 && ATTR_NON_RESIDENT_HEADER == 56);

enum : uint32_t {
    AT_STANDARD_INFORMATION = 0x10,
    AT_ATTRIBUTE_LIST = 0x20,
    AT_FILE_NAME = 0x30,
    AT_VOLUME_INFORMATION = 0x70,
    AT_DATA = 0x80,
    AT_LOGGED_UTILITY_STREAM = 0x100,
    AT_END = 0xFFFFFFFFu,
};

// $STANDARD_INFORMATION value (the fields every NTFS version has).
struct standard_information {
    uint8_t creation_time[8];
    uint8_t last_data_change_time[8];
    uint8_t last_mft_change_time[8];
    uint8_t last_access_time[8];
    uint8_t file_attributes[4];
};
enum : uint32_t {
    SI_CREATED = offsetof(standard_information, creation_time),
    SI_MODIFIED = offsetof(standard_information, last_data_change_time),
    SI_ACCESSED = offsetof(standard_information, last_access_time),
    SI_ATTRIBUTES = offsetof(standard_information, file_attributes),
    SI_MIN_BYTES = sizeof(standard_information),
};

// $FILE_NAME value; the name's UTF-16 units follow the header.
struct file_name_attribute {
    uint8_t parent_directory[8];  // file reference of the folder
    uint8_t creation_time[8];
    uint8_t last_data_change_time[8];
    uint8_t last_mft_change_time[8];
    uint8_t last_access_time[8];
    uint8_t allocated_size[8];
    uint8_t data_size[8];
    uint8_t file_attributes[4];
    uint8_t reparse_or_ea[4];
    uint8_t file_name_length[1];  // UTF-16 units
    uint8_t file_name_type[1];    // namespace: FN_NAMESPACE_DOS ...
};
enum : uint32_t {
    FN_PARENT = offsetof(file_name_attribute, parent_directory),
    FN_NAME_LENGTH = offsetof(file_name_attribute, file_name_length),
    FN_NAMESPACE = offsetof(file_name_attribute, file_name_type),
    FN_NAME = sizeof(file_name_attribute),
};
static_assert(FN_NAME == 66);
inline constexpr uint8_t FN_NAMESPACE_DOS = 2;

// $VOLUME_INFORMATION value.
struct volume_information {
    uint8_t reserved[8];
    uint8_t major_ver[1];
    uint8_t minor_ver[1];
    uint8_t flags[2];
};
enum : uint32_t {
    VI_MAJOR = offsetof(volume_information, major_ver),
    VI_MINOR = offsetof(volume_information, minor_ver),
    VI_MIN_BYTES = offsetof(volume_information, flags),  // through the minor version
};

}  // namespace ntfs
