// The Recycle Bin record decoder: both layouts, and records that are cut short, claim huge
// lengths or carry paths that would leave the volume's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/recycle_info.h"
#include "platform/wide_string.h"

namespace {

// Appends v as eight bytes, least significant first, so record fields come out little-endian; for
// example, 1 becomes 01 00 00 00 00 00 00 00.
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Appends each UTF-16 unit as its low byte and then its high byte, with no terminator. V2 adds the
// terminator itself, and V1 gets one from the zero padding.
void PutText(std::vector<uint8_t>& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
}

// Both builders write this deletion time. The decode test reads it back through FileTimeToU64 and
// compares.
constexpr uint64_t kTime = 133594000000000000ull;  // 2024-05-06

// A version 1 record: the path in a 520-byte field.
std::vector<uint8_t> V1(std::u16string_view path, uint64_t size = 1234) {
    // Writes an 8-byte version, 8-byte size, 8-byte time and then the path. The resize zero-fills
    // up to kRecycleInfoV1Bytes, which terminates any path shorter than its field.
    std::vector<uint8_t> out;
    Put64(out, 1);
    Put64(out, size);
    Put64(out, kTime);
    PutText(out, path);
    out.resize(app::kRecycleInfoV1Bytes, 0);
    return out;
}

// A version 2 record; `units` overrides the path length (characters with the terminator).
std::vector<uint8_t> V2(std::u16string_view path, int64_t units = -1, uint64_t size = 1234) {
    // Writes the same 24-byte header as V1 with version 2. Then come a 4-byte little-endian unit
    // count, the path and a two-byte zero terminator, so the record is only as long as its path
    // needs.
    std::vector<uint8_t> out;
    Put64(out, 2);
    Put64(out, size);
    Put64(out, kTime);
    // With units at -1 the count is the path length plus the terminator: u"C:\\a.txt" has 8 units
    // and gives 9. A non-negative units lets a case claim a count that the bytes do not back.
    uint32_t n = units >= 0 ? uint32_t(units) : uint32_t(path.size() + 1);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    PutText(out, path);
    out.push_back(0);
    out.push_back(0);
    return out;
}

// One decoder expectation, with folder and name given in UTF-8. A null name means only the name's
// length, 260 units, is checked.
struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    const char* folder;  // UTF-8
    const char* name;
};

TEST(RecycleInfo, DecodesOrRefusesEachRecord) {
    // One byte below the fixed version 1 size, so the record must be refused.
    std::vector<uint8_t> v1Short = V1(u"C:\\a.txt");
    v1Short.resize(app::kRecycleInfoV1Bytes - 1);
    // Dropping 4 bytes removes the terminator and the last character, so the declared count runs
    // past the end of the data.
    std::vector<uint8_t> v2Cut = V2(u"C:\\Users\\ann\\report.docx");
    v2Cut.resize(v2Cut.size() - 4);
    // Setting every low byte from the header on to 'x' leaves no zero unit, so the path fills the
    // whole 520-byte field. The expected result is a 260-unit name with an empty folder.
    std::vector<uint8_t> v1Full = V1(u"");
    for (size_t i = app::kRecycleInfoHeaderBytes; i < v1Full.size(); i += 2)
        v1Full[i] = 'x';  // no terminator
    std::vector<uint8_t> headerOnly = V2(u"x");
    headerOnly.resize(app::kRecycleInfoHeaderBytes);
    // Changing the version byte to 3 turns an otherwise valid version 2 record into an unknown
    // version.
    std::vector<uint8_t> v3 = V2(u"C:\\a.txt");
    v3[0] = 3;
    const Case cases[] = {
        {"version 1", V1(u"C:\\Users\\ann\\Desktop\\notes.txt"), true, "Users/ann/Desktop/", "notes.txt"},
        {"version 2", V2(u"C:\\Users\\ann\\Documents\\report.docx"), true, "Users/ann/Documents/",
         "report.docx"},
        {"a file at the top", V2(u"D:\\top.bin"), true, "", "top.bin"},
        {"no drive letter", V2(u"\\Work\\plan.txt"), true, "Work/", "plan.txt"},
        {"long-path prefix", V2(u"\\\\?\\C:\\Deep\\x.txt"), true, "Deep/", "x.txt"},
        {"network path", V2(u"\\\\server\\share\\y.txt"), true, "server/share/", "y.txt"},
        {"empty and . components", V2(u"C:\\a\\\\.\\b\\c.txt"), true, "a/b/", "c.txt"},
        {"a version 1 path filling its field", v1Full, true, "", nullptr},
        {"parent components", V2(u"C:\\..\\..\\etc\\passwd"), true, "_../_../etc/", "passwd"},
        {"a name of ..", V2(u"C:\\Users\\.."), true, "Users/", "_.."},
        {"control characters",
         V2(u"C:\\a\x01"
            u"b\\c\x07"
            u"d.txt"),
         true, "a_b/", "c_d.txt"},
        {"path length beyond the bytes", V2(u"C:\\a.txt", 0x10000), false, "", ""},
        {"huge path length", V2(u"C:\\a.txt", 0xFFFFFFFFll), false, "", ""},
        {"path length 0", V2(u"C:\\a.txt", 0), false, "", ""},
        {"version 2 cut inside the path", v2Cut, false, "", ""},
        {"version 1 cut short", v1Short, false, "", ""},
        {"only the header", headerOnly, false, "", ""},
        {"shorter than the header", std::vector<uint8_t>(10, 0), false, "", ""},
        {"nothing", {}, false, "", ""},
        {"unknown version", v3, false, "", ""},
        {"only a drive", V2(u"C:\\"), false, "", ""},
        {"empty path", V1(u""), false, "", ""},
    };
    // SCOPED_TRACE tags each failure with the case's text. ASSERT_EQ ends the whole test on a
    // wrong verdict, so the field checks run only for records that decoded as expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::RecycleInfo info;
        bool ok = app::DecodeRecycleInfo(c.bytes.data(), c.bytes.size(), info);
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(platform::Utf8FromWide(info.folder), c.folder);
        if (c.name)
            EXPECT_EQ(platform::Utf8FromWide(info.name), c.name);
        else
            EXPECT_EQ(info.name.size(), 260u);
        // Every accepted case uses the builders' defaults, size 1234 and kTime, so both must come
        // through unchanged.
        EXPECT_EQ(FileTimeToU64(info.deleted), kTime);
        EXPECT_EQ(info.size, 1234u);
    }
}

// Tests the boundary: a path of kRecycleInfoMaxPathUnits - 1 units plus its terminator is
// accepted, and one more unit is refused.
TEST(RecycleInfo, KeepsTheLongestPathAndRefusesLonger) {
    std::u16string longPath = u"C:\\";
    while (longPath.size() < app::kRecycleInfoMaxPathUnits - 1) longPath += u"d\\";
    // Cuts the "d\\" repetition to max - 2 units, so adding "f" reaches max - 1 and the path ends
    // in a file name.
    longPath.resize(app::kRecycleInfoMaxPathUnits - 2);
    longPath += u"f";
    app::RecycleInfo info;
    std::vector<uint8_t> bytes = V2(longPath);
    // The longest accepted path also gives a record of exactly kRecycleInfoMaxBytes, which ties
    // the byte limit to the unit limit.
    ASSERT_EQ(bytes.size(), app::kRecycleInfoMaxBytes);
    EXPECT_TRUE(app::DecodeRecycleInfo(bytes.data(), bytes.size(), info));
    bytes = V2(longPath + u"g");
    EXPECT_FALSE(app::DecodeRecycleInfo(bytes.data(), bytes.size(), info));
}

}  // namespace
