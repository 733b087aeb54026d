// FAT volumes built to hurt the reader: folders nested 20,000 levels deep (live, deleted and
// lost), images cut short of what their boot sector says, and sizes far beyond the image.
// Each must give a snapshot or a status, with allocations bounded by the image, and (under
// the sanitizer build) no stack overflow, overflow or out-of-bounds read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/fat/fat_snapshot.h"
#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/little_endian.h"
#include "engine/volume.h"
#include "platform/wide_string.h"

namespace {

class QuietProgress : public CSnapshotProgressDlg {
public:
    uint32_t Ask(uint32_t, uint32_t, uint32_t) override { return 0; }
    void ReportFormatted(uint32_t, uint32_t) override {}
    void Report(uint32_t) override {}
    void SetProgress(uint32_t) override {}
    uint32_t IsCancelled() override { return 0; }
};

// A FAT16 image made in memory: 512-byte sectors and clusters, one FAT, 512 root entries.
class Fat16Image {
public:
    explicit Fat16Image(uint32_t clusters) : clusters_(clusters) {
        fatSectors_ = ((clusters + 2) * 2 + 511) / 512;
        firstData_ = 1 + fatSectors_ + 32;
        bytes_.assign(size_t(firstData_ + clusters) * 512, 0);
        uint8_t* b = bytes_.data();
        b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
        std::memcpy(b + 3, "MSWIN4.1", 8);
        StoreLe16(b + 11, 512);
        b[13] = 1;               // sectors per cluster
        StoreLe16(b + 14, 1);    // reserved sectors
        b[16] = 1;               // FATs
        StoreLe16(b + 17, 512);  // root entries
        StoreLe32(b + 32, firstData_ + clusters);
        b[21] = 0xF8;
        StoreLe16(b + 22, uint16_t(fatSectors_));
        b[510] = 0x55, b[511] = 0xAA;
        SetFat(0, 0xFFF8), SetFat(1, 0xFFFF);
    }
    uint8_t* Boot() { return bytes_.data(); }
    void SetFat(uint32_t cluster, uint16_t value) {
        StoreLe16(bytes_.data() + 512 + 2 * size_t(cluster), value);
    }
    // Slot `slot` of the root folder (cluster 0) or of a folder's cluster.
    uint8_t* Slot(uint32_t cluster, uint32_t slot) {
        size_t sector = cluster == 0 ? 1 + fatSectors_ : firstData_ + (cluster - 2);
        return bytes_.data() + sector * 512 + size_t(slot) * 32;
    }
    void Entry(uint32_t cluster, uint32_t slot, const char* name11, uint8_t attributes, uint32_t first,
               uint32_t size, bool deleted = false) {
        uint8_t* e = Slot(cluster, slot);
        std::memcpy(e, name11, 11);
        if (deleted) e[0] = 0xE5;
        e[11] = attributes;
        StoreLe16(e + 16, 0x5221);  // 2021-01-01
        StoreLe16(e + 24, 0x5221);
        StoreLe16(e + 26, uint16_t(first));
        StoreLe32(e + 28, size);
    }
    void Dots(uint32_t cluster, uint32_t parent) {
        Entry(cluster, 0, ".          ", 0x10, cluster, 0);
        Entry(cluster, 1, "..         ", 0x10, parent, 0);
    }
    uint8_t* Data(uint32_t cluster) { return Slot(cluster, 0); }
    // Writes the first `keep` bytes (all when 0) to a file of the test's temporary folder.
    std::string Write(const std::string& name, size_t keep = 0) const {
        std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  std::streamsize(keep && keep < bytes_.size() ? keep : bytes_.size()));
        return path;
    }
    size_t Size() const { return bytes_.size(); }
    uint32_t FirstDataSector() const { return firstData_; }

private:
    uint32_t clusters_;
    uint32_t fatSectors_;
    uint32_t firstData_;
    std::vector<uint8_t> bytes_;
};

// Opens an image file, takes its snapshot, and removes the file when done with it.
struct Taken {
    VolumeAccess volume;
    CFATSnapshot* snapshot = nullptr;
    QuietProgress progress;
    int32_t result = 0;
    std::string path;
    explicit Taken(const std::string& image, uint32_t options = SNAP_APPLICATION_OPTIONS) : path(image) {
        std::u16string wide = platform::WideFromUtf8(path);
        if (!volume.OpenVolume(wide.c_str())) return;
        snapshot = new CFATSnapshot(&volume);
        result = snapshot->Take(&progress, options, nullptr);
    }
    ~Taken() {
        delete snapshot;
        std::filesystem::remove(path);
    }
};

// Deleted files below `dir` with their depth, on an explicit stack as the engine walks.
struct DeepFile {
    SNAPSHOT_ENTRY* entry;
    size_t depth;
};
std::vector<DeepFile> DeletedFiles(SNAPSHOT_ENTRY* top, bool skipLastOfTop) {
    std::vector<DeepFile> out;
    std::vector<std::pair<SNAPSHOT_ENTRY*, size_t>> stack{{top, 0}};
    while (!stack.empty()) {
        auto [dir, depth] = stack.back();
        stack.pop_back();
        if (!dir->children) continue;
        int32_t n = dir->childCount - (dir == top && skipLastOfTop ? 1 : 0);
        for (int32_t i = 0; i < n; ++i) {
            SNAPSHOT_ENTRY* e = dir->children[i].entry;
            if (e->isDirectory)
                stack.push_back({e, depth + 1});
            else if (e->attributes & ENTRY_DELETED)
                out.push_back({e, depth});
        }
    }
    return out;
}

constexpr uint32_t kLevels = 20000;

enum class Deep { Live, Deleted, Lost };

// kLevels folders, each in one cluster (2, 3, ...) and each holding the next; the last holds a
// deleted file of one cluster. Live: the chain is in the FAT. Deleted: the top folder's entry is
// deleted and the FAT is free (mdeltree). Lost: as deleted, and no entry leads to the top.
Fat16Image DeepTree(Deep kind) {
    Fat16Image image(kLevels + 10);
    if (kind != Deep::Lost) image.Entry(0, 0, "D          ", 0x10, 2, 0, kind == Deep::Deleted);
    for (uint32_t i = 0; i < kLevels; ++i) {
        uint32_t c = 2 + i;
        image.Dots(c, i == 0 ? 0 : c - 1);
        if (kind == Deep::Live) image.SetFat(c, 0xFFFF);
        bool deleted = kind != Deep::Live;
        if (i + 1 < kLevels)
            image.Entry(c, 2, "D          ", 0x10, c + 1, 0, deleted);
        else
            image.Entry(c, 2, "FILE    BIN", 0x20, kLevels + 2, 300, true);
    }
    std::memset(image.Data(kLevels + 2), 'x', 300);
    return image;
}

class DeepTrees : public ::testing::TestWithParam<Deep> {
protected:
    void SetUp() override { InitializeEngine(nullptr); }
};

TEST_P(DeepTrees, TakeWalksAndReleasesEveryLevel) {
    // One image per case: ctest runs the cases at the same time in one temporary folder.
    std::string path = DeepTree(GetParam()).Write("deep" + std::to_string(int(GetParam())) + ".img");
    Taken taken(path);
    ASSERT_NE(taken.snapshot, nullptr);
    ASSERT_EQ(taken.result, 1);
    std::vector<DeepFile> files = DeletedFiles(taken.snapshot->root, true);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].entry->chance, CHANCE_EXCELLENT);
    ASSERT_NE(files[0].entry->streams, nullptr);
    EXPECT_EQ(files[0].entry->streams->size, 300);
    // Every level is kept; a lost tree hangs under a made-up folder that stands for its top.
    EXPECT_EQ(files[0].depth, size_t(kLevels));
    // A second take releases the first tree; the destructor the second.
    EXPECT_EQ(taken.snapshot->Take(&taken.progress, SNAP_APPLICATION_OPTIONS | SNAP_LIVE_FILES, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(Fat, DeepTrees, ::testing::Values(Deep::Live, Deep::Deleted, Deep::Lost),
                         [](const ::testing::TestParamInfo<Deep>& param) {
                             return std::string(param.param == Deep::Live      ? "Live"
                                                : param.param == Deep::Deleted ? "Deleted"
                                                                               : "Lost");
                         });

// An image cut short of its file system: the clusters before the end are read as usual, the
// data after it is rated None (wholly past the end) or Poor (partly), and the take succeeds.
TEST(CutShortImage, RatesWhatIsMissingAndReadsWhatIsThere) {
    InitializeEngine(nullptr);
    Fat16Image image(5000);
    // Root: three deleted files of 4 clusters each, at clusters 10, 2000 and 4998 (the
    // last runs past the end of the volume itself).
    image.Entry(0, 0, "BEFORE  BIN", 0x20, 10, 2048, true);
    image.Entry(0, 1, "ACROSS  BIN", 0x20, 2000, 2048, true);
    image.Entry(0, 2, "PAST    BIN", 0x20, 3000, 2048, true);
    image.Entry(0, 3, "OVEREND BIN", 0x20, 4998, 2048, true);
    for (uint32_t c = 10; c < 14; ++c) std::memset(image.Data(c), int(c), 512);
    // The image ends two clusters into ACROSS.BIN.
    size_t keep = (size_t(image.FirstDataSector()) + (2002 - 2)) * 512;
    std::string path = image.Write("cut.img", keep);

    Taken taken(path);
    ASSERT_NE(taken.snapshot, nullptr);
    ASSERT_EQ(taken.result, 1);
    std::map<std::string, SNAPSHOT_ENTRY*> byName;
    for (const DeepFile& f : DeletedFiles(taken.snapshot->root, true))
        byName[platform::Utf8FromWide(f.entry->names->name).substr(1)] = f.entry;  // after "_"
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName["EFORE.BIN"]->chance, CHANCE_EXCELLENT);
    EXPECT_EQ(byName["CROSS.BIN"]->chance, CHANCE_POOR);
    EXPECT_EQ(byName["AST.BIN"]->chance, CHANCE_NONE);
    EXPECT_EQ(byName["VEREND.BIN"]->chance, CHANCE_NONE);
    // The part before the end is offered for reading; the size stops where the image does.
    EXPECT_EQ(byName["CROSS.BIN"]->streams->size, 1024);
    EXPECT_EQ(byName["EFORE.BIN"]->streams->size, 2048);
    // A file wholly past the end keeps its size; reading it fails instead of giving bytes.
    EXPECT_EQ(byName["AST.BIN"]->streams->size, 2048);
    StreamReader* reader = OpenStream(&taken.volume, byName["AST.BIN"]->streams);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> data(4 * 512);
    EXPECT_EQ(ReadStream(reader, data.data(), 4), 0);
    CloseStream(reader);

    // Cut inside the allocation table (and so before the folders that follow it): the take
    // fails with status 25 instead of listing nothing as a success.
    Taken inTable(image.Write("cut-table.img", 512 * 5));
    ASSERT_NE(inTable.snapshot, nullptr);
    EXPECT_EQ(inTable.result, 0);
    uint32_t code = 0;
    const WCHAR* text = nullptr;
    GetLastStatus(&code, &text);
    EXPECT_EQ(code, uint32_t(STATUS_FAT_READ));
}

// Boot sectors that claim far more than the image holds, and entries with sizes near 4 GiB.
struct HugeCase {
    const char* name;
    void (*craft)(Fat16Image&);
    int32_t result;
};

void HugeFatSectors(Fat16Image& image) {
    // Total sectors and sectors per FAT at their FAT16 limits on a 2.6 MB image.
    StoreLe16(image.Boot() + 22, 0xFFFF);
    StoreLe32(image.Boot() + 32, 0xFFFFFFFF);
}
void Fat32Claims(Fat16Image& image) {
    // FAT32 fields: 2^28 sectors per FAT, 2^32 - 1 sectors, root cluster far away.
    StoreLe16(image.Boot() + 22, 0);
    StoreLe32(image.Boot() + 36, 0x10000000);
    StoreLe32(image.Boot() + 32, 0xFFFFFFFF);
    StoreLe32(image.Boot() + 44, 0x0FFFFFF0);
    StoreLe16(image.Boot() + 17, 0);
}
void HugeFileSizes(Fat16Image& image) {
    image.Entry(0, 0, "HUGE    BIN", 0x20, 2, 0xFFFFFFFF, true);
    image.Entry(0, 1, "LIVE    BIN", 0x20, 3, 0xFFFFFFFF, false);
    image.SetFat(3, 3);  // a chain that loops onto itself
    image.Entry(0, 2, "DIR        ", 0x10, 0xFFFF, 0xFFFFFFFF, true);
}

TEST(HugeClaims, AllocationsStayWithinTheImage) {
    InitializeEngine(nullptr);
    const HugeCase cases[] = {
        {"huge FAT16 sizes", HugeFatSectors, -1},
        {"FAT32 claims", Fat32Claims, -1},
        {"sizes near 4 GiB", HugeFileSizes, 1},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fat16Image image(5000);
        c.craft(image);
        Taken taken(image.Write("huge.img"), SNAP_APPLICATION_OPTIONS | SNAP_LIVE_FILES);
        if (!taken.snapshot) continue;  // the volume layer may refuse the boot sector outright
        if (c.result >= 0) {
            EXPECT_EQ(taken.result, c.result);
        }
        // The table in memory never holds more entries than the image has FAT bytes for.
        EXPECT_LE(uint64_t(taken.snapshot->tableCount) * 2, image.Size() + 4);
        if (taken.result != 1) continue;
        for (const DeepFile& f : DeletedFiles(taken.snapshot->root, true)) {
            ASSERT_NE(f.entry->streams, nullptr);
            EXPECT_LE(uint64_t(f.entry->streams->size), image.Size());
            EXPECT_EQ(f.entry->chance, CHANCE_POOR);  // its data runs past the end of the volume
        }
    }
}

}  // namespace
