// FAT names as volumes hold them: short names in an OEM code page with their lower-case
// flags, the lost first letter of deleted entries (solved from a long name's checksum, or
// "_"), on hand-made entries and on images written by mtools (checked against sleuthkit's
// fls); and a deleted file written around live files, read back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/fat/dir_entry.h"
#include "engine/fat/fat_snapshot.h"
#include "engine/fat/long_name.h"
#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/volume.h"
#include "platform/codepage.h"
#include "platform/wide_string.h"
#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

std::string Utf8(const WCHAR* s) { return platform::Utf8FromWide(s); }

// A 32-byte short entry: 11 name bytes, attributes, case flags.
std::vector<uint8_t> ShortEntry(const char* name11, uint8_t caseFlags = 0, uint8_t attributes = 0x20) {
    std::vector<uint8_t> e(kDirEntrySize, 0);
    std::memcpy(e.data(), name11, 11);
    e[DIRENT_ATTRIBUTES] = attributes;
    e[DIRENT_CASE] = caseFlags;
    return e;
}

struct ShortCase {
    const char* name11;
    uint8_t caseFlags;
    uint8_t firstByte;
    uint32_t codePage;
    const char* shown;  // UTF-8; "" when the entry has no name
};

TEST(ShortNames, DecodedInTheCodePageWithTheirCaseFlags) {
    const ShortCase cases[] = {
        {"CAF\x90    TXT", 0, 0, 437, "CAF\xC3\x89.TXT"},
        {"\x94\x80\x89\x8B    TXT", 0, 0, 866, "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.TXT"},
        {"\x94\x80\x89\x8B    TXT", 0x08, 0, 866, "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.TXT"},
        {"\x8B\x63\x8E\x96    TXT", 0, 0, 932, "\xE8\xAD\xB0\xE4\xBA\x8B.TXT"},
        {"README  TXT", 0x08, 0, 437, "readme.TXT"},
        {"README  TXT", 0x10, 0, 437, "README.txt"},
        {"README  TXT", 0x18, 0, 437, "readme.txt"},
        {"NOEXT      ", 0, 0, 437, "NOEXT"},
        // The deletion mark is not a letter: the lost first letter shows as "_", or as the
        // byte solved from a long name.
        {"\xE5"
         "EADME  TXT",
         0, 0, 437, "_EADME.TXT"},
        {"\xE5"
         "EADME  TXT",
         0x18, 0, 437, "_eadme.txt"},
        {"\xE5LFASS  TXT", 0, 0x99, 437, "\xC3\x96LFASS.TXT"},
        // 0x05 stands for a first byte 0xE5 (sigma in 437).
        {"\x05"
         "BC     TXT",
         0, 0, 437,
         "\xCF\x83"
         "BC.TXT"},
        {"        TXT", 0, 0, 437, ""},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.shown);
        WCHAR out[kShortNameUnits];
        size_t n = ShortNameWide(ShortEntry(c.name11, c.caseFlags).data(), c.firstByte, c.codePage, out);
        EXPECT_EQ(n == 0 ? std::string() : Utf8(out), c.shown);
    }
}

// Long-name entries for `name` in front of `shortEntry`, deleted as deletion leaves them
// (every first byte 0xE5) unless `live`.
std::vector<uint8_t> WithLongName(const std::u16string& name, std::vector<uint8_t> shortEntry, bool live) {
    static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    uint8_t sum = ShortNameChecksum(shortEntry.data());
    size_t parts = (name.size() + 12) / 13;
    std::vector<uint8_t> out;
    for (size_t p = parts; p-- > 0;) {
        std::vector<uint8_t> e(kDirEntrySize, 0);
        e[LFN_SEQUENCE] = uint8_t(p + 1) | (p + 1 == parts ? LFN_LAST_PART : 0);
        e[DIRENT_ATTRIBUTES] = DIRATTR_LONG_NAME;
        e[LFN_CHECKSUM] = sum;
        for (size_t i = 0; i < 13; ++i) {
            size_t at = p * 13 + i;
            uint16_t u = at < name.size() ? uint16_t(name[at]) : at == name.size() ? 0 : 0xFFFF;
            e[offsets[i]] = uint8_t(u), e[offsets[i] + 1] = uint8_t(u >> 8);
        }
        out.insert(out.end(), e.begin(), e.end());
    }
    out.insert(out.end(), shortEntry.begin(), shortEntry.end());
    if (!live)
        for (size_t p = 0; p < out.size(); p += kDirEntrySize) out[p] = DIRENT_DELETED;
    return out;
}

struct LongCase {
    const char* what;
    std::u16string name;
    const char* shortName11;  // as written, before deletion
    bool live;
    bool found;
};

TEST(LongNames, DeletedNamesSolveTheLostFirstByte) {
    const LongCase cases[] = {
        {"German", u"Ölfass.txt", "\x99LFASS  TXT", false, true},
        {"Cyrillic, generated short name", u"привет.txt", "______  TXT", false, true},
        {"Japanese, numeric tail", u"議事録_2023年4月.txt", "____20~1TXT", false, true},
        {"dot first", u".привет.txt.swp", "______~1SWP", false, true},
        {"26 units, two full parts", u"abcdefghijklmnopqrstuvwxyz", "ABCDEF~1   ", false, true},
        {"live", u"A Long Mixed Case Name.txt", "ALONGM~1TXT", true, true},
        // An ASCII first letter that the short name does not start with: another name's run.
        {"first letter differs", u"Report.txt", "XEPORT  TXT", false, false},
        // The checksum solves to a byte no short name starts with.
        {"invalid first byte", u"résumé.txt",
         "\x01"
         "ESUME  TXT",
         false, false},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = WithLongName(c.name, ShortEntry(c.shortName11), c.live);
        WCHAR out[kMaxLongNameUnits + 1];
        uint8_t first = 0xAA;
        size_t n = GatherLongName(data.data(), data.size() - kDirEntrySize, out, &first);
        if (!c.found) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(first, 0);
            continue;
        }
        EXPECT_EQ(std::u16string(out, n), c.name);
        EXPECT_EQ(first, c.live ? 0 : uint8_t(c.shortName11[0]));
    }
}

TEST(LongNames, ARunThatDoesNotFitTheNameIsRefused) {
    std::vector<uint8_t> data = WithLongName(u"short.txt", ShortEntry("SHORT   TXT"), false);
    WCHAR out[kMaxLongNameUnits + 1];
    uint8_t first = 0;
    // An entry of padding only before the short entry: two parts for a name of 13 units or
    // less cannot be, whatever the checksum says.
    std::vector<uint8_t> padded(data.begin(), data.begin() + kDirEntrySize);
    for (size_t i = 1; i < kDirEntrySize; ++i)
        if (i != DIRENT_ATTRIBUTES && i != LFN_TYPE && i != LFN_CHECKSUM && i != 26 && i != 27)
            padded[i] = 0xFF;
    std::vector<uint8_t> twoParts(padded);
    twoParts.insert(twoParts.end(), data.begin(), data.end());
    // The part with the name's end stands first, so the gather stops there: the name is read
    // from the right part only.
    EXPECT_EQ(GatherLongName(twoParts.data(), twoParts.size() - kDirEntrySize, out, &first), 9u);
    // A live-style sequence number that does not fit the order is refused.
    std::vector<uint8_t> misnumbered(data);
    misnumbered[LFN_SEQUENCE] = 3;
    EXPECT_EQ(GatherLongName(misnumbered.data(), misnumbered.size() - kDirEntrySize, out, &first), 0u);
    // A part whose terminator was overwritten leaves padding inside the name: refused.
    std::vector<uint8_t> unterminated(data);
    unterminated[22] = 'x', unterminated[23] = 0;  // unit 9, where the terminator stood
    EXPECT_EQ(GatherLongName(unterminated.data(), unterminated.size() - kDirEntrySize, out, &first), 0u);
}

// Deleted files of the images, by folder path, leaving out the deleted-files folder.
void CollectDeleted(SNAPSHOT_ENTRY* dir, const std::string& path, std::multiset<std::string>& out,
                    std::vector<std::pair<std::string, SNAPSHOT_ENTRY*>>* entries, bool top) {
    if (!dir->children) return;
    int32_t n = dir->childCount - (top ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) {
        const CHILD_LINK& link = dir->children[i];
        std::string full = (path.empty() ? "" : path + "/") + Utf8(link.name->name);
        if (link.entry->isDirectory) {
            CollectDeleted(link.entry, full, out, entries, false);
        } else if (link.entry->attributes & ENTRY_DELETED) {
            out.insert(full);
            if (entries) entries->emplace_back(full, link.entry);
        }
    }
}

// "_" and the name after its first character: how a deleted 8.3 name is listed.
std::string LostFirstLetter(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t second = start + 1;
    while (second < path.size() && (uint8_t(path[second]) & 0xC0) == 0x80) ++second;
    return path.substr(0, start) + "_" + path.substr(second);
}

// sleuthkit's form of a short name: every character outside ASCII as "^".
std::string Carets(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (uint8_t(s[i]) < 0x80)
            out += s[i];
        else if ((uint8_t(s[i]) & 0xC0) == 0xC0)
            out += '^';
    }
    return out;
}

uint32_t CodePageOf(const std::string& image) {
    std::vector<std::string> lines = fixtures::Manifest(image + ".codepage");
    return lines.empty() ? 0 : uint32_t(std::stoul(lines[0]));
}

class FatNames : public ::testing::TestWithParam<std::string> {
protected:
    VolumeAccess volume;
    CFATSnapshot* snapshot = nullptr;
    CSnapshotProgressDlgTmpl progress{nullptr, 0};
    void SetUp() override {
        InitializeEngine(nullptr);
        ASSERT_TRUE(fixtures::Require(GetParam() + ".img"));
        ASSERT_TRUE(platform::SetOemCodePage(CodePageOf(GetParam())));
        std::u16string path = platform::WideFromUtf8(fixtures::Path(GetParam() + ".img").string());
        ASSERT_TRUE(volume.OpenVolume(path.c_str()));
        snapshot = new CFATSnapshot(&volume);
    }
    void TearDown() override {
        delete snapshot;
        platform::SetOemCodePage(platform::kDefaultOemCodePage);
    }
};

// Every deleted file is listed with fls's name and path where it has a long name, and as
// "_" + the rest of its name where it has only an 8.3 name.
TEST_P(FatNames, DeletedNamesAndPathsAreSleuthkits) {
    ASSERT_EQ(snapshot->Take(&progress, SNAP_APPLICATION_OPTIONS & ~SNAP_DROP_EMPTY, nullptr), 1);
    std::multiset<std::string> ours;
    CollectDeleted(snapshot->root, "", ours, nullptr, true);

    std::set<std::string> shortOnes;
    for (const std::string& path : fixtures::Manifest(GetParam() + ".short"))
        shortOnes.insert(LostFirstLetter(path));
    std::multiset<std::string> expected;
    for (const std::string& line : fixtures::Manifest(GetParam() + ".fls")) {
        if (line.rfind("r/r * ", 0) != 0) continue;
        std::string path = line.substr(line.find('\t') + 1);
        for (const std::string& s : shortOnes)
            if (Carets(s) == path) path = s;
        expected.insert(path);
    }
    for (const std::string& s : shortOnes) EXPECT_EQ(expected.count(s), 1u) << s << " is not listed by fls";
    EXPECT_EQ(ours, expected);
}

// Live short names are decoded in the image's code page too.
TEST_P(FatNames, LiveShortNamesUseTheCodePage) {
    ASSERT_EQ(snapshot->Take(&progress, SNAP_LIVE_FILES, nullptr), 1);
    std::set<std::string> names;
    for (int32_t i = 0; i < snapshot->root->childCount; ++i)
        names.insert(Utf8(snapshot->root->children[i].name->name));
    const char* live = GetParam() == "names16" ? "\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.TXT" : "keep";
    EXPECT_EQ(names.count(live), 1u) << live;
}

INSTANTIATE_TEST_SUITE_P(Images, FatNames, ::testing::Values("names32", "names16"));

class FatFragmented : public FatNames {};

// The file written around live files comes back byte for byte and is offered; the files
// whose clusters it took are not.
TEST_P(FatFragmented, FileWrittenAroundLiveFilesReadsBack) {
    ASSERT_EQ(snapshot->Take(&progress, SNAP_APPLICATION_OPTIONS, nullptr), 1);
    std::multiset<std::string> paths;
    std::vector<std::pair<std::string, SNAPSHOT_ENTRY*>> entries;
    CollectDeleted(snapshot->root, "", paths, &entries, true);
    const std::string frag = fixtures::Manifest(GetParam() + ".frag").at(0);
    int seen = 0;
    for (const auto& [path, entry] : entries) {
        if (path.find("frag/") != 0) continue;
        if (path != LostFirstLetter(frag)) {
            EXPECT_EQ(entry->chance, CHANCE_NONE) << path << " was written over by the later file";
            continue;
        }
        ++seen;
        EXPECT_TRUE(entry->chance == CHANCE_EXCELLENT || entry->chance == CHANCE_GOOD) << int(entry->chance);
        ENTRY_STREAM* s = entry->streams;
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->extents, nullptr);
        std::vector<uint8_t> data(size_t(s->extents->lastVcn + 1) * volume.GetClusterSize());
        StreamReader* reader = OpenStream(&volume, s);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(ReadStream(reader, data.data(), uint32_t(s->extents->lastVcn + 1)), 1);
        CloseStream(reader);
        data.resize(size_t(s->size));
        std::vector<unsigned char> original =
            fixtures::ReadFile(fixtures::Path(GetParam() + ".files") / frag);
        EXPECT_TRUE(std::equal(original.begin(), original.end(), data.begin(), data.end()));
    }
    EXPECT_EQ(seen, 1);
}

INSTANTIATE_TEST_SUITE_P(Images, FatFragmented, ::testing::Values("names16"));

// The command line takes the code page: a Cyrillic 8.3 name lists in 866, and a code page
// the system cannot decode is a usage error.
TEST(CodePageOption, ScanListsShortNamesInTheChosenCodePage) {
    ASSERT_TRUE(fixtures::Require("names16.img"));
    const std::string image = fixtures::Path("names16.img").string();
    command::Result cyrillic = command::Undelete({"scan", "--all-chances", "--codepage", "866", image});
    EXPECT_EQ(cyrillic.exitCode, 0) << cyrillic.err;
    EXPECT_NE(cyrillic.out.find("_\xD0\x90\xD0\x99\xD0\x9B.TXT"), std::string::npos) << cyrillic.out;
    command::Result fallback = command::Undelete({"scan", "--all-chances", image});
    EXPECT_EQ(fallback.out.find("_\xD0\x90\xD0\x99\xD0\x9B.TXT"), std::string::npos);
    command::Result unknown = command::Undelete({"scan", "--codepage", "4242", image});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--codepage"), std::string::npos) << unknown.err;
}

}  // namespace
