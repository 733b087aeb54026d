// The exFAT snapshot on real images made by mkfs.exfat and written through exfat-fuse,
// checked against sleuthkit's fls and icat and the original bytes; the ratings on the FAT
// rules; and damaged copies of those images, which must give a status or a partial result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/exfat/exfat_snapshot.h"
#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/volume.h"
#include "platform/wide_string.h"
#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

const std::vector<std::string> kImages = {"exfat", "exfat64k"};

class QuietProgress : public CSnapshotProgressDlg {
public:
    uint32_t Ask(uint32_t, uint32_t, uint32_t) override { return 0; }
    void ReportFormatted(uint32_t, uint32_t) override {}
    void Report(uint32_t) override {}
    void SetProgress(uint32_t perMille) override { EXPECT_LE(perMille, 1000u); }
    uint32_t IsCancelled() override { return 0; }
};

struct Found {
    std::string path;  // "Folder/name"; files of lost folders have no folder
    SNAPSHOT_ENTRY* entry;
};

// Deleted entries below the root (files and folders), leaving out the deleted-files folder.
void Collect(SNAPSHOT_ENTRY* dir, const std::string& path, std::vector<Found>& out, bool top) {
    if (!dir->children) return;
    const int32_t n = dir->childCount - (top ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) {
        CHILD_LINK& link = dir->children[i];
        std::string name = platform::Utf8FromWide(link.name->name);
        const bool made = top && !IsDeleted(*link.entry) && name == "ERROR LOADING STRING";
        std::string here = made ? path : (path.empty() ? name : path + "/" + name);
        if (IsDeleted(*link.entry)) out.push_back({here, link.entry});
        if (link.entry->isDirectory) Collect(link.entry, here, out, false);
    }
}

struct Image {
    VolumeAccess volume;
    std::unique_ptr<CExFatSnapshot> snapshot;
    QuietProgress progress;
    explicit Image(const std::filesystem::path& path) {
        std::u16string wide = platform::WideFromUtf8(path.string());
        if (volume.OpenVolume(wide.c_str())) snapshot = std::make_unique<CExFatSnapshot>(&volume);
    }
    int32_t Take(uint32_t options) { return snapshot->Take(&progress, options, nullptr); }
    std::vector<Found> Deleted() {
        std::vector<Found> found;
        if (snapshot->root) Collect(snapshot->root, "", found, true);
        return found;
    }
};

// The bytes of a file's stream as the stream reader gives them, cut to the stream's size.
bool ReadBack(VolumeAccess& volume, SNAPSHOT_ENTRY* entry, std::string* data) {
    ENTRY_STREAM* s = entry->streams;
    if (!s) return false;
    data->clear();
    if (s->size == 0) return true;
    const uint32_t clusters = uint32_t(s->extents->lastVcn + 1);
    data->resize(size_t(clusters) * volume.GetClusterSize());
    StreamReader* reader = OpenStream(&volume, s);
    if (!reader) return false;
    const int32_t ok = ReadStream(reader, data->data(), clusters);
    CloseStream(reader);
    data->resize(size_t(s->size));
    return ok == 1;
}

// "r/r * 518:\tDocs/report.txt" -> inode and path of every deleted entry fls lists.
std::vector<std::pair<std::string, std::string>> FlsDeleted(const std::string& image) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : fixtures::Manifest(image + ".fls")) {
        if (line.find(" * ") == std::string::npos) continue;
        const size_t colon = line.find(':'), star = line.find("* ");
        out.push_back({line.substr(star + 2, colon - star - 2), line.substr(line.find('\t') + 1)});
    }
    return out;
}

class ExFatImages : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        InitializeEngine(nullptr);
        ASSERT_TRUE(fixtures::Require(GetParam() + ".img"));
    }
};

TEST_P(ExFatImages, DeletedEntriesMatchSleuthkit) {
    Image image(fixtures::Path(GetParam() + ".img"));
    ASSERT_TRUE(image.snapshot);
    EXPECT_EQ(image.volume.kind, FS_EXFAT);
    ASSERT_EQ(image.Take(SNAP_DEEP_SCAN), 1);
    std::multiset<std::string> ours, theirs;
    for (const Found& f : image.Deleted()) ours.insert(f.path);
    for (const auto& [inode, path] : FlsDeleted(GetParam())) theirs.insert(path);
    EXPECT_EQ(ours, theirs);
}

TEST_P(ExFatImages, RecoverableFilesReadBackAsWrittenAndAsIcatReadsThem) {
    Image image(fixtures::Path(GetParam() + ".img"));
    ASSERT_TRUE(image.snapshot);
    ASSERT_EQ(image.Take(SNAP_APPLICATION_OPTIONS), 1);
    std::map<std::string, std::string> inodes;
    for (const auto& [inode, path] : FlsDeleted(GetParam())) inodes[path] = inode;
    const auto files = fixtures::Path(GetParam() + ".files");
    int checked = 0;
    for (const Found& f : image.Deleted()) {
        if (f.entry->isDirectory || f.entry->chance == CHANCE_NONE) continue;
        std::string data;
        ASSERT_TRUE(ReadBack(image.volume, f.entry, &data)) << f.path;
        EXPECT_TRUE(data == fixtures::Slurp(files / f.path)) << f.path << ": not the bytes written";
        // sleuthkit reads past a valid data length what the disk holds; the zeros there are ours.
        if (f.path != "Vdl/vdl.bin") {
            ASSERT_TRUE(inodes.count(f.path)) << f.path;
            const command::Result icat =
                command::Run("/usr/bin/icat", {fixtures::Path(GetParam() + ".img").string(), inodes[f.path]});
            EXPECT_EQ(icat.exitCode, 0) << icat.err;
            EXPECT_TRUE(data == icat.out) << f.path << ": not the bytes icat reads";
        }
        ++checked;
    }
    EXPECT_GT(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(Images, ExFatImages, ::testing::ValuesIn(kImages));

TEST(ExFatRatings, FollowTheFatRules) {
    InitializeEngine(nullptr);
    ASSERT_TRUE(fixtures::Require("exfat.img"));
    Image image(fixtures::Path("exfat.img"));
    ASSERT_TRUE(image.snapshot);
    ASSERT_EQ(image.Take(SNAP_APPLICATION_OPTIONS), 1);
    const std::vector<Found> found = image.Deleted();
    int checked = 0;
    for (const std::string& line : fixtures::Manifest("exfat.chance")) {
        const std::string path = line.substr(0, line.find('\t'));
        const int chance = std::stoi(line.substr(line.find('\t') + 1));
        auto it = std::find_if(found.begin(), found.end(), [&](const Found& f) { return f.path == path; });
        // Files rated None are dropped by nothing here: every expected file is in the tree.
        ASSERT_NE(it, found.end()) << path;
        EXPECT_EQ(it->entry->chance, chance) << path;
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(ExFatRatings, FolderDeletedWithItsFilesIsReadWhileItsClustersAreFree) {
    InitializeEngine(nullptr);
    ASSERT_TRUE(fixtures::Require("exfat.img"));
    Image image(fixtures::Path("exfat.img"));
    ASSERT_TRUE(image.snapshot);
    ASSERT_EQ(image.Take(SNAP_APPLICATION_OPTIONS), 1);
    std::set<std::string> trip;
    for (const Found& f : image.Deleted())
        if (f.path.rfind("Trip", 0) == 0) trip.insert(f.path);
    EXPECT_EQ(trip, (std::set<std::string>{"Trip", "Trip/a.jpg", "Trip/Day1", "Trip/Day1/b.jpg",
                                           "Trip/Day1/c.txt"}));
    // The folder listing every deleted file is the root's last child.
    SNAPSHOT_ENTRY* root = image.snapshot->root;
    ASSERT_GT(root->childCount, 0);
    SNAPSHOT_ENTRY* folder = root->children[root->childCount - 1].entry;
    EXPECT_EQ(platform::Utf8FromWide(folder->names->name), "ERROR LOADING STRING");
    EXPECT_GE(folder->childCount, 10);
}

}  // namespace
