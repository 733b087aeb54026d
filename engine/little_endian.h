// The one reader (and writer) of little-endian fields in on-disk structures: boot sectors,
// MFT records, FAT tables and directory entries. Bytes are composed explicitly, so the
// result does not depend on the host's byte order or on the field's alignment. Callers
// check that the field lies inside their buffer before reading it.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t LoadLe64(const uint8_t* p) {
    return uint64_t(LoadLe32(p)) | (uint64_t(LoadLe32(p + 4)) << 32);
}

// A field of `bytes` bytes (0 to 8), zero-extended; 0 bytes read as 0.
inline uint64_t LoadLeUnsigned(const uint8_t* p, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes && i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// A field of `bytes` bytes (0 to 8), sign-extended from the top bit of its last byte.
inline int64_t LoadLeSigned(const uint8_t* p, size_t bytes) {
    uint64_t v = LoadLeUnsigned(p, bytes);
    if (bytes > 0 && bytes < 8 && (p[bytes - 1] & 0x80)) v |= ~uint64_t(0) << (8 * bytes);
    return int64_t(v);
}

inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline void StoreLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
