// Hostile and damaged NTFS images (tests/fixtures/make_ntfs_hostile.sh) and deleted files
// overwritten by later deleted files (make_ntfs_overwritten.sh): a scan never sizes memory
// from a damaged field, never overflows on a size near 2^63, reads what a cut-short image
// holds, leaves files unrated (never "0 files") when the bitmap cannot be read, reads
// 128 KiB clusters, and offers by default exactly the files whose bytes are intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/results_walk.h"
#include "core/scan_completeness.h"
#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "tests/ntfs/ntfs_test_support.h"
#include "tests/support/fixtures.h"

using namespace ntfs_test;
namespace fs = std::filesystem;

namespace {

struct Taken {
    VolumeAccess volume;
    CMFTSnapshot* snap = nullptr;
    RecordingProgress sink;
    ~Taken() { delete snap; }
    int32_t Take(const std::string& image, uint32_t answer = 0) {
        InitMessageRing();
        if (!fixtures::Require(image + ".img")) return 0;
        if (!volume.OpenVolume(platform::WideFromUtf8(fixtures::Path(image + ".img").string()).c_str()))
            return 0;
        snap = new CMFTSnapshot(&volume);
        sink.answer = answer;
        SetStatus(0);
        return snap->Take(&sink, SNAP_APPLICATION_OPTIONS, nullptr);
    }
};

// Deleted files under the root by name (the images keep them all in the root folder).
std::map<std::string, SNAPSHOT_ENTRY*> DeletedInRoot(SNAPSHOT_ENTRY* root) {
    std::map<std::string, SNAPSHOT_ENTRY*> out;
    for (int32_t i = 0; root && i < root->childCount; ++i) {
        SNAPSHOT_ENTRY* e = root->children[i].entry;
        if (!e->isDirectory && IsDeleted(*e)) out[Utf8(root->children[i].name->name)] = e;
    }
    return out;
}

// "EXPECTED NAME" lines of IMAGE.chance.
std::map<std::string, int32_t> ExpectedChances(const std::string& image) {
    std::map<std::string, int32_t> out;
    for (const std::string& line : fixtures::Manifest(image + ".chance")) {
        auto space = line.find(' ');
        out[line.substr(space + 1)] = std::stoi(line.substr(0, space));
    }
    return out;
}

std::vector<uint8_t> ReadWhole(VolumeAccess& volume, ENTRY_STREAM* stream) {
    std::vector<uint8_t> out;
    StreamReader* reader = OpenStream(&volume, stream);
    if (!reader) return out;
    const uint32_t cluster = volume.GetClusterSize();
    std::vector<uint8_t> buffer(std::max<int64_t>(cluster, stream->residentData ? stream->size : 0));
    int64_t bytesLeft = stream->size;
    while (bytesLeft > 0 && ReadStream(reader, buffer.data(), 1)) {
        const int64_t b = std::min<int64_t>(stream->residentData ? stream->size : cluster, bytesLeft);
        out.insert(out.end(), buffer.begin(), buffer.begin() + b);
        bytesLeft -= b;
    }
    CloseStream(reader);
    return out;
}

ENTRY_STREAM* MainStream(SNAPSHOT_ENTRY* e) {
    for (ENTRY_STREAM* s = e->streams; s; s = s->next)
        if (!s->name) return s;
    return nullptr;
}

struct HostileCase {
    const char* image;
    uint32_t answer;        // to the question whether to go on with part of the table
    uint32_t ratingStatus;  // last status when the files are left unrated, else 0
};

}  // namespace

// Each image: the take succeeds, every deleted file is listed with the chance the fixture
// script worked out, and the structures stay within what the volume can hold.
TEST(HostileImages, EachCaseListsItsFilesWithTheirChances) {
    const HostileCase cases[] = {
        {"ntfs_hostile", 0, 0},
        // $Bitmap claims 2^40 bytes: the map is sized from the volume's 4096 clusters.
        {"ntfs_bitmap_huge", 0, 0},
        // $Bitmap lies far beyond the volume: listed unrated, and the reason is kept.
        {"ntfs_bitmap_damaged", 0, STATUS_BITMAP_READ},
        // A data size of 2^63 - 1 (the rating's cluster arithmetic must not overflow); its
        // run list covers only a few clusters of it, so it is Poor.
        {"ntfs_size_huge", 0, 0},
        // $MFT claims 2^40 bytes: the table is sized from the volume; its run list ends
        // long before, which is a read failure the user is asked about.
        {"ntfs_mft_huge", 1, 0},
        // Cut short at gone2.bin: the data beyond the end is rated None.
        {"ntfs_cut", 0, 0},
        // 128 KiB clusters, stored as a power of two in the boot sector.
        {"ntfs_bigcluster", 0, 0},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.image);
        Taken t;
        ASSERT_EQ(t.Take(c.image, c.answer), 1);
        if (c.ratingStatus) {
            EXPECT_EQ(LastStatus(), c.ratingStatus);
        }
        const uint64_t volumeBytes = t.snap->VolumeBytes();
        ASSERT_GT(volumeBytes, 0u);
        EXPECT_LE(uint64_t(t.snap->recordCount) * uint64_t(t.snap->recordSize), volumeBytes);
        auto found = DeletedInRoot(t.snap->root);
        auto expected = ExpectedChances(c.image);
        for (const auto& [name, chance] : expected) {
            ASSERT_TRUE(found.count(name)) << name;
            EXPECT_EQ(found[name]->chance, chance) << name;
        }
        EXPECT_EQ(app::CountUnratedFiles(t.snap->root), c.ratingStatus ? int64_t(expected.size()) : 0);
    }
}

TEST(HostileImages, CutShortImageSaysHowManyBytesAreMissing) {
    std::string missing = fixtures::Manifest("ntfs_cut.missing").at(0);
    InitializeEngine(nullptr);
    const UndeleteApi* api = GetEngineApi();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(app::MissingVolumeBytes(api, fixtures::Path("ntfs_cut.img").string()), std::stoull(missing));
    EXPECT_EQ(app::MissingVolumeBytes(api, fixtures::Path("ntfs_hostile.img").string()), 0u);
}

TEST(HostileImages, LargeClustersReadBackExactly) {
    Taken t;
    ASSERT_EQ(t.Take("ntfs_bigcluster"), 1);
    EXPECT_EQ(t.volume.GetClusterSize(), 131072u);
    auto found = DeletedInRoot(t.snap->root);
    for (const char* name : {"big.bin", "small.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(found.count(name));
        ENTRY_STREAM* s = MainStream(found[name]);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(ReadWhole(t.volume, s) ==
                    fixtures::ReadFile(fixtures::Path("ntfs_bigcluster.files") / name));
    }
}

// When a later deleted file took an earlier one's clusters, the earlier one is rated as
// overwritten there. Offered by default (Excellent and Good) are then exactly the deleted
// files whose bytes are still intact, and each reads back byte for byte.
TEST(OverwrittenFiles, OfferedByDefaultAreExactlyTheIntactFiles) {
    Taken t;
    ASSERT_EQ(t.Take("ntfs_overwritten"), 1);
    auto found = DeletedInRoot(t.snap->root);
    for (const auto& [name, chance] : ExpectedChances("ntfs_overwritten")) {
        ASSERT_TRUE(found.count(name)) << name;
        EXPECT_EQ(found[name]->chance, chance) << name;
    }
    std::set<std::string> offered;
    for (const app::FileNodeInfo& node : app::CollectResults(t.snap->root, u"/", app::WalkOptions{}))
        offered.insert(Utf8(node.Name()));
    // e.bin and f.bin were written at the same times: which one is intact cannot be told,
    // so both stay Good (checked above) and are left out of the comparison.
    const std::set<std::string> tie = {"e.bin", "f.bin"};
    for (const std::string& name : tie) offered.erase(name);
    std::set<std::string> intact, listedIntact;
    for (const std::string& name : fixtures::Manifest("ntfs_overwritten.intact"))
        if (!tie.count(name)) listedIntact.insert(name);
    for (const auto& [name, entry] : found) {
        // Spacers and fill files are not part of the case.
        if (tie.count(name) || !fixtures::Exists("ntfs_overwritten.files/" + name)) continue;
        ENTRY_STREAM* s = MainStream(entry);
        ASSERT_NE(s, nullptr) << name;
        if (ReadWhole(t.volume, s) == fixtures::ReadFile(fixtures::Path("ntfs_overwritten.files") / name))
            intact.insert(name);
    }
    EXPECT_EQ(intact, listedIntact);
    EXPECT_EQ(offered, intact);
}

// The sectors-per-cluster byte: up to 0x80 a count; above it, on NTFS, a power of two
// (2^(256 - value) sectors). FAT keeps the byte as it stands.
TEST(BootSector, SectorsPerClusterAbove0x80IsAPowerOfTwoOnNtfs) {
    struct Case {
        uint8_t value;
        bool ntfs;
        uint32_t sectors;
    } cases[] = {
        {8, true, 8},        {0x80, true, 128}, {0xF8, true, 256}, {0xF4, true, 4096},
        {0xF0, true, 65536}, {0xEF, true, 0},   {0x81, true, 0},   {0xF8, false, 248},
    };
    for (const Case& c : cases) {
        VolumeAccess v;
        SetNtfsGeometry(v, 512, c.value, -10);
        if (!c.ntfs) std::memcpy(v.bootSector + 3, "MSDOS5.0", 8);
        EXPECT_EQ(v.SectorsPerCluster(), c.sectors) << int(c.value);
    }
}
