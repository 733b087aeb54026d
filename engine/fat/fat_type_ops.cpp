/*
 * Holds one constant descriptor per FAT type, pairing its on-disk entry width, end-of-chain and
 * bad-cluster values, table sectors read at once and high-cluster mask with the decoder that
 * unpacks raw table bytes.
 */
#include "engine/fat/fat_type_ops.h"

#include "engine/volume.h"

namespace {

// Each 3 bytes hold two 12-bit entries sharing the middle byte: 0x34 0x12 0xAB give 0x234 (0x34
// plus the low nibble 2 times 256) and 0xAB1 (the high nibble 1 plus 0xAB times 16).
size_t Decode12(const uint8_t* data, size_t bytes, uint32_t* out, size_t room) {
    size_t n = 0;
    for (size_t i = 0; i < bytes && n < room; i += 3) {
        const uint8_t* b = data + i;
        out[n++] = b[0] + 256u * (b[1] & 0x0F);
        if (n < room) out[n++] = (b[1] >> 4) + 16u * b[2];
    }
    return n;
}

size_t Decode16(const uint8_t* data, size_t bytes, uint32_t* out, size_t room) {
    size_t n = 0;
    for (size_t i = 0; i + 2 <= bytes && n < room; i += 2) out[n++] = LoadLe16(data + i);
    return n;
}

// The top four bits of a FAT32 entry are reserved and not part of the value.
size_t Decode32(const uint8_t* data, size_t bytes, uint32_t* out, size_t room) {
    size_t n = 0;
    for (size_t i = 0; i + 4 <= bytes && n < room; i += 4) out[n++] = LoadLe32(data + i) & 0x0FFFFFFFu;
    return n;
}

constexpr FatTypeOps kTypes[3] = {
    {FAT_12, 12, 0xFF8, 0xFF7, 126, 0, Decode12},
    {FAT_16, 16, 0xFFF8, 0xFFF7, 128, 0, Decode16},
    {FAT_32, 32, 0x0FFFFFF8, 0x0FFFFFF7, 128, 0xFFFF, Decode32},
};
static_assert(FAT_12 == 0 && FAT_16 == 1 && FAT_32 == 2, "descriptors are indexed by FAT type");

}  // namespace

const FatTypeOps& FatTypeOpsOf(uint32_t fatType) { return kTypes[fatType < 3 ? fatType : FAT_32]; }
