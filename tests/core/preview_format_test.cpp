// What the preview shows of a file: kinds by extension, the hex dump lines, the size text
// and the text of the bytes.
#include <gtest/gtest.h>

#include <numeric>

#include "core/preview_format.h"
#include "snapshot_tree.h"

namespace {

// After the header the dump shows at most 4096 bytes in 16-byte rows. When a length ends on a row
// boundary, or the cap is reached, the last line holds only the next offset. So 16 bytes give 3
// lines, and 5000 bytes give 258: the header, 256 full rows and "00001000    ".
TEST(PreviewFormat, HexDumpLinesOfThreeFortyAndFiveThousandBytes) {
    std::vector<uint8_t> data(5000);
    // Byte i holds i mod 256, so the first row reads 00 to 0F.
    std::iota(data.begin(), data.end(), uint8_t(0));
    const std::string full0 =
        "00000000      00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F  ";
    struct Case {
        size_t length;
        size_t lines;
        std::string last;
    } cases[] = {
        {0, 2, "00000000    "},      {3, 2, "00000000      00  01  02"},
        {16, 3, "00000010    "},     {40, 4, "00000020      20  21  22  23  24  25  26  27"},
        {5000, 258, "00001000    "},
    };
    for (const Case& c : cases) {
        auto lines = app::HexDumpLines(data.data(), c.length);
        ASSERT_EQ(lines.size(), c.lines) << c.length;
        EXPECT_EQ(lines.front(), app::kHexDumpHeader);
        EXPECT_EQ(lines.back(), c.last) << c.length;
        // Only lengths of at least one full row have a complete first row to compare.
        if (c.length >= 16) {
            EXPECT_EQ(lines[1], full0);
        }
        // Sorted as texts they stay in this order (the list box sorts them).
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << c.length;
    }
    auto big = app::HexDumpLines(data.data(), 5000);
    EXPECT_EQ(big[256].substr(0, 8), "00000FF0");
    // A null pointer with zero length gives the header alone. An empty but real buffer also gets
    // the offset line.
    EXPECT_EQ(app::HexDumpLines(nullptr, 0), std::vector<std::string>{app::kHexDumpHeader});
}

// An extension matches only in all lower case or all upper case, and the last dot decides. A
// dotless name counts whole as its extension. A trailing dot leaves an empty extension, which
// matches nothing.
TEST(PreviewFormat, KindsByExtensionWithLetterCaseAsItStands) {
    struct Case {
        const char16_t* name;
        app::PreviewKind kind;
    } cases[] = {
        {u"photo.JPG", app::PREVIEW_IMAGE},  {u"photo.jpg", app::PREVIEW_IMAGE},
        {u"photo.Jpg", app::PREVIEW_OTHER},  {u"anim.gif", app::PREVIEW_OTHER},
        {u"scan.tif", app::PREVIEW_IMAGE},   {u"a.b.png", app::PREVIEW_IMAGE},
        {u"notes.txt", app::PREVIEW_TEXT},   {u"NOTES.TXT", app::PREVIEW_TEXT},
        {u"notes.Txt", app::PREVIEW_OTHER},  {u"letter.doc", app::PREVIEW_WORD},
        {u"letter.DOCX", app::PREVIEW_WORD}, {u"letter.Docx", app::PREVIEW_OTHER},
        {u"txt", app::PREVIEW_TEXT},         {u"png.", app::PREVIEW_OTHER},
    };
    for (const Case& c : cases) EXPECT_EQ(app::PreviewKindOf(c.name), c.kind);
}

TEST(PreviewFormat, SizeOfEveryStreamButNothingForAnEncryptedFile) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = t.File(u"x.bin", 1, 1000);
    e->streams->next = NewEntryStream(u"alt");
    e->streams->next->size = 536;
    // Every stream counts: 1000 + 536 = 1536 bytes, which is 1536 / 1024 = 1.50 KB, shown with two
    // decimals.
    EXPECT_EQ(app::PreviewSize(e), 1536u);
    EXPECT_EQ(app::PreviewSizeText(app::PreviewSize(e)), "1.50KB");
    // An encrypted file counts as 0 bytes whatever its streams hold.
    e->attributes |= FILE_ATTR_ENCRYPTED;
    EXPECT_EQ(app::PreviewSizeText(app::PreviewSize(e)), "0.00KB");
}

TEST(PreviewFormat, TextEndsAtTheFirstZeroByteAndReadsWindows1252) {
    const uint8_t bytes[] = {'a', 'b', '\n', 0xE9, 0x80, 0, 'c', 'd'};
    // 0xE9 and 0x80 read as Windows-1252 give é and €. The zero byte ends the text, so "cd" never
    // shows.
    EXPECT_EQ(app::TextOfBytes(bytes, sizeof bytes), u"ab\n\u00E9\u20AC");
    // A length of 2 stops before the line feed.
    EXPECT_EQ(app::TextOfBytes(bytes, 2), u"ab");
    EXPECT_EQ(app::TextOfBytes(nullptr, 0), u"");
}

}  // namespace
