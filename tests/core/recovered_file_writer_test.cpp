// The recovered file writer and the whole-file reader on hand-built entries whose streams
// point at clusters of a real FAT16 image (and at resident bytes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/recovered_file_writer.h"
#include "core/result_paths.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "snapshot_tree.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
// Only the address of kModule is used, passed to InitializeEngine.
const char kModule = 0;

using fixtures::Slurp;

// Copies the bytes into a stream held in memory. At least one byte is allocated so that an empty
// string still gets a buffer, while size keeps the true length.
ENTRY_STREAM* ResidentStream(const char16_t* name, const std::string& bytes) {
    ENTRY_STREAM* s = NewEntryStream(name);
    s->residentData = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    std::memcpy(s->residentData, bytes.data(), bytes.size());
    s->size = int64_t(bytes.size());
    return s;
}

class WriterTest : public ::testing::Test {
protected:
    // 300 clusters of 2048 bytes are 614400 bytes, which spans three chunks of 262144 bytes.
    static constexpr uint32_t kClusters = 300;  // more than one 256 KiB chunk of 2 KiB clusters

    void SetUp() override {
        InitializeEngine(&kModule);
        api = GetEngineApi();
        ASSERT_TRUE(api);
        volume = api->CreateVolume();
        std::u16string path = platform::WideFromUtf8(fixtures::Path("fat16.img").string());
        ASSERT_TRUE(api->OpenVolume(volume, path.c_str()));
        // Every expected length in these tests counts in 2048-byte clusters.
        ASSERT_EQ(api->GetClusterSize(volume), 2048u);
        onDisk.resize(size_t(kClusters) * 2048);
        ASSERT_TRUE(api->ReadClusters(volume, onDisk.data(), 2, kClusters));
        // The folder is named by process id so that separate runs don't share it. It is cleared
        // first in case an earlier run left files behind.
        dir = fs::temp_directory_path() / ("undelete-writer-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (api && volume) {
            api->CloseVolume(volume);
            api->DeleteVolume(volume);
        }
        ::umount2((dir / "small").c_str(), MNT_DETACH);  // the tmpfs of a failed check
        // Removal comes after the unmount so it never descends into a tmpfs that is still mounted.
        fs::remove_all(dir);
    }

    // A file whose unnamed stream is clusters 2.. of the image (size = all but 5 bytes of
    // them) and whose named stream "side" is resident.
    SNAPSHOT_ENTRY* Entry(testtree::Tree& t) {
        // The size is five bytes short of the 300 clusters, so only part of the last cluster is
        // file data and Expected drops its final 5 bytes.
        SNAPSHOT_ENTRY* e = t.File(u"x.bin", 1, int64_t(kClusters) * 2048 - 5);
        const uint8_t runs[] = {0x12, uint8_t(kClusters & 0xFF), uint8_t(kClusters >> 8), 0x02, 0x00};
        e->streams->extents = NewStreamExtent(0, kClusters - 1, 0, runs, sizeof runs, 0);
        // This stream is written beside the file under the name "x.bin:side".
        e->streams->next = ResidentStream(u"side", "side data");
        return e;
    }
    std::string Expected() const { return std::string(onDisk.begin(), onDisk.end() - 5); }

    const UndeleteApi* api = nullptr;
    VolumeAccess* volume = nullptr;
    std::vector<char> onDisk;
    fs::path dir;
};

TEST_F(WriterTest, WritesEveryStreamByteForByte) {
    testtree::Tree t;
    auto r = app::WriteRecoveredFile(api, volume, Entry(t), (dir / "x.bin").string());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Slurp(dir / "x.bin"), Expected());
    EXPECT_EQ(Slurp(dir / "x.bin:side"), "side data");
    // The count covers both streams: 614395 bytes of the unnamed one plus the 9 bytes of "side
    // data".
    EXPECT_EQ(r.bytes, Expected().size() + 9);
    EXPECT_EQ(r.files.size(), 2u);
}

TEST_F(WriterTest, KeepExistingTakesTheNextNumberedName) {
    testtree::Tree t;
    // x.bin already exists with other content, which must survive.
    std::ofstream(dir / "x.bin") << "mine";
    app::WriteOptions options;
    options.keepExisting = true;
    auto r = app::WriteRecoveredFile(api, volume, Entry(t), (dir / "x.bin").string(), options);
    ASSERT_TRUE(r.ok) << r.error;
    // The number goes before the extension, and the stream file takes the same numbered stem.
    EXPECT_EQ(r.path, (dir / "x (1).bin").string());
    EXPECT_EQ(Slurp(dir / "x.bin"), "mine");
    EXPECT_EQ(Slurp(dir / "x (1).bin"), Expected());
    EXPECT_EQ(Slurp(dir / "x (1).bin:side"), "side data");
    // A taken stream file moves the whole file to the next number as well.
    std::ofstream(dir / "x (2).bin:side") << "taken";
    r = app::WriteRecoveredFile(api, volume, Entry(t), (dir / "x.bin").string(), options);
    // x (2).bin itself does not exist, yet its taken stream name rules out 2 as well, so the file
    // and its stream land at 3.
    EXPECT_EQ(r.path, (dir / "x (3).bin").string());
}

TEST_F(WriterTest, StopLeavesNoPartlyWrittenFile) {
    testtree::Tree t;
    int polls = 0;
    app::WriteOptions options;
    options.keepExisting = true;
    options.removePartial = true;
    // stopRequested returns true only on its second call, so the write has begun before it is told
    // to stop.
    options.stopRequested = [&polls] { return ++polls == 2; };
    auto r = app::WriteRecoveredFile(api, volume, Entry(t), (dir / "x.bin").string(), options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.partialRemoved);
    // With removePartial the begun file is deleted, and the folder is as empty as SetUp left it.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(WriterTest, FailuresNameThePathAndTheReason) {
    testtree::Tree t;
    // The parent folder does not exist. The error gives the full path and the system's text for
    // the failure.
    auto r = app::WriteRecoveredFile(api, volume, Entry(t), (dir / "missing" / "x.bin").string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "cannot create " + (dir / "missing" / "x.bin").string() + ": No such file or directory");

    // A stream size of -7 is reported as damaged, and with removePartial nothing stays under
    // bad.bin.
    SNAPSHOT_ENTRY* damaged = t.File(u"bad.bin", 1, -7);
    app::WriteOptions options;
    options.removePartial = true;
    r = app::WriteRecoveredFile(api, volume, damaged, (dir / "bad.bin").string(), options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(dir / "bad.bin"));
}

TEST_F(WriterTest, EncryptedFileIsWrittenInItsRawFormAsBak) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = t.File(u"secret.doc", 1, 0);
    e->attributes |= FILE_ATTR_ENCRYPTED;
    FreeEntryStream(e->streams);
    // The file holds a 40-byte "$EFS" stream and its unnamed stream, both as resident bytes.
    e->streams = ResidentStream(u"$EFS", std::string(40, 'E'));
    e->streams->next = ResidentStream(nullptr, "ciphertext");
    auto r = app::WriteRecoveredFile(api, volume, e, (dir / "secret.doc").string());
    ASSERT_TRUE(r.ok) << r.error;
    // The raw form is written under the name plus ".bak", and no file is made under the plain
    // name.
    EXPECT_EQ(r.path, (dir / "secret.doc.bak").string());
    EXPECT_FALSE(fs::exists(dir / "secret.doc"));
    std::string raw = Slurp(dir / "secret.doc.bak");
    ASSERT_GE(raw.size(), 20u);
    EXPECT_EQ(raw.substr(0, 12), std::string("\x00\x01\x00\x00R\0O\0B\0S\0", 12));  // the raw form's header
    // The ciphertext appears unchanged somewhere after the header.
    EXPECT_NE(raw.find("ciphertext"), std::string::npos);
}

TEST_F(WriterTest, ReadWholeFilePlacesStreamsInOrderAndNeverPastTheBuffer) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = Entry(t);
    std::string want = Expected() + "side data";
    std::vector<char> buffer(want.size());
    size_t placed = 0;
    // The streams are placed back to back in list order: the unnamed stream's 614395 bytes, then
    // "side data".
    ASSERT_TRUE(app::ReadWholeFile(api, volume, e, buffer.data(), buffer.size(), &placed));
    EXPECT_EQ(placed, want.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), want);

    std::vector<char> small(1000);
    // A buffer that is too small is not a failure. placed stops at its 1000 bytes, which are the
    // first 1000 of the same sequence.
    ASSERT_TRUE(app::ReadWholeFile(api, volume, e, small.data(), small.size(), &placed));
    EXPECT_EQ(placed, small.size());
    EXPECT_EQ(std::string(small.begin(), small.end()), want.substr(0, 1000));
}

// A run list: a sparse run of `sparseClusters`, then `realClusters` from cluster 2 of
// the image (its first data cluster).
std::vector<uint8_t> SparseThenReal(uint64_t sparseClusters, uint16_t realClusters) {
    std::vector<uint8_t> runs{0x08};
    // The hole's cluster count is written as 8 bytes, lowest byte first.
    for (int i = 0; i < 8; ++i) runs.push_back(uint8_t(sparseClusters >> (8 * i)));
    runs.insert(runs.end(), {0x12, uint8_t(realClusters & 0xFF), uint8_t(realClusters >> 8), 0x02, 0x00});
    return runs;
}

TEST_F(WriterTest, SparseRunsBecomeHolesAndOnlyRealClustersNeedRoom) {
    testtree::Tree t;
    // 2^40 / 2048 = 536870912 clusters of hole.
    const uint64_t sparse = (uint64_t(1) << 40) / 2048;  // 1 TiB of holes
    // The size ends 100 bytes before the end of the tenth real cluster.
    SNAPSHOT_ENTRY* e = t.File(u"disk.vhd", 1, int64_t(sparse + 10) * 2048 - 100);
    std::vector<uint8_t> runs = SparseThenReal(sparse, 10);
    e->streams->extents = NewStreamExtent(0, int64_t(sparse + 9), 0, runs.data(), uint32_t(runs.size()), 0);
    // Only the 10 real clusters need room, counted as whole clusters: 20480 bytes, although the
    // file uses only 20380 of them.
    EXPECT_EQ(app::BytesToWrite(api, volume, e), 10u * 2048);  // whole clusters
    auto r = app::WriteRecoveredFile(api, volume, e, (dir / "disk.vhd").string());
    ASSERT_TRUE(r.ok) << r.error;
    struct stat st;
    ASSERT_EQ(::stat((dir / "disk.vhd").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), (sparse + 10) * 2048 - 100);
    // st_blocks counts 512-byte units. Fewer than 2048 of them shows the holes were kept as holes.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 1u << 20);  // holes, not a terabyte of zeros
    std::ifstream in(dir / "disk.vhd", std::ios::binary);
    std::string head(4096, 'x');
    in.read(head.data(), 4096);
    // The start of the hole reads back as zeros.
    EXPECT_EQ(head, std::string(4096, '\0'));
    in.seekg(std::streamoff(sparse * 2048));
    std::string tail(10 * 2048 - 100, 'x');
    in.read(tail.data(), std::streamsize(tail.size()));
    // From byte 536870912 * 2048 onward, the 20380 real bytes match the image from cluster 2.
    EXPECT_EQ(tail, std::string(onDisk.begin(), onDisk.begin() + std::ptrdiff_t(tail.size())));
}

// A terabyte-sized sparse file into a tmpfs of 4 MiB: with 20 KiB of real data it fits
// (as holes); with 8 MiB of real data it is refused before anything is written.
TEST_F(WriterTest, FreeSpaceIsCheckedAgainstTheClustersToBeWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs::path small = dir / "small";
    fs::create_directories(small);
    // A 4 MiB tmpfs gives a free-space limit far below the claimed sizes.
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    testtree::Tree t;
    const uint64_t sparse = (uint64_t(1) << 40) / 2048;
    SNAPSHOT_ENTRY* fits = t.File(u"fits.img", 1, int64_t(sparse + 10) * 2048);
    std::vector<uint8_t> runs = SparseThenReal(sparse, 10);
    fits->streams->extents =
        NewStreamExtent(0, int64_t(sparse + 9), 0, runs.data(), uint32_t(runs.size()), 0);
    // 4096 real clusters are 4096 * 2048 = 8388608 bytes, twice the size of the tmpfs.
    SNAPSHOT_ENTRY* big = t.File(u"big.img", 1, int64_t(sparse + 4096) * 2048);
    runs = SparseThenReal(sparse, 4096);
    big->streams->extents =
        NewStreamExtent(0, int64_t(sparse + 4095), 0, runs.data(), uint32_t(runs.size()), 0);

    auto r = app::WriteRecoveredFile(api, volume, fits, (small / "fits.img").string());
    EXPECT_TRUE(r.ok) << r.error;
    r = app::WriteRecoveredFile(api, volume, big, (small / "big.img").string());
    EXPECT_FALSE(r.ok);
    // The refusal is flagged noSpace. The message names the path and the bytes its real clusters
    // need, not the terabyte size.
    EXPECT_TRUE(r.noSpace);
    EXPECT_NE(r.error.find("not enough free space for " + (small / "big.img").string() +
                           ": it needs 8388608 bytes"),
              std::string::npos)
        << r.error;
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(small)) left.push_back(f.path().filename().string());
    // Only fits.img remains, so nothing was left under the refused name.
    EXPECT_EQ(left, std::vector<std::string>{"fits.img"});
    ::umount(small.c_str());
}

TEST_F(WriterTest, ModifiedAndAccessedTimesComeBack) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = t.File(u"photo.jpg", 1, 0);
    FreeEntryStream(e->streams);
    e->streams = ResidentStream(nullptr, "jpeg bytes");
    const uint64_t modified = 132000000000000000ULL + 1234567;  // 2019-04-18, with 100 ns units
    const uint64_t accessed = 133000000000000000ULL;
    e->modified = FILETIME{DWORD(modified), DWORD(modified >> 32)};
    e->accessed = FILETIME{DWORD(accessed), DWORD(accessed >> 32)};
    ASSERT_TRUE(app::WriteRecoveredFile(api, volume, e, (dir / "photo.jpg").string()).ok);
    struct stat st;
    ASSERT_EQ(::stat((dir / "photo.jpg").c_str(), &st), 0);
    // FILETIME counts 100 ns units from 1601. Subtracting 116444736000000000 moves the count to
    // 1970, and dividing by 10^7 gives seconds.
    EXPECT_EQ(st.st_mtim.tv_sec, time_t((modified - 116444736000000000ULL) / 10000000));
    // The subtraction leaves 15555264000000000 plus 1234567. The first part is a whole number of
    // seconds, so the remainder of 1234567 units is 123456700 ns.
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    // Only the seconds of the access time are checked.
    EXPECT_EQ(st.st_atim.tv_sec, time_t((accessed - 116444736000000000ULL) / 10000000));
}

// Hostile names and destinations, one row each: what the file is written as, and that
// nothing outside the folder is touched.
TEST_F(WriterTest, HostileNamesAndPlantedLinks) {
    // victim lies outside out, and the links planted in out point into it.
    fs::path victim = dir / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "keep.txt") << "keep";
    fs::path out = dir / "out";
    fs::create_directories(out);
    // A 300-byte stem plus ".jpg" is longer than the 255 bytes a name may take.
    const std::string longStem(300, 'a');
    struct Case {
        const char* what;
        std::u16string name;
        std::function<void()> plant;
        bool keepExisting;
        std::string expected;  // file name written
    } cases[] = {
        {"name over 255 bytes keeps its extension", platform::WideFromUtf8(longStem + ".jpg"), [] {}, true,
         std::string(251, 'a') + ".jpg"},
        {"over-long name taken gets a number within 255 bytes", platform::WideFromUtf8(longStem + ".jpg"),
         [] {}, true, std::string(247, 'a') + " (1).jpg"},
        {"planted link to a file is numbered around", u"link.txt",
         [&] { fs::create_symlink(victim / "keep.txt", out / "link.txt"); }, true, "link (1).txt"},
        {"planted link is replaced, not followed", u"link2.txt",
         [&] { fs::create_symlink(victim / "keep.txt", out / "link2.txt"); }, false, "link2.txt"},
        {"dangling link is not followed", u"dangle.txt",
         [&] { fs::create_symlink(victim / "new.txt", out / "dangle.txt"); }, true, "dangle (1).txt"},
        {"slash and dots are made safe", u"..", [] {}, true, "_.."},
    };
    // The cases run in order in one folder, so the second case finds the first's 255-byte name
    // taken. 247 a's plus " (1)" plus ".jpg" again make 255 bytes.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        testtree::Tree t;
        SNAPSHOT_ENTRY* e = t.File(c.name.c_str(), 1, 0);
        FreeEntryStream(e->streams);
        e->streams = ResidentStream(nullptr, "new data");
        app::WriteOptions options;
        options.keepExisting = c.keepExisting;
        // The writer is handed an already open folder descriptor together with the folder's path
        // text, which r.path begins with. The test closes the descriptor after each call.
        int folder = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
        auto r = app::WriteRecoveredFileAt(api, volume, e, folder, out.string(), c.name, options);
        ::close(folder);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.path, (out / c.expected).string());
        // Whatever was planted, the result is a regular file, not a link.
        EXPECT_FALSE(fs::is_symlink(out / c.expected));
        EXPECT_EQ(Slurp(out / c.expected), "new data");
    }
    // The victim file is unchanged, and the dangling link's target was never created, so no write
    // went through a link.
    EXPECT_EQ(Slurp(victim / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(victim / "new.txt"));
    // No name containing ".undelete-" is left in out after all the writes.
    for (const auto& f : fs::directory_iterator(out))
        EXPECT_EQ(f.path().filename().string().find(".undelete-"), std::string::npos) << f.path();
}

TEST_F(WriterTest, StreamNamesThatCleanUpAlikeGetNumbers) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = t.File(u"doc.txt", 1, 0);
    FreeEntryStream(e->streams);
    e->streams = ResidentStream(nullptr, "main");
    // "a/b" is made safe as "a_b", which is also the next stream's name. The later one in list
    // order gets " (1)" at the end, since it has no extension.
    e->streams->next = ResidentStream(u"a/b", "first");
    e->streams->next->next = ResidentStream(u"a_b", "second");
    auto r = app::WriteRecoveredFile(api, volume, e, (dir / "doc.txt").string());
    ASSERT_TRUE(r.ok) << r.error;
    // r.files lists the main file first, then the streams in list order.
    EXPECT_EQ(r.files, (std::vector<std::string>{(dir / "doc.txt").string(), (dir / "doc.txt:a_b").string(),
                                                 (dir / "doc.txt:a_b (1)").string()}));
    EXPECT_EQ(Slurp(dir / "doc.txt:a_b"), "first");
    EXPECT_EQ(Slurp(dir / "doc.txt:a_b (1)"), "second");
}

TEST_F(WriterTest, ANumberIsFoundAmongThousandsOfTakenNamesInFewTries) {
    testtree::Tree t;
    SNAPSHOT_ENTRY* e = t.File(u"n.txt", 1, 0);
    FreeEntryStream(e->streams);
    e->streams = ResidentStream(nullptr, "data");
    // n.txt and n (1).txt through n (3000).txt are all taken.
    std::ofstream(dir / "n.txt") << "";
    for (int k = 1; k <= 3000; ++k) std::ofstream(dir / ("n (" + std::to_string(k) + ").txt")) << "";
    app::WriteOptions options;
    options.keepExisting = true;
    auto r = app::WriteRecoveredFile(api, volume, e, (dir / "n.txt").string(), options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, (dir / "n (3001).txt").string());

    int tries = 0;
    // The predicate returns nonzero for a taken number. With 1 to 100000 taken, the answer 100001
    // is found in fewer than 50 calls, so the search does not test numbers one by one.
    EXPECT_EQ(app::FirstFreeNumber([&](int n) { return ++tries, n <= 100000 ? 1 : 0; }), 100001);
    EXPECT_LT(tries, 50);
}

TEST_F(WriterTest, AReadFailureLeavesNothingUnderTheFinalName) {
    testtree::Tree t;
    // The size claims 4 clusters, 8192 bytes.
    SNAPSHOT_ENTRY* e = t.File(u"cut.bin", 1, 4 * 2048);
    const uint8_t runs[] = {0x11, 0x02, 0x02,
                            0x00};  // 2 clusters for a 4-cluster size: the run list ends early
    e->streams->extents = NewStreamExtent(0, 1, 0, runs, sizeof runs, 0);
    // The read runs out of clusters after 2. The write fails, its error names cut.bin, and the
    // folder stays empty.
    auto r = app::WriteRecoveredFile(api, volume, e, (dir / "cut.bin").string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cut.bin"), std::string::npos) << r.error;
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
