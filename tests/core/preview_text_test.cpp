// The text page's decoding: UTF-8 with and without a byte-order mark, UTF-16 by its mark,
// Windows-1252 for bytes that are not UTF-8, line ends, the end at a zero, the cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/preview_text.h"

namespace {

// max defaults to SIZE_MAX, so no cap applies unless a case sets one.
std::u16string Decode(const std::string& bytes, size_t max = SIZE_MAX) {
    return app::DecodePreviewText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), max);
}

// Without a byte-order mark, valid UTF-8 is decoded as such, and each byte outside a valid
// sequence falls back alone to Windows-1252. So "\xe5\x85x" gives å, … and x, and the overlong
// "\xc0\xaf" gives À and ¯. A UTF-16 mark picks the byte order. A lone surrogate becomes U+FFFD
// and an odd last byte is dropped. CR LF and a lone CR both become LF.
TEST(PreviewText, DecodesAsALinuxDesktopReadsText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"ascii", "plain text", u"plain text"},
        {"utf-8 Russian and Japanese", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe5\x85\x89",
         u"Привет 光"},
        {"utf-8 byte-order mark dropped", "\xef\xbb\xbfok", u"ok"},
        {"utf-8 beyond the basic plane", "\xf0\x9f\x98\x80!", u"\U0001F600!"},
        {"windows-1252 bytes", "caf\xe9 \x80 5", u"café € 5"},
        {"a broken sequence falls back per byte", "\xe5\x85x", u"å…x"},
        {"overlong form is not utf-8", "\xc0\xaf", u"À¯"},
        {"utf-16 little endian",
         std::string("\xff\xfe"
                     "A\0\x1f\x04\n\0",
                     8),
         u"AП\n"},
        {"utf-16 big endian", std::string("\xfe\xff\0A\x04\x1f", 6), u"AП"},
        {"utf-16 surrogate pair", std::string("\xff\xfe\x3d\xd8\x00\xde", 6), u"\U0001F600"},
        {"utf-16 lone surrogate",
         std::string("\xff\xfe\x3d\xd8"
                     "A\0",
                     6),
         u"\uFFFDA"},
        {"utf-16 odd last byte ignored",
         std::string("\xff\xfe"
                     "A\0B",
                     5),
         u"A"},
        {"line ends", "a\r\nb\nc\rd", u"a\nb\nc\nd"},
        {"ends at a zero", std::string("ab\0cd", 5), u"ab"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.name;
}

// max counts UTF-16 units. The emoji after "a" needs units 2 and 3, so a cap of 2 stops before it
// and a cap of 3 takes it whole.
TEST(PreviewText, CapNeverCutsASurrogatePair) {
    EXPECT_EQ(Decode("abcdef", 3), u"abc");
    EXPECT_EQ(Decode("a\xf0\x9f\x98\x80"
                     "b",
                     2),
              u"a");
    EXPECT_EQ(Decode("a\xf0\x9f\x98\x80"
                     "b",
                     3),
              u"a\U0001F600");
}

TEST(PreviewText, EncodingByByteOrderMark) {
    // A single 0xFF is too short to be a mark, so, like no bytes at all, it falls back to UTF-8.
    const uint8_t le[] = {0xFF, 0xFE}, be[] = {0xFE, 0xFF}, one[] = {0xFF};
    EXPECT_EQ(app::DetectTextEncoding(le, 2), app::TextEncoding::Utf16Le);
    EXPECT_EQ(app::DetectTextEncoding(be, 2), app::TextEncoding::Utf16Be);
    EXPECT_EQ(app::DetectTextEncoding(one, 1), app::TextEncoding::Utf8);
    EXPECT_EQ(app::DetectTextEncoding(nullptr, 0), app::TextEncoding::Utf8);
}

}  // namespace
