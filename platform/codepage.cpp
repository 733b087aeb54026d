/*
 * Converts single characters and OEM byte strings to UTF-16, and folds case on a few Unicode
 * blocks by fixed offsets. The ANSI mapping and both casing functions are pure range arithmetic
 * plus one small table. OEM decoding goes through iconv: one atomic, shared by all threads, holds
 * the chosen code page. Each thread also has its own Decoder, which keeps an open iconv descriptor
 * and, for single-byte code pages, a 256-entry table built once in Open. OemToWide uses the table
 * or the streaming converter, falls back to code page 437 and then to plain ASCII.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {

WCHAR AnsiToWide(unsigned char c) {
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes map to themselves.
    static const WCHAR k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only the 32 bytes from 0x80 to 0x9F go through the table; every other byte keeps its value
    // as the code unit.
    if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
    return WCHAR(c);
}

WCHAR CharUpper(WCHAR c) {
    if (c >= u'a' && c <= u'z') return WCHAR(c - 32);
    if (c < 0x80) return c;
    // In this range a lower-case code sits 32 above its capital, so 0xE9 becomes 0xC9; 0xF7 is
    // skipped, and 0xFF maps outside the block.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return WCHAR(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: even upper, odd lower (with the 0x138/0x149/0x17F gaps).
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : WCHAR(c - 1);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // Elsewhere in the block an odd code is the lower case of the even code below it: 0x101
        // becomes 0x100.
        return (c & 1) ? WCHAR(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return WCHAR(c - 32);  // Greek
    if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 32);                // Cyrillic
    // This second Cyrillic run sits 80 above its capitals: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return WCHAR(c - 32);  // full-width Latin
    return c;
}

WCHAR CharLower(WCHAR c) {
    if (c >= u'A' && c <= u'Z') return WCHAR(c + 32);
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return WCHAR(c + 32);
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? WCHAR(c + 1) : c;
        // 0x130 is left alone here, so no code maps onto 0x131, which CharUpper also leaves
        // unchanged.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : WCHAR(c + 1);
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return WCHAR(c + 32);  // Greek
    if (c >= 0x410 && c <= 0x42F) return WCHAR(c + 32);                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return WCHAR(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return WCHAR(c + 32);  // full-width Latin
    return c;
}

namespace {

// Atomic so that SetOemCodePage can store a new value while other threads read it, without a lock.
std::atomic<uint32_t> g_oemCodePage{kDefaultOemCodePage};

// One thread's decoder for one code page: a byte table for the single-byte code pages, the
// iconv descriptor for the ones with two-byte characters. Kept per thread because an iconv
// descriptor holds state and two scans may decode at once.
struct Decoder {
    uint32_t codePage = 0;
    iconv_t cd = iconv_t(-1);
    bool doubleByte = false;
    WCHAR table[256] = {};

    ~Decoder() { Close(); }
    void Close() {
        if (cd != iconv_t(-1)) iconv_close(cd);
        cd = iconv_t(-1);
        codePage = 0;
    }
    bool Open(uint32_t cp);
    // Converts bytes; on a byte the code page does not define, writes U+FFFD and goes on.
    size_t Convert(const uint8_t* bytes, size_t count, WCHAR* out, size_t room);
};

iconv_t OpenIconv(uint32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", unsigned(cp));
    return iconv_open("UTF-16LE", name);
}

bool IsDoubleByte(uint32_t cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

bool Decoder::Open(uint32_t cp) {
    // Asking again for the same code page keeps the descriptor and the table. A different code
    // page closes the old descriptor first, and a failed open leaves codePage at 0, so the next
    // call tries again.
    if (codePage == cp) return true;
    Close();
    cd = OpenIconv(cp);
    if (cd == iconv_t(-1)) return false;
    codePage = cp;
    doubleByte = IsDoubleByte(cp);
    if (!doubleByte) {
        for (int b = 0; b < 256; ++b) {
            WCHAR w[4];
            uint8_t in = uint8_t(b);
            // Each byte is converted on its own; anything other than exactly one output unit
            // becomes U+FFFD in the table.
            table[b] = Convert(&in, 1, w, 4) == 1 ? w[0] : WCHAR(0xFFFD);
        }
    }
    return true;
}

size_t Decoder::Convert(const uint8_t* bytes, size_t count, WCHAR* out, size_t room) {
    size_t units = 0;
    // Resets the descriptor's shift state, so state left over from an earlier call cannot carry
    // into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // units + 1 < room keeps one slot for the terminator. Output passes through a 64-byte buffer,
    // so iconv may stop with E2BIG, and the loop resumes from where the input stopped.
    while (count > 0 && units + 1 < room) {
        char buffer[64];
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        size_t inLeft = count;
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        int error = r == size_t(-1) ? errno : 0;
        for (char* p = buffer; p + 1 < o && units + 1 < room; p += 2)
            out[units++] = WCHAR(uint8_t(p[0]) | (uint8_t(p[1]) << 8));
        size_t used = count - inLeft;
        bytes += used;
        count -= used;
        // An invalid or incomplete sequence becomes one U+FFFD, exactly one byte is skipped and
        // the state is reset, so decoding resumes at the next byte; a lone lead byte at the end
        // yields a single U+FFFD.
        if (error == EILSEQ || error == EINVAL) {
            if (units + 1 < room) out[units++] = WCHAR(0xFFFD);
            ++bytes, --count;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (error != E2BIG && error != 0) {
            break;
        }
    }
    out[units] = 0;
    return units;
}

// thread_local gives each thread its own descriptor, which the destructor closes when the thread
// ends.
thread_local Decoder t_decoder;

}  // namespace

bool OemCodePageKnown(uint32_t codePage) {
    // 0 and any value above 65535 are refused before iconv is asked; the probe descriptor is
    // closed at once.
    if (codePage == 0 || codePage > 65535) return false;
    iconv_t cd = OpenIconv(codePage);
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

bool SetOemCodePage(uint32_t codePage) {
    if (!OemCodePageKnown(codePage)) return false;
    g_oemCodePage = codePage;
    return true;
}

uint32_t OemCodePage() { return g_oemCodePage; }

size_t OemToWide(uint32_t codePage, const uint8_t* bytes, size_t count, WCHAR* out, size_t room) {
    if (room == 0) return 0;
    Decoder& d = t_decoder;
    if (!d.Open(codePage) && !d.Open(kDefaultOemCodePage)) {
        // No decoder at all: ASCII as it is, the rest unknown.
        size_t n = 0;
        for (; n < count && n + 1 < room; ++n) out[n] = bytes[n] < 0x80 ? WCHAR(bytes[n]) : WCHAR(0xFFFD);
        out[n] = 0;
        return n;
    }
    // Two-byte code pages need the stateful converter because one character can span two bytes;
    // single-byte code pages index the prebuilt table, one byte per unit.
    if (d.doubleByte) return d.Convert(bytes, count, out, room);
    size_t n = 0;
    for (; n < count && n + 1 < room; ++n) out[n] = d.table[bytes[n]];
    out[n] = 0;
    return n;
}

}  // namespace platform
