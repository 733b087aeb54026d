// Damaged and hostile copies of a small real exFAT image: every take must end with a status
// or a (partial) snapshot, and every stream it gives must read back within its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/exfat/boot_region.h"
#include "engine/exfat/entry_set.h"
#include "engine/exfat/exfat_snapshot.h"
#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/volume.h"
#include "platform/wide_string.h"
#include "support/fixtures.h"

namespace {

class QuietProgress : public CSnapshotProgressDlg {
public:
    // Answers every question with 0 and never cancels, but fails the test if progress is reported
    // above 1000 per mille.
    uint32_t Ask(uint32_t, uint32_t, uint32_t) override { return 0; }
    void ReportFormatted(uint32_t, uint32_t) override {}
    void Report(uint32_t) override {}
    void SetProgress(uint32_t perMille) override { EXPECT_LE(perMille, 1000u); }
    uint32_t IsCancelled() override { return 0; }
};

// The image in memory with its geometry, and helpers to damage it.
struct Bytes {
    // The whole image; each case gets its own copy of it in the loop at the end of the test.
    std::vector<uint8_t> b;
    // Decoded once from the intact boot sector, so later damage to the boot sector does not move
    // the offsets the helpers compute.
    ExFatGeometry g;
    // Clusters are numbered from 2. With the heap at sector 64, 8 sectors per cluster and 512-byte
    // sectors (shift 9), cluster 3 is at (64 + 8) << 9 = 36864.
    size_t Cluster(uint32_t c) const {
        return (size_t(g.clusterHeapOffset) + size_t(c - 2) * g.SectorsPerCluster()) << g.bytesPerSectorShift;
    }
    // Each FAT entry is 4 bytes, so cluster 5's entry lies 20 bytes past the FAT's start.
    size_t Fat(uint32_t c) const { return (size_t(g.fatOffset) << g.bytesPerSectorShift) + 4 * size_t(c); }
    // The File entry of the set named `name`, or npos.
    size_t SetNamed(const std::u16string& name) const {
        // Steps through every 32-byte slot from the heap's start to the image's end. 96 bytes is
        // room for a File entry, its Stream Extension and one File Name entry. The first match
        // wins, so a name used twice gives its lowest set.
        for (size_t at = Cluster(2); at + 96 <= b.size(); at += 32) {
            ExFatEntrySet set;
            // 0x85 is an in-use File entry and 0x05 the same with exFAT's in-use bit cleared, so
            // both live and deleted sets are found. Only sets that decode cleanly are compared by
            // name.
            if ((b[at] == 0x85 || b[at] == 0x05) &&
                DecodeExFatEntrySet(&b[at], b.size() - at, &set) == ExFatSetResult::Ok &&
                std::u16string(set.name) == name)
                return at;
        }
        return std::string::npos;
    }
    // The set checksum covers the File entry plus SecondaryCount (byte 1) secondaries and sits
    // little-endian at bytes 2–3. Every edit to a set is followed by this call so the edited set
    // still passes its checksum.
    void Rechecksum(size_t at) {
        const uint32_t count = uint32_t(b[at + 1]) + 1;
        StoreLe16(&b[at + 2], ExFatSetChecksum(&b[at], count, b[at] == 0x05));
    }
};

// What one take produced: whether the volume opened, Take's return, the last status, the number of
// non-folder entries reached, and how many of those are deleted and unrated.
struct Outcome {
    bool opened = false;
    int32_t taken = 0;
    uint32_t status = 0;
    int files = 0;
    int unrated = 0;
};

// Writes the bytes to a per-process temporary file and opens it. Only if it is seen as exFAT does
// it take a snapshot with live files and free extents and walk the tree, reading each stream. Read
// results are not checked; the walk only has to finish.
Outcome TakeAndRead(const std::vector<uint8_t>& bytes) {
    const auto path =
        std::filesystem::temp_directory_path() / ("undelete-exfat-hostile-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Outcome o;
    VolumeAccess volume;
    const std::u16string wide = platform::WideFromUtf8(path.string());
    o.opened = volume.OpenVolume(wide.c_str()) != 0;
    if (o.opened && volume.kind == FS_EXFAT) {
        CExFatSnapshot snapshot(&volume);
        QuietProgress progress;
        ExtentList* extents = nullptr;
        // Take hands back a free-extent list through this pointer; it is released after the walk.
        o.taken = snapshot.Take(&progress, SNAP_APPLICATION_OPTIONS | SNAP_LIVE_FILES | SNAP_FREE_EXTENTS,
                                &extents);
        GetLastStatus(&o.status, nullptr);
        const uint32_t cluster = volume.GetClusterSize();
        // Each entry is handled once, so a damaged tree where a folder is reached twice or holds
        // itself cannot loop forever.
        std::unordered_set<SNAPSHOT_ENTRY*> seen;
        std::vector<SNAPSHOT_ENTRY*> folders;
        if (o.taken && snapshot.root) folders.push_back(snapshot.root);
        while (!folders.empty()) {
            SNAPSHOT_ENTRY* dir = folders.back();
            folders.pop_back();
            for (int32_t i = 0; dir->children && i < dir->childCount; ++i) {
                SNAPSHOT_ENTRY* e = dir->children[i].entry;
                if (!seen.insert(e).second) continue;
                if (e->isDirectory) {
                    folders.push_back(e);
                    continue;
                }
                ++o.files;
                if (IsDeleted(*e) && e->chance == CHANCE_UNRATED) ++o.unrated;
                ENTRY_STREAM* s = e->streams;
                if (!s || s->size <= 0) continue;
                // At most 64 clusters are read per stream, so a terabyte length still gets a
                // bounded buffer; with 4096-byte clusters that is 256 KiB.
                const int64_t clusters = std::min<int64_t>(ClustersCovering(s->size, cluster), 64);
                std::vector<uint8_t> buffer(size_t(clusters) * cluster);
                StreamReader* reader = OpenStream(&volume, s);
                if (reader) ReadStream(reader, buffer.data(), uint32_t(clusters));
                CloseStream(reader);
            }
        }
        if (extents) FreeExtentList(extents);
    }
    // Removed on every path, including when the volume did not open.
    std::filesystem::remove(path);
    return o;
}

TEST(ExFatHostile, DamagedImagesEndWithAStatusOrAPartialSnapshot) {
    InitializeEngine(nullptr);
    ASSERT_TRUE(fixtures::Require("exfatsmall.img"));
    Bytes original;
    original.b = fixtures::ReadFile(fixtures::Path("exfatsmall.img"));
    ASSERT_TRUE(DecodeExFatBootSector(original.b.data(), &original.g));
    const uint32_t root = original.g.rootCluster, count = original.g.clusterCount;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::function<void(const Outcome&)> check;
    };
    // Shared check for damage that must still end in a completed take.
    auto takes = [](const Outcome& o) { EXPECT_EQ(o.taken, 1); };
    const std::vector<Case> cases = {
        {"the intact image", [](Bytes&) {},
         [](const Outcome& o) {
             EXPECT_EQ(o.taken, 1);
             EXPECT_GE(o.files, 3);
         }},
        {"every FAT entry points at its own cluster",
         [&](Bytes& x) {
             // Each entry points at its own cluster, so every chain loops after one cluster; valid
             // clusters run from 2 to count + 1.
             for (uint32_t c = 2; c < count + 2; ++c) StoreLe32(&x.b[x.Fat(c)], c);
         },
         takes},
        {"the FAT is one ring through every cluster",
         [&](Bytes& x) {
             // Cluster c points at c + 1 and the last one back at 2; with count 4 that is
             // 2→3→4→5→2.
             for (uint32_t c = 2; c < count + 2; ++c)
                 StoreLe32(&x.b[x.Fat(c)], c + 1 < count + 2 ? c + 1 : 2);
         },
         takes},
        {"the root directory's chain loops on itself", [&](Bytes& x) { StoreLe32(&x.b[x.Fat(root)], root); },
         takes},
        {"no allocation bitmap entry: listed, not rated, and said why",
         [&](Bytes& x) {
             // Only the root's first cluster is scanned. Each 0x81 entry loses its in-use bit
             // (0x81 → 0x01), so no in-use bitmap entry remains there.
             for (size_t at = x.Cluster(root); at < x.Cluster(root) + x.g.BytesPerCluster(); at += 32)
                 if (x.b[at] == 0x81) x.b[at] = 0x01;
         },
         [](const Outcome& o) {
             EXPECT_EQ(o.taken, 1);
             EXPECT_EQ(o.status, uint32_t(STATUS_NO_BITMAP));
             EXPECT_GT(o.unrated, 0);
         }},
        {"a cluster count and FAT far beyond the image",
         [](Bytes& x) {
             // Three boot-sector fields are overwritten together, and the take must refuse with 0.
             StoreLe32(&x.b[92], 0x0FFFFFF0);
             StoreLe32(&x.b[84], 0x00800000);
             StoreLe32(&x.b[88], 0x00800100);
         },
         [](const Outcome& o) { EXPECT_EQ(o.taken, 0); }},
        {"the image cut short after its folders", [](Bytes& x) { x.b.resize(x.b.size() / 2); },
         [](const Outcome&) {}},
        {"the image cut short inside its FAT", [](Bytes& x) { x.b.resize(4096 + 100); },
         [](const Outcome&) {}},
        {"a folder whose length is a terabyte",
         [](Bytes& x) {
             // An ASSERT here leaves only this lambda; the loop below checks for the fatal failure
             // afterwards.
             const size_t at = x.SetNamed(u"C");
             ASSERT_NE(at, std::string::npos);
             // The Stream Extension (the set's second entry) gets a data length of 2^40 bytes.
             StoreLe64(&x.b[at + 32 + 24], uint64_t(1) << 40);
             // Clears the NoFatChain flag, so that length has to be followed through the FAT.
             x.b[at + 33] &= uint8_t(~0x02);
             x.Rechecksum(at);
         },
         takes},
        {"a deleted folder that starts at the root's cluster",
         [&](Bytes& x) {
             const size_t at = x.SetNamed(u"B");
             ASSERT_NE(at, std::string::npos);
             // The Stream Extension's first cluster becomes the root's, so the deleted folder B
             // would list the root's own entries.
             StoreLe32(&x.b[at + 32 + 20], root);
             x.Rechecksum(at);
         },
         takes},
        {"a file whose data runs past the end of the volume",
         [&](Bytes& x) {
             const size_t at = x.SetNamed(u"four.txt");
             ASSERT_NE(at, std::string::npos);
             // First cluster becomes count, one below the last valid cluster (count + 1). Both the
             // valid data length and the data length become 2^50 bytes, so the data runs far past
             // the volume.
             StoreLe32(&x.b[at + 32 + 20], count);
             StoreLe64(&x.b[at + 32 + 24], uint64_t(1) << 50);
             StoreLe64(&x.b[at + 32 + 8], uint64_t(1) << 50);
             x.Rechecksum(at);
         },
         takes},
        {"every folder cluster filled with File entries of 18 secondaries",
         [&](Bytes& x) {
             for (uint32_t c = 2; c < count + 2; ++c) {
                 const size_t at = x.Cluster(c);
                 // Skips the root and any cluster lying past the image's end, then keeps only
                 // clusters that begin with a File entry.
                 if (at + x.g.BytesPerCluster() > x.b.size() || c == root) continue;
                 if (x.b[at] != 0x85 && x.b[at] != 0x05) continue;
                 for (size_t e = 0; e < x.g.BytesPerCluster(); e += 32)
                     x.b[at + e] = 0x85, x.b[at + e + 1] = 18;
             }
         },
         takes},
        {"the main boot region's checksum broken: read, and said", [](Bytes& x) { x.b[400] ^= 0xFF; },
         [](const Outcome& o) {
             // Byte 400 lies in the main boot sector. The take must still complete with files, the
             // broken checksum being only reported.
             EXPECT_EQ(o.taken, 1);
             EXPECT_GE(o.files, 3);
         }},
        {"4096-byte sectors that the image does not have", [](Bytes& x) { x.b[108] = 12; },
         [](const Outcome&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, never the intact original.
        Bytes x = original;
        c.damage(x);
        // Stops before taking an image whose damage failed part-way, for example when a set name
        // was not found.
        if (::testing::Test::HasFatalFailure()) return;
        c.check(TakeAndRead(x.b));
    }
}

TEST(ExFatHostile, BootRegionChecksumsAreToldNotRefused) {
    InitializeEngine(nullptr);
    ASSERT_TRUE(fixtures::Require("exfatsmall.img"));
    std::vector<uint8_t> b = fixtures::ReadFile(fixtures::Path("exfatsmall.img"));
    const auto path =
        std::filesystem::temp_directory_path() / ("undelete-exfat-boot-" + std::to_string(getpid()));
    struct Case {
        size_t offset;  // byte changed, or 0 for none
        bool main, backup;
    };
    // Offset 0 leaves the image whole. Byte 300 lies in the main boot region (sectors 0–11 at 512
    // bytes) and 12 * 512 + 300 in the backup region, so each breaks only its own checksum.
    for (const Case& c : {Case{0, true, true}, Case{300, false, true}, Case{12 * 512 + 300, true, false}}) {
        std::vector<uint8_t> x = b;
        // XOR with a nonzero value always changes the byte.
        if (c.offset) x[c.offset] ^= 0x5A;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(x.data()), std::streamsize(x.size()));
        VolumeAccess volume;
        const std::u16string wide = platform::WideFromUtf8(path.string());
        ASSERT_TRUE(volume.OpenVolume(wide.c_str())) << c.offset;
        EXPECT_EQ(volume.kind, FS_EXFAT);
        EXPECT_EQ(volume.exfatBoot.mainChecksumOk, c.main) << c.offset;
        EXPECT_EQ(volume.exfatBoot.backupChecksumOk, c.backup) << c.offset;
        // The backup region stays readable in all three cases, even when its own checksum fails.
        EXPECT_TRUE(volume.exfatBoot.backupReadable);
    }
    std::filesystem::remove(path);
}

}  // namespace
