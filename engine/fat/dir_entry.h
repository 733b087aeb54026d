// One 32-byte FAT directory entry: its fields, its 8.3 name, the checksum that ties long-name
// entries to it, and the test that tells whether a cluster holds directory entries at all.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/fat/fat_type_ops.h"
#include "engine/little_endian.h"
#include "platform/win_types.h"

inline constexpr size_t kDirEntrySize = 32;

// Offsets of the fields of a short (8.3) entry.
enum : size_t {
    DIRENT_NAME = 0,       // 8 bytes, blank padded; the first byte also marks the entry
    DIRENT_EXTENSION = 8,  // 3 bytes
    DIRENT_ATTRIBUTES = 11,
    DIRENT_CASE = 12,          // case flags (DIRCASE_LOWER)
    DIRENT_CREATED_TIME = 14,  // DOS time
    DIRENT_CREATED_DATE = 16,  // DOS date
    DIRENT_CLUSTER_HIGH = 20,  // high 16 bits of the first cluster, FAT32 only
    DIRENT_WRITTEN_TIME = 22,
    DIRENT_WRITTEN_DATE = 24,
    DIRENT_CLUSTER_LOW = 26,
    DIRENT_SIZE = 28,  // 32-bit size in bytes
};
// Offsets of the fields of a long-name entry (its attributes byte is at DIRENT_ATTRIBUTES).
enum : size_t {
    LFN_SEQUENCE = 0,   // low six bits: number from 1; LFN_LAST_PART on the last part
    LFN_TYPE = 12,      // 0
    LFN_CHECKSUM = 13,  // checksum of the short name the entry belongs to
    LFN_CLUSTER = 26,   // 0
};
inline constexpr uint8_t LFN_SEQUENCE_MASK = 0x3F;
inline constexpr uint8_t LFN_LAST_PART = 0x40;

enum : uint8_t {
    DIRENT_END = 0x00,
    DIRENT_DELETED = 0xE5,
    DIRENT_KANJI_E5 = 0x05,
    DIRATTR_READONLY = 0x01,
    DIRATTR_HIDDEN = 0x02,
    DIRATTR_SYSTEM = 0x04,
    DIRATTR_VOLUME = 0x08,
    DIRATTR_DIRECTORY = 0x10,
    DIRATTR_ARCHIVE = 0x20,
    DIRATTR_LONG_NAME = 0x0F,
    DIRCASE_LOWER = 0x08,      // the name part is shown in lower case
    DIRCASE_LOWER_EXT = 0x10,  // the extension is shown in lower case
};

// What decoding needs to know about the volume: its FAT type's descriptor, cluster size
// and the bound of valid cluster numbers (2 <= c < validEnd).
struct FatGeometry {
    const FatTypeOps* fat;
    uint32_t clusterSize;
    uint32_t validEnd;
    bool IsValid(uint64_t c) const { return c >= 2 && c < validEnd; }
};

inline uint8_t RawAttributes(const uint8_t* e) { return e[DIRENT_ATTRIBUTES]; }
inline bool RawIsLongName(const uint8_t* e) { return (e[DIRENT_ATTRIBUTES] & 0x3F) == DIRATTR_LONG_NAME; }
inline bool RawIsDirectory(const uint8_t* e) { return (e[DIRENT_ATTRIBUTES] & DIRATTR_DIRECTORY) != 0; }
inline bool RawIsDeleted(const uint8_t* e) { return e[DIRENT_NAME] == DIRENT_DELETED; }
inline uint32_t RawSize(const uint8_t* e) { return LoadLe32(e + DIRENT_SIZE); }
// The 11 name bytes are "." or ".." padded with blanks.
bool RawIsDotName(const uint8_t* e);
bool RawIsDot(const uint8_t* e);
bool RawIsDotDot(const uint8_t* e);

// Checksum of 11 short-name bytes, as long-name entries carry it.
uint8_t ShortNameChecksum(const uint8_t* name11);

// Units a shown short name may need, its terminator included.
inline constexpr size_t kShortNameUnits = 13;

// The 8.3 name as shown, into out (kShortNameUnits units): the name and extension bytes
// decoded in the OEM code page `codePage`, each in lower case when its flag in byte 12 says
// so (0x08 name, 0x10 extension). A deleted entry's first byte, overwritten by the deletion
// mark, is `firstByte` when the caller knows it (solved from a long name) and "_" otherwise.
// Returns the length, or 0 when the name is empty or an extension follows no name.
size_t ShortNameWide(const uint8_t* e, uint8_t firstByte, uint32_t codePage, WCHAR* out);

// Judges whether data (bytes long) looks like a cluster of directory entries; sets flags
// to 0x1 (starts with "." and "..") and 0x2 (holds the end-of-directory marker).
bool IsDirectoryCluster(const uint8_t* data, size_t bytes, const FatGeometry& geometry, uint32_t* flags);
