// Recycle Bins on real NTFS and FAT32 images (tests/fixtures/make_recycle.sh): recycled
// files and folders shown under their original places with their deletion times and
// bytes, the bin's records never offered, live bins only when asked for, and the scan
// result file keeping it all. Then the pairing rules on a hand-built tree.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/loaded_node_match.h"
#include "core/recycle_bin.h"
#include "core/results_walk.h"
#include "core/scan_driver.h"
#include "core/scan_result_file.h"
#include "core/shown_file.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "snapshot_tree.h"
#include "support/fixtures.h"

namespace {

const char kModule = 0;

std::string IsoUtc(const FILETIME& ft) {
    uint64_t v = FileTimeToU64(ft);
    if (v == 0) return "-";
    time_t t = time_t(v / 10000000 - 11644473600ull);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// A UTF-8 name without its first character: a deleted FAT entry without a long name has
// lost it.
std::string AfterFirstLetter(const std::string& name) {
    size_t i = 1;
    while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    return name.substr(std::min(i, name.size()));
}

struct Expected {
    std::string inVolume;  // where the bytes are on the volume
    std::string shown;     // "-": its own path
    std::string deleted;   // ISO time, "-" for none
    bool live;
};

std::vector<Expected> Manifest(const std::string& image) {
    std::vector<Expected> out;
    for (const std::string& line : fixtures::Manifest(image + ".recycled")) {
        std::istringstream in(line);
        Expected e;
        std::string state;
        std::getline(in, e.inVolume, '\t');
        std::getline(in, e.shown, '\t');
        std::getline(in, e.deleted, '\t');
        std::getline(in, state);
        e.live = state == "live";
        out.push_back(e);
    }
    return out;
}

class RecycleBinImage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures::Require(Name() + ".img"));
        InitializeEngine(&kModule);
        api = GetEngineApi();
        ASSERT_TRUE(api);
        image = platform::WideFromUtf8(fixtures::Path(Name() + ".img").string());
    }
    std::string Name() const { return GetParam(); }

    // The offered node shown at `shown` (a FAT name may have lost its first letter).
    static const app::FileNodeInfo* Find(const std::vector<app::FileNodeInfo>& nodes,
                                         const std::string& shown) {
        size_t slash = shown.rfind('/');
        std::string folder = shown.substr(0, slash + 1), name = shown.substr(slash + 1);
        for (const app::FileNodeInfo& n : nodes) {
            std::string nodeName = platform::Utf8FromWide(n.Name());
            if (platform::Utf8FromWide(n.DisplayFolder()) == folder &&
                (nodeName == name || AfterFirstLetter(nodeName) == AfterFirstLetter(name)))
                return &n;
        }
        return nullptr;
    }

    // Checks every manifest line that should be listed; returns how many were.
    size_t CheckListed(app::ScanDriver& driver, const std::vector<app::FileNodeInfo>& nodes, bool withLive) {
        app::EntryBytesReader read = app::EngineEntryBytes(api, driver.Volume());
        size_t listed = 0;
        for (const Expected& e : Manifest(Name())) {
            SCOPED_TRACE(e.inVolume);
            std::string shown = e.shown == "-" ? "/" + e.inVolume : e.shown;
            const app::FileNodeInfo* node = Find(nodes, shown);
            if (e.live && !withLive) {
                EXPECT_EQ(node, nullptr);
                continue;
            }
            ++listed;
            EXPECT_NE(node, nullptr) << shown;
            if (!node) continue;
            EXPECT_EQ(node->recycled, e.shown != "-");
            EXPECT_EQ(IsoUtc(node->deleted), e.deleted);
            EXPECT_TRUE(node->chance == CHANCE_EXCELLENT || node->chance == CHANCE_GOOD) << node->chance;
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(read(*node->Entry(), size_t(1) << 20, bytes));
            std::string want = fixtures::Slurp(fixtures::Path(Name() + ".files") / e.inVolume);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), want);
        }
        return listed;
    }

    const UndeleteApi* api = nullptr;
    std::u16string image;
};

TEST_P(RecycleBinImage, EmptiedBinShowsOriginalPlaces) {
    app::ScanDriver driver(api);
    ASSERT_EQ(driver.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    app::WalkOptions options;
    options.listOnce = true;
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(driver.Root(), u"/", options);
    size_t listed = CheckListed(driver, nodes, false);
    // Nothing else: no record of the bin, no live file.
    EXPECT_EQ(nodes.size(), listed);
    for (const app::FileNodeInfo& n : nodes) {
        std::string path = app::ShownPathUtf8(n);
        EXPECT_EQ(path.find("$I"), std::string::npos) << path;
        EXPECT_EQ(path.find("keep.txt"), std::string::npos) << path;
    }

    // Every chance: the same, and the deleted-files folder shows no record either.
    options.allChances = true;
    options.listOnce = false;
    for (const app::FileNodeInfo& n : app::CollectResults(driver.Root(), u"/", options)) {
        std::string path = app::ShownPathUtf8(n);
        for (const char* record : {"IAB12CD", "IEF34GH", "IJK56LM", "IST90UV", "IXX000"})
            EXPECT_EQ(path.find(record), std::string::npos) << path;
    }
}

TEST_P(RecycleBinImage, RecycledChoiceAddsTheLiveBinOnly) {
    app::ScanDriver driver(api);
    driver.KeepLiveFiles(true);
    ASSERT_EQ(driver.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    app::WalkOptions options;
    options.listOnce = true;
    options.typeSelection = app::kAllTypes + app::TYPE_RECYCLED;
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(driver.Root(), u"/", options);
    EXPECT_EQ(nodes.size(), CheckListed(driver, nodes, true));

    // A type choice applies to the original names.
    options.typeSelection = app::TYPE_DOCUMENTS + app::TYPE_RECYCLED;
    std::set<std::string> documents;
    for (const app::FileNodeInfo& n : app::CollectResults(driver.Root(), u"/", options))
        documents.insert(app::ShownPathUtf8(n));
    EXPECT_EQ(documents,
              (std::set<std::string>{"/Users/ann/Documents/report.docx", "/Users/ann/Desktop/notes.txt",
                                     "/Users/a_b/c_d.txt", "/Users/bob/todo.txt", "/Work/Old/plan.txt"}));
}

TEST_P(RecycleBinImage, ScanResultFileKeepsOriginalNames) {
    app::ScanDriver driver(api);
    driver.KeepLiveFiles(true);
    ASSERT_EQ(driver.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    app::WalkOptions options;
    options.typeSelection = app::kAllTypes + app::TYPE_RECYCLED;
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(driver.Root(), image + u"/", options);
    std::vector<const app::FileNodeInfo*> pointers;
    for (const auto& n : nodes) pointers.push_back(&n);
    std::vector<uint8_t> bytes = app::EncodeScanResult(image, pointers);
    auto loaded = app::DecodeScanResult(bytes.data(), bytes.size());
    ASSERT_FALSE(loaded->cutShort);
    ASSERT_EQ(loaded->nodes.size(), nodes.size());
    app::LoadedNodeMatcher matcher(driver.Root(), image + u"/");
    size_t recycled = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const app::FileNodeInfo& l = loaded->nodes[i];
        SCOPED_TRACE(app::ShownPathUtf8(nodes[i]));
        EXPECT_EQ(app::ShownPath(l), app::ShownPath(nodes[i]));
        EXPECT_EQ(l.recycled, nodes[i].recycled);
        EXPECT_EQ(FileTimeToU64(l.deleted), FileTimeToU64(nodes[i].deleted));
        // The entry keeps its own names.
        EXPECT_EQ(std::u16string(l.link->name->name), std::u16string(nodes[i].link->name->name));
        if (nodes[i].recycled) ++recycled;
        // Found again where the scan shows it.
        if (!nodes[i].Entry()->isDirectory && IsDeleted(*nodes[i].Entry())) {
            EXPECT_EQ(matcher.Find(l), nodes[i].Entry());
        }
    }
    EXPECT_EQ(recycled, 8u);
}

INSTANTIATE_TEST_SUITE_P(Images, RecycleBinImage, ::testing::Values("recycle_ntfs", "recycle_fat"));

// ---- the pairing rules on a hand-built tree, with records served from memory ----

std::vector<uint8_t> Record(std::u16string_view path, uint64_t size, uint64_t time) {
    std::vector<uint8_t> out;
    auto put64 = [&out](uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put64(2);
    put64(size);
    put64(time);
    uint32_t n = uint32_t(path.size() + 1);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    for (char16_t c : path) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

TEST(RecycleBinPairing, ChoosesTheAgreeingRecordAndHidesRecords) {
    testtree::Tree t;
    std::map<const SNAPSHOT_ENTRY*, std::vector<uint8_t>> records;
    app::WalkOptions options;
    options.recycleRecords = [&records](SNAPSHOT_ENTRY& e, size_t max, std::vector<uint8_t>& bytes) {
        auto it = records.find(&e);
        if (it == records.end() || it->second.size() > max) return false;
        bytes = it->second;
        return true;
    };
    SNAPSHOT_ENTRY* bin = t.Dir(u"$RECYCLE.BIN");
    SNAPSHOT_ENTRY* user = t.Dir(u"S-1-5-21-1-2-3-1001");
    t.Add(t.root, bin);
    t.Add(bin, user);
    // Two records share a key (the bin was emptied twice): the deleted one of the same
    // size wins for the deleted file.
    SNAPSHOT_ENTRY* r = t.File(u"$RAAAAAA.doc", CHANCE_EXCELLENT, 77);
    SNAPSHOT_ENTRY* wrongSize = t.File(u"$IAAAAAA.doc", CHANCE_EXCELLENT, 60);
    SNAPSHOT_ENTRY* right = t.File(u"$iaaaaaa.DOC", CHANCE_EXCELLENT, 60);
    records[wrongSize] = Record(u"C:\\Old\\wrong.doc", 5, 1);
    records[right] = Record(u"C:\\Docs\\right.doc", 77, 2);
    // A record the rating says was written over is not read.
    SNAPSHOT_ENTRY* r2 = t.File(u"$RBBBBBB.txt", CHANCE_EXCELLENT, 10);
    SNAPSHOT_ENTRY* overwritten = t.File(u"$IBBBBBB.txt", CHANCE_NONE, 60);
    records[overwritten] = Record(u"C:\\x.txt", 10, 3);
    // A live file named like a recycled one, in a bin: offered only with TYPE_RECYCLED.
    SNAPSHOT_ENTRY* live = t.File(u"$RCCCCCC.txt", CHANCE_UNRATED, 10, false);
    SNAPSHOT_ENTRY* liveRecord = t.File(u"$ICCCCCC.txt", CHANCE_UNRATED, 60, false);
    records[liveRecord] = Record(u"C:\\Live\\still.txt", 10, 4);
    for (SNAPSHOT_ENTRY* e : {r, wrongSize, right, r2, overwritten, live, liveRecord}) t.Add(user, e);
    // A live file elsewhere (offered by its rating, as always, unless the snapshot holds
    // every live file for TYPE_RECYCLED), and the deleted-files folder listing records again.
    t.Add(t.root, t.File(u"other.txt", CHANCE_EXCELLENT, 10, false));
    SNAPSHOT_ENTRY* again = t.Dir(u"ERROR LOADING STRING");
    t.Add(t.root, again);
    t.Add(again, right);
    t.Add(again, r);

    auto shown = [&](int32_t types, bool listOnce) {
        options.typeSelection = types;
        options.listOnce = listOnce;
        std::vector<std::string> out;
        for (const app::FileNodeInfo& n : app::CollectResults(t.root, u"/", options))
            out.push_back(app::ShownPathUtf8(n) +
                          (n.recycled ? " @" + std::to_string(FileTimeToU64(n.deleted)) : ""));
        return out;
    };
    EXPECT_EQ(shown(app::kAllTypes, true),
              (std::vector<std::string>{"/Docs/right.doc @2",
                                        "/$RECYCLE.BIN/S-1-5-21-1-2-3-1001/$RBBBBBB.txt", "/other.txt"}));
    // Without listing once, the deleted-files folder shows the file under its bin name.
    EXPECT_EQ(
        shown(app::kAllTypes, false),
        (std::vector<std::string>{"/Docs/right.doc @2", "/$RECYCLE.BIN/S-1-5-21-1-2-3-1001/$RBBBBBB.txt",
                                  "/other.txt", "/$RAAAAAA.doc"}));
    EXPECT_EQ(
        shown(app::kAllTypes + app::TYPE_RECYCLED, true),
        (std::vector<std::string>{"/Docs/right.doc @2", "/$RECYCLE.BIN/S-1-5-21-1-2-3-1001/$RBBBBBB.txt",
                                  "/Live/still.txt @4"}));
    // With no way to read the records, bin entries keep their names; records stay hidden.
    options.recycleRecords = [](SNAPSHOT_ENTRY&, size_t, std::vector<uint8_t>&) { return false; };
    EXPECT_EQ(shown(app::kAllTypes, true),
              (std::vector<std::string>{"/$RECYCLE.BIN/S-1-5-21-1-2-3-1001/$RAAAAAA.doc",
                                        "/$RECYCLE.BIN/S-1-5-21-1-2-3-1001/$RBBBBBB.txt", "/other.txt"}));
}

}  // namespace
