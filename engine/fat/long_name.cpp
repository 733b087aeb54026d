#include "engine/fat/long_name.h"

#include <algorithm>
#include <cstring>

#include "engine/fat/dir_entry.h"

namespace {
// Offsets of the 13 UTF-16 units one long-name entry carries.
constexpr int kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// A long name holds at most 255 units: 20 entries.
constexpr size_t kMaxDeletedNameEntries = 20;

bool SaneLongNameEntry(const uint8_t* e) {
    return RawIsLongName(e) && e[LFN_TYPE] == 0 && LoadLe16(e + LFN_CLUSTER) == 0;
}

// A byte that may stand first in a short name (0x05 stands for 0xE5).
bool ValidFirstShortByte(uint8_t b) {
    if (b == DIRENT_KANJI_E5) return true;
    if (b <= 0x20 || b == DIRENT_DELETED || b == '.' || b == 0x7F) return false;
    if (b >= 'a' && b <= 'z') return false;
    return std::strchr("*?<>|\"+,/:;=[]\\", b) == nullptr;
}

// The byte b for which the checksum of b followed by rest[0..9] equals sum. The first
// step of the checksum adds b to 0; every later step rotates and adds, a bijection, so
// exactly one b fits.
uint8_t SolveFirstByte(const uint8_t* name11, uint8_t sum) {
    uint8_t name[11];
    std::memcpy(name, name11, 11);
    for (int b = 0; b < 256; ++b) {
        name[0] = uint8_t(b);
        if (ShortNameChecksum(name) == sum) return uint8_t(b);
    }
    return 0;  // not reached
}

size_t GatherLive(const uint8_t* data, size_t position, WCHAR* out) {
    uint8_t sum = ShortNameChecksum(data + position);
    size_t units = 0;
    uint32_t expected = 1;
    for (size_t p = position; p >= kDirEntrySize && expected <= kMaxLongNameEntries; p -= kDirEntrySize) {
        const uint8_t* e = data + p - kDirEntrySize;
        if (!RawIsLongName(e) || e[LFN_CHECKSUM] != sum) break;
        if (uint32_t(e[LFN_SEQUENCE] & LFN_SEQUENCE_MASK) != expected) break;
        for (int off : kUnitOffsets) out[units++] = WCHAR(LoadLe16(e + off));
        ++expected;
        if (e[LFN_SEQUENCE] & LFN_LAST_PART) break;
    }
    size_t length = 0;
    while (length < units && out[length] != 0) ++length;
    out[length] = 0;
    return length;
}

size_t GatherDeleted(const uint8_t* data, size_t position, WCHAR* out, uint8_t* firstByte) {
    const uint8_t* shortEntry = data + position;
    const uint8_t sum = data[position - kDirEntrySize + LFN_CHECKSUM];
    size_t entries = 0;
    bool terminated = false;
    for (size_t p = position; p >= kDirEntrySize && entries < kMaxDeletedNameEntries; p -= kDirEntrySize) {
        const uint8_t* e = data + p - kDirEntrySize;
        if (!SaneLongNameEntry(e) || e[LFN_CHECKSUM] != sum) break;
        // Deletion marks every part; a part that was not marked keeps its number.
        uint8_t seq = e[LFN_SEQUENCE];
        if (seq != DIRENT_DELETED && uint32_t(seq & LFN_SEQUENCE_MASK) != entries + 1) break;
        WCHAR* part = out + entries * 13;
        for (size_t i = 0; i < 13; ++i) part[i] = WCHAR(LoadLe16(e + kUnitOffsets[i]));
        ++entries;
        if (std::find(part, part + 13, WCHAR(0)) != part + 13) {
            terminated = true;
            break;
        }
        if (seq != DIRENT_DELETED && (seq & LFN_LAST_PART)) break;
    }
    if (entries == 0) return 0;
    size_t length = 0, units = entries * 13;
    while (length < units && out[length] != 0) ++length;
    // The last part holds the end of the name: at least one unit, then the terminator and
    // padding; a name of exactly 13 * n units has neither.
    bool fits = length > (entries - 1) * 13 && length <= 255 &&
                std::find(out, out + length, WCHAR(0xFFFF)) == out + length;
    if (terminated)
        for (size_t i = length + 1; i < units && fits; ++i) fits = out[i] == 0xFFFF;
    if (!fits) return 0;

    uint8_t b = SolveFirstByte(shortEntry, sum);
    if (!ValidFirstShortByte(b)) return 0;
    // Every system keeps an ASCII letter or digit that starts the long name (after leading
    // dots and blanks) as the short name's first character.
    size_t first = 0;
    while (first < length && (out[first] == '.' || out[first] == ' ')) ++first;
    if (first < length) {
        WCHAR u = out[first];
        bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (alnum && b != ((u >= 'a' && u <= 'z') ? u - 32 : u)) return 0;
    }
    out[length] = 0;
    *firstByte = b;
    return length;
}

}  // namespace

size_t GatherLongName(const uint8_t* data, size_t position, WCHAR* out, uint8_t* firstByte) {
    *firstByte = 0;
    out[0] = 0;
    if (position < kDirEntrySize || !RawIsLongName(data + position - kDirEntrySize)) return 0;
    if (RawIsDeleted(data + position)) return GatherDeleted(data, position, out, firstByte);
    return GatherLive(data, position, out);
}
