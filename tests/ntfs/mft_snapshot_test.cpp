// Whole snapshots of NTFS images made by mkntfs and ntfs-3g: the deleted files found match
// sleuthkit's listing, files rated "Excellent" read back byte for byte, reused clusters
// give the four chances, and damaged images, cancellation and read failures end as they
// should.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "tests/ntfs/ntfs_test_support.h"
#include "tests/support/fixtures.h"

using namespace ntfs_test;
namespace fs = std::filesystem;

namespace {

// Paths beginning with this text are left out of both the sleuthkit comparison and the read-back
// comparison.
const std::string kMadeUp = "ERROR LOADING STRING";
// Each name is looked up as NAME.img, with the NAME.fls listing and the NAME.files originals used
// by the tests below.
const char* const kImages[] = {"ntfs",       "ntfs_kinds", "ntfs_frag",
                               "ntfs_reuse", "ntfs_lznt1", "ntfs_lznt1_512"};

// Keeps a volume, its snapshot and the progress sink together. The snapshot exists only once Open
// succeeds, is deleted with the holder, and may be taken again.
struct Opened {
    VolumeAccess volume;
    CMFTSnapshot* snap = nullptr;
    RecordingProgress sink;
    ~Opened() { delete snap; }
    int32_t Open(const fs::path& image) {
        InitMessageRing();
        if (!volume.OpenVolume(platform::WideFromUtf8(image.string()).c_str())) return 0;
        snap = new CMFTSnapshot(&volume);
        return 1;
    }
    // Forwards the options and the optional out pointer for free extents to CMFTSnapshot::Take.
    int32_t Take(uint32_t options = SNAP_APPLICATION_OPTIONS, ExtentList** extents = nullptr) {
        return snap->Take(&sink, options, extents);
    }
};

// A deleted file found in the tree: its path (outside the deleted-files folder) and entry.
struct Found {
    // Keyed by the same slash-separated paths that the fixture listings use.
    std::map<std::string, SNAPSHOT_ENTRY*> files;  // deleted, non-directory
    // Every entry reached, including directories and live files.
    std::map<std::string, SNAPSHOT_ENTRY*> all;
};

Found Walk(SNAPSHOT_ENTRY* root) {
    Found out;
    std::set<const SNAPSHOT_ENTRY*> seen;
    // The deleted-files folder repeats what is listed elsewhere; leave it out.
    for (int32_t i = 0; i < root->childCount; ++i)
        if (root->children[i].entry->attributes == 0x80u && root->children[i].entry->isDirectory)
            seen.insert(root->children[i].entry);
    // Every path reached goes into all; only deleted non-directories also go into files.
    WalkTree(root, "", seen, [&](const std::string& p, SNAPSHOT_ENTRY* e) {
        out.all[p] = e;
        if (!e->isDirectory && IsDeleted(*e)) out.files[p] = e;
    });
    return out;
}

// Deleted files as sleuthkit lists them, without its orphan folder, named streams,
// directories and names whose record has since been reused. Records it could only
// place in its orphan folder go to `orphans`.
std::set<std::string> FlsDeletedFiles(const std::string& name, std::set<int32_t>* orphans) {
    std::set<std::string> out;
    for (const std::string& line : fixtures::Manifest(name + ".fls")) {
        // Each listing line is a type column, a tab and the path. Lines without a tab are skipped.
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string head = line.substr(0, tab), path = line.substr(tab + 1);
        // A "(realloc)" mark means the record was reused. A third character of 'd' in the type
        // column marks a directory, and heads shorter than three characters cannot be checked.
        if (head.find("(realloc)") != std::string::npos || head.size() < 3 || head[2] == 'd') continue;
        // The prefix is 24 characters long, so substr(24) starts at the orphan's record number.
        if (path.rfind("$OrphanFiles/OrphanFile-", 0) == 0) {
            orphans->insert(std::stoi(path.substr(24)));
            continue;
        }
        // A colon marks a named stream.
        if (path.find(':') != std::string::npos) continue;
        // Empty files are dropped by the application's options.
        std::error_code ec;
        // Only a known size of 0 drops the path. If the original is missing, ec is set and the
        // path stays expected.
        if (fs::file_size(fixtures::Path(name + ".files") / path, ec) == 0 && !ec) continue;
        out.insert(path);
    }
    return out;
}

std::vector<uint8_t> ReadWhole(VolumeAccess& volume, ENTRY_STREAM* stream) {
    std::vector<uint8_t> out;
    StreamReader* reader = OpenStream(&volume, stream);
    if (!reader) return out;
    const uint32_t cluster = volume.GetClusterSize();
    // chunk is the largest whole number of clusters within 256 KiB, e.g. 262144 for 4096-byte
    // clusters. The buffer gets one cluster more, and for resident data at least the stream's
    // size.
    const uint32_t chunk = (262144 / cluster) * cluster;
    std::vector<uint8_t> buffer(std::max<int64_t>(chunk, stream->residentData ? stream->size : 0) + cluster);
    // Example: a size of 10000 with 4096-byte clusters gives three clusters. One ReadStream of k =
    // 3 follows, and b = min(12288, 10000) = 10000 bytes are kept, so the tail past the size is
    // dropped.
    int64_t bytesLeft = stream->size, clustersLeft = (stream->size + cluster - 1) / cluster;
    while (bytesLeft > 0) {
        int64_t k = std::min<int64_t>(clustersLeft, chunk / cluster);
        int64_t b = std::min<int64_t>(k * cluster, bytesLeft);
        // A failed read ends the loop. What was read so far is returned, and the comparison then
        // fails.
        if (!ReadStream(reader, buffer.data(), uint32_t(k))) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + b);
        bytesLeft -= b;
        clustersLeft -= k;
    }
    CloseStream(reader);
    return out;
}

TEST(MftSnapshotImages, DeletedFilesMatchSleuthkit) {
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        // A missing image fails the test rather than skipping it.
        ASSERT_TRUE(fixtures::Exists(std::string(name) + ".img"));
        Opened o;
        ASSERT_EQ(o.Open(fixtures::Path(std::string(name) + ".img")), 1);
        ASSERT_EQ(o.Take(), 1);
        Found found = Walk(o.snap->root);
        std::set<int32_t> orphans;
        std::set<std::string> expected = FlsDeletedFiles(name, &orphans);
        // Maps each entry back to its record number so that orphan record numbers can be matched.
        std::map<const SNAPSHOT_ENTRY*, int32_t> slots;
        for (int32_t i = 0; i < o.snap->recordCount; ++i)
            if (o.snap->records[i]) slots[o.snap->records[i]] = i;
        for (const auto& path : expected) EXPECT_TRUE(found.files.count(path)) << "missing " << path;
        for (const auto& [path, entry] : found.files) {
            if (path.rfind(kMadeUp, 0) == 0 || expected.count(path)) continue;
            // Sleuthkit does not follow the attribute list of a deleted record to the
            // extension record holding its name, and shows such a file as an orphan.
            if (orphans.count(slots[entry])) continue;
            // A file with several names is listed under each; sleuthkit shows one of them.
            bool otherNameListed = false;
            for (const auto& [p, e] : found.files) otherNameListed |= e == entry && expected.count(p);
            EXPECT_TRUE(otherNameListed) << "unexpected " << path;
        }
        // A full take reports MSG_NTFS_START first and MSG_NTFS_TREE last, and its progress ends
        // at 1000.
        EXPECT_EQ(o.sink.reports.front(), uint32_t(MSG_NTFS_START));
        EXPECT_EQ(o.sink.reports.back(), uint32_t(MSG_NTFS_TREE));
        EXPECT_EQ(o.sink.progress.back(), 1000u);
    }
}

TEST(MftSnapshotImages, ExcellentFilesReadBackExactly) {
    int compared = 0;
    std::set<std::string> kinds;
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        Opened o;
        ASSERT_EQ(o.Open(fixtures::Path(std::string(name) + ".img")), 1);
        ASSERT_EQ(o.Take(), 1);
        for (const auto& [path, entry] : Walk(o.snap->root).files) {
            // Only Excellent deleted entries are compared. For a named stream the original is read
            // from PATH:NAME in the originals folder.
            if (entry->chance != CHANCE_EXCELLENT || path.rfind(kMadeUp, 0) == 0) continue;
            for (ENTRY_STREAM* s = entry->streams; s; s = s->next) {
                std::string file = path + (s->name ? ":" + Utf8(s->name) : "");
                SCOPED_TRACE(file);
                fs::path original = fixtures::Path(std::string(name) + ".files") / file;
                ASSERT_TRUE(fs::exists(original));
                EXPECT_TRUE(ReadWhole(o.volume, s) == fixtures::ReadFile(original));
                ++compared;
                // Each kind of stream met is noted. All four kinds must appear across the images,
                // so each read path is exercised.
                if (s->residentData) kinds.insert("resident");
                if (s->name) kinds.insert("named");
                if (s->extents && (s->extents->flags & EXTENT_COMPRESSED)) kinds.insert("compressed");
                if (s->extents && (s->extents->flags & EXTENT_SPARSE)) kinds.insert("sparse");
            }
        }
    }
    EXPECT_GT(compared, 10);
    EXPECT_EQ(kinds, (std::set<std::string>{"compressed", "named", "resident", "sparse"}));
}

// Expected ratings written by the fixture script, by path.
TEST(MftSnapshotImages, RatingsOfReusedAndSpecialFiles) {
    for (const char* name : {"ntfs_kinds", "ntfs_reuse"}) {
        SCOPED_TRACE(name);
        Opened o;
        ASSERT_EQ(o.Open(fixtures::Path(std::string(name) + ".img")), 1);
        ASSERT_EQ(o.Take(), 1);
        Found found = Walk(o.snap->root);
        ASSERT_TRUE(fixtures::Require(std::string(name) + ".chance"));
        std::ifstream in(fixtures::Path(std::string(name) + ".chance"));
        int expected;
        std::string path;
        std::set<int> seen;
        // Each line is a number, whitespace and a path. std::ws eats the separator, so getline
        // keeps any spaces inside the path.
        while (in >> expected >> std::ws && std::getline(in, path)) {
            ASSERT_TRUE(found.files.count(path)) << path;
            EXPECT_EQ(found.files[path]->chance, expected) << path;
            seen.insert(expected);
        }
        // Without this check an empty or unreadable manifest would pass unnoticed.
        EXPECT_FALSE(seen.empty()) << "empty manifest " << name << ".chance";
        if (std::string(name) == "ntfs_reuse") {
            // The reuse image must produce each of the four ratings 1 to 4.
            EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
        }
    }
}

TEST(MftSnapshotImages, SpecialFilesHaveTheirStreams) {
    Opened o;
    ASSERT_EQ(o.Open(fixtures::Path("ntfs_kinds.img")), 1);
    ASSERT_EQ(o.Take(), 1);
    Found found = Walk(o.snap->root);
    ASSERT_TRUE(found.files.count("streams.bin"));
    std::vector<std::string> names;
    // A null name reads as an empty string, so the unnamed main stream comes first, followed by
    // the named ones in list order.
    for (ENTRY_STREAM* s = found.files["streams.bin"]->streams; s; s = s->next)
        names.push_back(Utf8(s->name));
    EXPECT_EQ(names, (std::vector<std::string>{"", "alt", "note"}));
    ASSERT_TRUE(found.files.count("Packed/text.txt"));
    SNAPSHOT_ENTRY* packed = found.files["Packed/text.txt"];
    EXPECT_TRUE(packed->attributes & FILE_ATTR_COMPRESSED);
    EXPECT_EQ(packed->streams->extents->flags & EXTENT_COMPRESSED, uint32_t(EXTENT_COMPRESSED));
    EXPECT_EQ(packed->streams->extents->compressionUnit, 4u);
    // ntfs-3g takes a name out of the record when one of two links goes.
    EXPECT_TRUE(found.files.count("Links/b/other.bin"));
    EXPECT_FALSE(found.files.count("Links/a/shared.bin"));
    EXPECT_TRUE(found.all.count("Gone/Inner"));
    EXPECT_TRUE(IsDeleted(*found.all["Gone"]));
    // The deleted folder is listed with its child but carries chance 0 itself.
    EXPECT_EQ(found.all["Gone"]->chance, 0);
    // With live files: one entry listed in both folders of its hard links.
    ASSERT_EQ(o.Take(SNAP_LIVE_FILES | SNAP_PRUNE_DIRS), 1);
    Found live = Walk(o.snap->root);
    ASSERT_TRUE(live.all.count("Links/live/kept.bin"));
    // Both hard-link paths lead to the same entry pointer.
    EXPECT_EQ(live.all["Links/live/kept.bin"], live.all["Links/live2/kept link.bin"]);
    EXPECT_EQ(live.all["Links/live/kept.bin"]->chance, 1);

    // A live file whose name and run list come from extension records reads back whole.
    Opened frag;
    ASSERT_EQ(frag.Open(fixtures::Path("ntfs_frag.img")), 1);
    ASSERT_EQ(frag.Take(SNAP_LIVE_FILES | SNAP_PRUNE_DIRS), 1);
    Found fragFound = Walk(frag.snap->root);
    // Each line names a live file whose name and run list sit in extension records.
    std::ifstream in(fixtures::Path("ntfs_frag.extended"));
    std::string path;
    int checked = 0;
    while (std::getline(in, path)) {
        SCOPED_TRACE(path);
        SNAPSHOT_ENTRY* e = fragFound.all[path];
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->streams, nullptr);
        EXPECT_TRUE(ReadWhole(frag.volume, e->streams) ==
                    fixtures::ReadFile(fixtures::Path("ntfs_frag.files") / path));
        ++checked;
    }
    // Without this check an empty list would pass without comparing anything.
    EXPECT_GT(checked, 0);
}

TEST(MftSnapshotImages, FreeExtentsAndRetake) {
    Opened o;
    ASSERT_EQ(o.Open(fixtures::Path("ntfs_reuse.img")), 1);
    // Set to a non-null value first so the test can tell that Take wrote the pointer.
    ExtentList* extents = reinterpret_cast<ExtentList*>(1);
    ASSERT_EQ(o.Take(SNAP_APPLICATION_OPTIONS | SNAP_FREE_EXTENTS, &extents), 1);
    // With SNAP_FREE_EXTENTS the out pointer is set to the list returned by ProcessExtentList.
    ASSERT_EQ(extents, ProcessExtentList());
    ASSERT_GT(extents->count, 0u);
    uint64_t total = 0;
    for (uint32_t i = 0; i < extents->count; ++i) {
        if (i) {
            // Each start is strictly greater than the previous start plus its length, so the
            // extents are sorted and neither overlap nor touch.
            EXPECT_GT(extents->starts[i], extents->starts[i - 1] + extents->lengths[i - 1]);
        }
        total += extents->lengths[i];
    }
    // The total length is compared with the volume's total sectors: free space must be less than
    // the whole volume.
    EXPECT_LT(total, o.volume.Ntfs().totalSectors);
    FreeExtentList(extents);
    // After FreeExtentList the pointer still reaches the list, which now has a count of 0.
    EXPECT_EQ(extents->count, 0u);
    // Without the option the out pointer is cleared and left alone.
    SNAPSHOT_ENTRY* firstRoot = o.snap->root;
    ASSERT_EQ(o.Take(SNAP_APPLICATION_OPTIONS, &extents), 1);
    EXPECT_EQ(extents, nullptr);
    EXPECT_NE(o.snap->root, nullptr);
    (void)firstRoot;
    // Live files are kept when asked.
    ASSERT_EQ(o.Take(SNAP_LIVE_FILES), 1);
    // cover.bin appears only when live files are kept.
    EXPECT_TRUE(Walk(o.snap->root).all.count("cover.bin"));
}

class DamagedImage : public ::testing::Test {
protected:
    // The path of the copy being damaged. TearDown removes it, and a later MakeCopy of the same
    // image overwrites it.
    fs::path copy;
    void SetUp() override { InitMessageRing(); }
    void TearDown() override {
        if (!copy.empty()) fs::remove(copy);
    }
    void MakeCopy(const std::string& name) {
        copy =
            fs::temp_directory_path() / ("ntfs-damaged-" + std::to_string(::getpid()) + "-" + name + ".img");
        fs::copy_file(fixtures::Path(name + ".img"), copy, fs::copy_options::overwrite_existing);
    }
    // The image offset of MFT record r, from the manifest of MFT clusters.
    uint64_t RecordOffset(const std::string& name, uint32_t r) {
        std::ifstream in(fixtures::Path(name + ".mft"));
        std::string key;
        // The manifest holds key-value pairs. record_size sets the record size (1024 if absent);
        // any other key adds the image offset of the next MFT cluster.
        uint64_t value, recordSize = 1024;
        std::vector<uint64_t> clusters;
        while (in >> key >> value) {
            if (key == "record_size")
                recordSize = value;
            else
                clusters.push_back(value);
        }
        uint64_t byte = r * recordSize;
        // Clusters are taken as 4096 bytes. Record 5 of 1024 bytes starts at byte 5120, which is
        // cluster index 1 plus 1024.
        return clusters.at(byte / 4096) + byte % 4096;
    }
    void Overwrite(uint64_t offset, const std::vector<uint8_t>& bytes) {
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both input and output lets the write change bytes in place without
        // truncating the file.
        f.seekp(std::streamoff(offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Opens the damaged copy, sets the answer the sink gives to questions, and clears the status
    // so LastStatus reflects only this take.
    int32_t Take(Opened& o, uint32_t answer = 0) {
        EXPECT_EQ(o.Open(copy), 1);
        o.sink.answer = answer;
        SetStatus(0);
        return o.Take();
    }
};

TEST_F(DamagedImage, RecordZeroWithABadFixup) {
    MakeCopy("ntfs_kinds");
    // Bytes 510 and 511 end the first sector of record 0, where its fix-up check value lies.
    // Changing them makes the fix-ups fail.
    Overwrite(RecordOffset("ntfs_kinds", 0) + 510, {0x55, 0xAA});
    Opened o;
    EXPECT_EQ(Take(o), 0);
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_MFT_RECORD0));
    EXPECT_EQ(o.snap->root, nullptr);
}

TEST_F(DamagedImage, RandomBytesOverTheTable) {
    MakeCopy("ntfs_frag");
    std::vector<uint8_t> noise(64 * 1024);
    uint32_t x = 12345;
    // A linear congruential generator with a fixed seed gives the same noise on every run.
    for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    // 64 KiB starting at record 0 covers the system records too, so the take fails on record 0.
    Overwrite(RecordOffset("ntfs_frag", 0), noise);
    Opened o;
    EXPECT_EQ(Take(o), 0);
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_MFT_RECORD0));
    // Noise over the records after the system files is ignored record by record.
    MakeCopy("ntfs_frag");
    // Only 8 KiB of noise, starting at record 24.
    Overwrite(RecordOffset("ntfs_frag", 24), std::vector<uint8_t>(noise.begin(), noise.begin() + 8 * 1024));
    Opened later;
    EXPECT_EQ(Take(later), 1);
}

TEST_F(DamagedImage, TruncatedImage) {
    MakeCopy("ntfs");
    fs::resize_file(copy, 8192);  // the table is gone
    Opened o;
    EXPECT_EQ(Take(o), 0);
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_MFT_READ));
    // A failure this early asks no question.
    EXPECT_TRUE(o.sink.questions.empty());
}

TEST_F(DamagedImage, CutShortTableIsReadAsFarAsTheImageGoes) {
    MakeCopy("ntfs_frag");
    // The copy ends 512 bytes into record 200 while the boot sector still gives the full size. The
    // take reads the records present without asking.
    fs::resize_file(copy, RecordOffset("ntfs_frag", 200) + 512);
    Opened o;
    ASSERT_EQ(Take(o), 1);
    EXPECT_TRUE(o.sink.questions.empty());
    EXPECT_FALSE(Walk(o.snap->root).files.empty());
}

TEST_F(DamagedImage, ReadFailureAfterManyRecordsAsksWhetherToGoOn) {
    for (uint32_t answer : {0u, 1u}) {
        MakeCopy("ntfs_frag");
        // The image ends inside the table, and the boot sector says the volume ends there
        // too: a read failure, not a cut-short copy.
        const uint64_t end = RecordOffset("ntfs_frag", 200);
        fs::resize_file(copy, end);
        std::vector<uint8_t> sectors(8);
        // Writes end / 512 - 1 as a little-endian 64-bit sector count at boot-sector offset 40; an
        // end of 204800 gives 399.
        for (int i = 0; i < 8; ++i) sectors[size_t(i)] = uint8_t((end / 512 - 1) >> (8 * i));
        Overwrite(40, sectors);
        Opened o;
        int32_t result = Take(o, answer);
        // Exactly one question, the partial-table one, is asked for either answer.
        ASSERT_EQ(o.sink.questions, std::vector<uint32_t>{MSG_MFT_PARTIAL_QUESTION});
        // Answer 1 keeps the records read so far. Answer 0 fails the take, sets STATUS_MFT_READ
        // and clears both root and recordCount.
        if (answer) {
            EXPECT_EQ(result, 1);
            ASSERT_NE(o.snap->root, nullptr);
            EXPECT_FALSE(Walk(o.snap->root).files.empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(LastStatus(), uint32_t(STATUS_MFT_READ));
            EXPECT_EQ(o.snap->root, nullptr);
            EXPECT_EQ(o.snap->recordCount, 0);
        }
    }
    // A failure among the first records fails at once.
    MakeCopy("ntfs_frag");
    fs::resize_file(copy, RecordOffset("ntfs_frag", 20));
    Opened early;
    // Even with answer 1, no question is asked when the table ends at record 20.
    EXPECT_EQ(Take(early, 1), 0);
    EXPECT_TRUE(early.sink.questions.empty());
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_MFT_READ));
}

TEST(MftSnapshotEntry, CancellationClearsTheSnapshot) {
    InitMessageRing();
    VolumeAccess volume;
    ASSERT_EQ(volume.OpenVolume(platform::WideFromUtf8(fixtures::Path("ntfs_frag.img").string()).c_str()), 1);
    CSnapshot* snap = CreateSnapshot(&volume);
    ASSERT_NE(snap, nullptr);
    // Set to a non-null value first so the test can tell that TakeSnapshot cleared it.
    SNAPSHOT_ENTRY* root = reinterpret_cast<SNAPSHOT_ENTRY*>(1);
    EXPECT_EQ(
        TakeSnapshot(
            snap, SNAP_APPLICATION_OPTIONS, &root,
            [](uint32_t kind, const WCHAR*, uint32_t, uint32_t) { return kind == PROGRESS_POLL ? 1u : 0u; },
            0, nullptr),
        0);
    EXPECT_EQ(root, nullptr);
    // Cancellation leaves no record table behind.
    EXPECT_EQ(static_cast<CMFTSnapshot*>(snap)->recordCount, 0);
    // The same snapshot takes again afterwards.
    EXPECT_EQ(TakeSnapshot(snap, SNAP_APPLICATION_OPTIONS, &root, nullptr, 0, nullptr), 1);
    EXPECT_NE(root, nullptr);
    DeleteSnapshot(snap);
}

TEST(MftSnapshotEntry, VolumeChecksLeaveTheSnapshotAlone) {
    InitMessageRing();
    VolumeAccess volume;
    ASSERT_EQ(volume.OpenVolume(platform::WideFromUtf8(fixtures::Path("ntfs.img").string()).c_str()), 1);
    CMFTSnapshot snap(&volume);
    RecordingProgress sink;
    ASSERT_EQ(snap.Take(&sink, SNAP_APPLICATION_OPTIONS, nullptr), 1);
    SNAPSHOT_ENTRY* root = snap.root;
    // Marking the volume FAT makes Take refuse with STATUS_NOT_NTFS, and the earlier tree stays as
    // root.
    volume.kind = FS_FAT;
    EXPECT_EQ(snap.Take(&sink, SNAP_APPLICATION_OPTIONS, nullptr), 0);
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_NOT_NTFS));
    EXPECT_EQ(snap.root, root);
    volume.kind = FS_NTFS;
    // A closed volume is refused with STATUS_NOT_OPEN, again without touching root.
    volume.CloseVolume();
    EXPECT_EQ(snap.Take(&sink, SNAP_APPLICATION_OPTIONS, nullptr), 0);
    EXPECT_EQ(LastStatus(), uint32_t(STATUS_NOT_OPEN));
    EXPECT_EQ(snap.root, root);
}

}  // namespace
