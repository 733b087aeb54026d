/*
 * Reads raw FAT directory entries. It tests for dot names and computes the short-name checksum
 * carried by long-name parts. It decodes the shown 8.3 name in the OEM code page with its case
 * flags. It judges whether a cluster's bytes are directory entries from its dot pair, end marker
 * and the share of plausible entries.
 */
#include "engine/fat/dir_entry.h"

#include <cstring>

#include "engine/volume.h"
#include "platform/codepage.h"

bool RawIsDot(const uint8_t* e) { return std::memcmp(e, ".          ", 11) == 0; }
bool RawIsDotDot(const uint8_t* e) { return std::memcmp(e, "..         ", 11) == 0; }
bool RawIsDotName(const uint8_t* e) { return RawIsDot(e) || RawIsDotDot(e); }

uint8_t ShortNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    // Rotates the 8-bit sum right by one bit, then adds the next name byte modulo 256.
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

namespace {
// Decodes one blank-padded part of a short name into out (room units); its length.
size_t DecodePart(const uint8_t* bytes, size_t count, bool lower, uint32_t codePage, WCHAR* out,
                  size_t room) {
    while (count > 0 && bytes[count - 1] == ' ') --count;
    size_t n = platform::OemToWide(codePage, bytes, count, out, room);
    if (lower)
        for (size_t i = 0; i < n; ++i) out[i] = platform::CharLower(out[i]);
    return n;
}
}  // namespace

size_t ShortNameWide(const uint8_t* e, uint8_t firstByte, uint32_t codePage, WCHAR* out) {
    uint8_t name[8];
    std::memcpy(name, e + DIRENT_NAME, 8);
    // A deleted name's first byte is restored from firstByte or shown as '_'. A stored 0x05 stands
    // for a real 0xE5 first byte.
    if (name[0] == DIRENT_DELETED) name[0] = firstByte ? firstByte : uint8_t('_');
    if (name[0] == DIRENT_KANJI_E5) name[0] = 0xE5;
    // A name of blanks only is empty, whatever an embedded blank would decode to.
    size_t nameBytes = 8;
    while (nameBytes > 0 && name[nameBytes - 1] == ' ') --nameBytes;
    size_t n = DecodePart(name, nameBytes, e[DIRENT_CASE] & DIRCASE_LOWER, codePage, out, 9);
    const uint8_t* ext = e + DIRENT_EXTENSION;
    if (ext[0] != ' ') {
        // An extension with no name makes the whole name empty, returning 0.
        if (n == 0) return 0;
        out[n++] = '.';
        n += DecodePart(ext, 3, e[DIRENT_CASE] & DIRCASE_LOWER_EXT, codePage, out + n, kShortNameUnits - n);
    }
    out[n] = 0;
    return n;
}

namespace {
// Rejects control bytes, lower-case ASCII letters and the listed punctuation. Blanks and bytes
// 0x80 and up pass. Because b below 0x20 returns first, strchr never sees 0, which would match the
// terminator.
bool NameByteValid(uint8_t b) {
    if (b < 0x20) return false;
    if (b >= 'a' && b <= 'z') return false;
    return std::strchr("*\\?<>\"+,/:;=", b) == nullptr;
}

// A long-name part is plausible when its first byte is the deletion mark or below 0x80, and its
// type and cluster fields are 0. A short entry needs 11 valid name bytes, the top two attribute
// bits clear, no stray high cluster bits, and a first cluster of 0 or in range.
bool EntryValid(const uint8_t* e, const FatGeometry& g) {
    if (RawIsLongName(e))
        return (e[0] == DIRENT_DELETED || e[0] < 0x80) && e[LFN_TYPE] == 0 && LoadLe16(e + LFN_CLUSTER) == 0;
    for (int i = 0; i < 11; ++i)
        if (!NameByteValid(e[i])) return false;
    if (e[DIRENT_ATTRIBUTES] & 0xC0) return false;
    if (g.fat->StrayHighCluster(e)) return false;
    uint32_t c = g.fat->FirstCluster(e);
    return c == 0 || g.IsValid(c);
}
}  // namespace

bool IsDirectoryCluster(const uint8_t* data, size_t bytes, const FatGeometry& g, uint32_t* flags) {
    uint32_t f = 0;
    size_t slots = bytes / kDirEntrySize;
    if (slots >= 2 &&
        ((RawIsDot(data) && RawIsDotDot(data + 32)) || (RawIsDotDot(data) && RawIsDot(data + 32))))
        f |= 0x1;
    size_t k = 0;
    while (k < slots && data[k * kDirEntrySize] != DIRENT_END) ++k;
    if (flags) *flags = 0;
    // A cluster whose first slot is the end marker is never a directory, and its flags stay 0.
    if (k == 0) return false;
    if (k < slots) f |= 0x2;
    if (flags) *flags = f;
    // A leading dot pair decides at once; the other entries are not checked.
    if (f & 0x1) return true;
    size_t valid = 0;
    for (size_t i = 0; i < k; ++i)
        if (EntryValid(data + i * kDirEntrySize, g)) ++valid;
    // The k entries before the end marker are judged. One entry must be a valid short entry. Under
    // ten entries, all must be valid. From ten on, 90% rounded down suffices; example: k = 25
    // needs 9 * 25 / 10 = 22 valid.
    if (k == 1) return valid == 1 && !RawIsLongName(data);
    if (k < 10) return valid == k;
    return valid >= 9 * k / 10;
}
