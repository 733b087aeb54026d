// Scans and recoveries of volumes on a disk whose chosen sectors fail with EIO (the tests'
// FUSE device over healthy fixture images), and of ddrescue copies with their map files:
// only what lay on the bad sectors is lost, every other file comes back exact, a damaged
// file comes back with zeros exactly where the bad sectors are, and nothing is reported as
// a clean success.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "failing/failing_disk.h"
#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

// NAME.layout: "key value..." lines (see tests/fixtures/make_failing.sh).
struct Layout {
    uint64_t cluster = 0;
    uint64_t dataStart = 0;
    uint64_t recordSize = 0;
    std::vector<uint64_t> mft;
    std::vector<uint64_t> bitmap;
    std::map<std::string, uint64_t> records;             // path -> record number
    std::map<std::string, std::vector<uint64_t>> files;  // path -> clusters
    std::map<std::string, std::vector<uint64_t>> dirs;
    std::vector<std::pair<uint64_t, uint64_t>> fats;  // offset, bytes

    // Byte offset in the image of byte `at` of a deleted file.
    uint64_t FileByte(const std::string& path, uint64_t at) const {
        const std::vector<uint64_t>& c = files.at(path);
        return ClusterByte(c.at(at / cluster)) + at % cluster;
    }
    uint64_t ClusterByte(uint64_t n) const { return dataStart ? dataStart + (n - 2) * cluster : n * cluster; }
    uint64_t RecordByte(uint64_t record) const {
        const uint64_t at = record * recordSize;
        return ClusterByte(mft.at(at / cluster)) + at % cluster;
    }
};

Layout ReadLayout(const std::string& name) {
    Layout layout;
    for (const std::string& line : fixtures::Manifest(name + ".layout")) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        std::vector<uint64_t> numbers;
        if (key == "record") {
            uint64_t n = 0;
            std::string path;
            in >> n >> path;
            layout.records[path] = n;
            continue;
        }
        std::string path;
        if (key == "file" || key == "dir") in >> path;
        for (uint64_t v; in >> v;) numbers.push_back(v);
        if (key == "cluster")
            layout.cluster = numbers.at(0);
        else if (key == "data_start")
            layout.dataStart = numbers.at(0);
        else if (key == "record_size")
            layout.recordSize = numbers.at(0);
        else if (key == "mft")
            layout.mft = numbers;
        else if (key == "bitmap")
            layout.bitmap = numbers;
        else if (key == "fat")
            layout.fats.emplace_back(numbers.at(0), numbers.at(1));
        else if (key == "file")
            layout.files[path] = numbers;
        else if (key == "dir")
            layout.dirs[path] = numbers;
    }
    return layout;
}

std::string Bytes(const fs::path& p) { return fixtures::Slurp(p); }

// The chance word of each file in the table of `scan --all-chances`, by path without its
// leading "/" (rows: number, chance, size, time, path from column 51).
std::map<std::string, std::string> Chances(const std::string& table) {
    std::map<std::string, std::string> chances;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int number = 0;
        std::string chance;
        if (line.size() <= 51 || !(fields >> number >> chance)) continue;
        chances[line.substr(line[51] == '/' ? 52 : 51)] = chance;
    }
    return chances;
}

// A bad sector of NTFS's $Bitmap: the one that maps `file`'s first cluster, and the deleted
// files with a cluster among the clusters that sector maps.
struct BitmapSector {
    uint64_t byte = 0;  // in the image
    std::vector<std::string> files;
};

BitmapSector NtfsBitmapSectorOf(const Layout& layout, const std::string& file) {
    constexpr uint64_t kClustersPerSector = 512 * 8;
    const uint64_t sector = layout.files.at(file).at(0) / kClustersPerSector;
    BitmapSector bad;
    bad.byte =
        layout.ClusterByte(layout.bitmap.at(sector * 512 / layout.cluster)) + sector * 512 % layout.cluster;
    for (const auto& [path, clusters] : layout.files)
        if (std::any_of(clusters.begin(), clusters.end(),
                        [&](uint64_t c) { return c / kClustersPerSector == sector; }))
            bad.files.push_back(path);
    return bad;
}

// The image byte where an exFAT volume's allocation bitmap starts: the bitmap entry (0x81)
// of its root folder names its first cluster.
uint64_t ExFatBitmapByte(const std::string& image) {
    const std::string bytes = Bytes(image);
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes.at(at + size_t(i)));
        return uint64_t(v);
    };
    const uint64_t sector = uint64_t(1) << uint8_t(bytes.at(0x6C));
    const uint64_t cluster = sector << uint8_t(bytes.at(0x6D));
    const uint64_t heap = le32(0x58) * sector;
    const uint64_t root = heap + (le32(0x60) - 2) * cluster;
    for (uint64_t at = root; at < root + cluster; at += 32)
        if (uint8_t(bytes.at(at)) == 0x81) return heap + (le32(at + 20) - 2) * cluster;
    return 0;
}

struct Expectation {
    std::vector<std::string> lost;                     // deleted files not offered at all
    std::string damaged;                               // the one file with zeros, or none
    std::vector<std::pair<uint64_t, uint64_t>> zeros;  // its byte ranges that are zeros
};

class FailingScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = failing::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        out_ = fs::path(::testing::TempDir()) / ("failing-" + std::to_string(::getpid()));
        fs::remove_all(out_);
    }
    void TearDown() override { fs::remove_all(out_); }

    // Recovers every offered file of `volume` into a fresh folder and checks the result
    // against the originals of `image`: lost files absent, the damaged one zero exactly
    // where expected, every other one exact.
    // `shortNames`: FAT keeps a deleted short name without its first letter ("_01.bin").
    void CheckRecovery(const std::string& image, const std::vector<std::string>& volumeArgs,
                       const Expectation& expect, int exitCode, bool shortNames = false) {
        fs::remove_all(out_);
        std::vector<std::string> args{"recover"};
        args.insert(args.end(), volumeArgs.begin(), volumeArgs.end());
        for (const char* a : {"--all-chances", "--keep-paths", "--yes", "--to"}) args.push_back(a);
        args.push_back(out_.string());
        command::Result r = command::Undelete(args);
        EXPECT_EQ(r.exitCode, exitCode) << r.out << r.err;
        const std::vector<std::string> deleted = fixtures::Manifest(image + ".deleted");
        size_t written = 0;
        for (const std::string& path : deleted) {
            if (path.back() == '/') continue;
            SCOPED_TRACE(path);
            const bool lost = std::find(expect.lost.begin(), expect.lost.end(), path) != expect.lost.end();
            std::string writtenAs = path;
            if (shortNames)
                writtenAs[writtenAs.rfind('/') == std::string::npos ? 0 : writtenAs.rfind('/') + 1] = '_';
            const fs::path got = out_ / writtenAs;
            if (lost) {
                EXPECT_FALSE(fs::exists(got));
                continue;
            }
            ASSERT_TRUE(fs::exists(got)) << r.out << r.err;
            ++written;
            std::string original = Bytes(fixtures::Path(image + ".files") / path);
            if (path == expect.damaged) {
                for (const auto& [b, e] : expect.zeros) original.replace(b, e - b, e - b, '\0');
                const std::string line = "recovered /" + writtenAs;
                const size_t at = r.out.find(line);
                ASSERT_NE(at, std::string::npos) << r.out;
                const std::string rest = r.out.substr(at, r.out.find('\n', at) - at);
                EXPECT_NE(rest.find("damaged"), std::string::npos) << rest;
                for (const auto& [b, e] : expect.zeros)
                    EXPECT_NE(rest.find(std::to_string(b) + "-" + std::to_string(e - 1)), std::string::npos)
                        << rest;
            }
            EXPECT_TRUE(Bytes(got) == original);
        }
        EXPECT_NE(r.out.find(std::to_string(written) + (written == 1 ? " file" : " files") + " written"),
                  std::string::npos)
            << r.out;
        if (!expect.damaged.empty()) {
            EXPECT_NE(r.out.find(", 1 file with unreadable parts"), std::string::npos) << r.out;
        }
    }

    fs::path out_;
};

TEST_F(FailingScan, NtfsBadSectorsLoseOnlyWhatLayOnThem) {
    ASSERT_TRUE(fixtures::Require("failing_ntfs.img"));
    const Layout layout = ReadLayout("failing_ntfs");
    const uint64_t bigBad = 10 * layout.cluster + 1024;  // a sector inside big.bin
    const BitmapSector map = NtfsBitmapSectorOf(layout, "Docs/d03.bin");
    ASSERT_LT(map.files.size(), layout.files.size()) << "the sector should map only some files";
    struct Case {
        const char* name;
        std::vector<failing::BadRange> bad;
        Expectation expect;
        bool scanSeesIt;  // a scan reads tables and folders, not the files' data
        int recoverExit;
        std::vector<std::string> unrated = {};  // listed as Unknown; every other file is rated
    };
    const std::vector<Case> cases = {
        // Half of one deleted file's record: that record is lost, never the rest of the table.
        {"master file table",
         {{layout.RecordByte(layout.records.at("Docs/d05.bin")) + 512, 512}},
         {{"Docs/d05.bin"}, "", {}},
         true,
         4},
        {"file data",
         {{layout.FileByte("big.bin", bigBad), 512}},
         {{}, "big.bin", {{bigBad, bigBad + 512}}},
         false,
         1},
        {"file data over two clusters",
         {{layout.FileByte("Docs/d02.bin", layout.cluster - 512), 512},
          {layout.FileByte("Docs/d02.bin", layout.cluster), 512}},
         {{}, "Docs/d02.bin", {{layout.cluster - 512, layout.cluster + 512}}},
         false,
         1},
        // Never read as zeros (free): the files it maps are left unrated, the others rated.
        {"cluster bitmap", {{map.byte, 512}}, {}, true, 4, map.files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failing::FailingDisk disk(fixtures::Path("failing_ntfs.img").string(), c.bad);
        ASSERT_TRUE(disk.Mounted()) << disk.Error();
        command::Result scan = command::Undelete({"scan", disk.Path(), "--all-chances", "--yes"});
        EXPECT_EQ(scan.exitCode, c.scanSeesIt ? 4 : 0) << scan.out << scan.err;
        EXPECT_EQ(scan.err.find("bytes of the volume could not be read") != std::string::npos, c.scanSeesIt)
            << scan.err;
        const std::string unrated = std::to_string(c.unrated.size()) + " deleted files were not rated";
        EXPECT_EQ(scan.err.find(unrated) != std::string::npos, !c.unrated.empty()) << scan.err;
        const std::map<std::string, std::string> chances = Chances(scan.out);
        for (const auto& [path, clusters] : layout.files) {
            if (std::count(c.expect.lost.begin(), c.expect.lost.end(), path)) continue;
            ASSERT_TRUE(chances.count(path)) << path << scan.out;
            EXPECT_EQ(chances.at(path) == "Unknown", std::count(c.unrated.begin(), c.unrated.end(), path) > 0)
                << path << " " << chances.at(path);
        }
        if (!c.expect.lost.empty()) {
            const std::string record = std::to_string(layout.records.at(c.expect.lost[0]));
            EXPECT_NE(scan.err.find("1 record of the file table lay there and is lost (" + record + ")"),
                      std::string::npos)
                << scan.err;
        }
        CheckRecovery("failing_ntfs", {disk.Path()}, c.expect, c.recoverExit);
    }
}

TEST_F(FailingScan, FatBadSectorsLoseOnlyWhatLayOnThem) {
    ASSERT_TRUE(fixtures::Require("failing_fat.img"));
    const Layout layout = ReadLayout("failing_fat");
    ASSERT_EQ(layout.fats.size(), 2u);
    const uint64_t fat1 = layout.fats[0].first, fat2 = layout.fats[1].first;
    const std::vector<std::string> docs = {"Docs/f01.bin", "Docs/f02.bin", "Docs/f03.bin",
                                           "Docs/f04.bin", "Docs/f05.bin", "Docs/f06.bin"};
    const uint64_t bigBad = 7 * layout.cluster + 512;
    struct Case {
        const char* name;
        std::vector<failing::BadRange> bad;
        Expectation expect;
        const char* scanSays;  // on standard error, besides the unreadable bytes
        int recoverExit;
    };
    const std::vector<Case> cases = {
        // The first table's sector is read from the second copy: nothing is lost.
        {"one copy of the allocation table", {{fat1, 512}}, {}, "", 4},
        // Neither copy: the deleted files are left unrated rather than rated on free entries.
        {"both copies of the allocation table", {{fat1, 512}, {fat2, 512}}, {}, "not rated", 4},
        // The folder's only cluster: its entries are lost, nothing else.
        {"a folder cluster",
         {{layout.ClusterByte(layout.dirs.at("Docs").at(0)), 512}},
         {docs, "", {}},
         "",
         4},
        // The scan reads free clusters for lost folders, so it meets the bad sector and rates
        // the file on it Poor before anything is recovered.
        {"file data",
         {{layout.FileByte("big.bin", bigBad), 512}},
         {{}, "big.bin", {{bigBad, bigBad + 512}}},
         "1 deleted file lies partly on it (512 bytes lost), rated Poor",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failing::FailingDisk disk(fixtures::Path("failing_fat.img").string(), c.bad);
        ASSERT_TRUE(disk.Mounted()) << disk.Error();
        command::Result scan = command::Undelete({"scan", disk.Path(), "--all-chances", "--yes"});
        const bool scanSeesIt = c.scanSays != nullptr;
        EXPECT_EQ(scan.exitCode, scanSeesIt ? 4 : 0) << scan.out << scan.err;
        EXPECT_EQ(scan.err.find("bytes of the volume could not be read") != std::string::npos, scanSeesIt)
            << scan.err;
        if (scanSeesIt && *c.scanSays) {
            EXPECT_NE(scan.err.find(c.scanSays), std::string::npos) << scan.err;
        }
        if (std::string(c.name) == "both copies of the allocation table") continue;  // nothing is offered
        CheckRecovery("failing_fat", {disk.Path()}, c.expect, c.recoverExit, true);
    }
}

TEST_F(FailingScan, NtfsHealthyDeviceIsACleanSuccess) {
    ASSERT_TRUE(fixtures::Require("failing_ntfs.img"));
    failing::FailingDisk disk(fixtures::Path("failing_ntfs.img").string(), {});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    command::Result scan = command::Undelete({"scan", disk.Path(), "--all-chances"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_TRUE(scan.err.empty()) << scan.err;
    CheckRecovery("failing_ntfs", {disk.Path()}, {}, 0);
}

// A copy made by GNU ddrescue from the failing disk, zeros where the disk failed, and its
// map: the same losses, told the same way, and the files on the bad area rated Poor.
TEST_F(FailingScan, DdrescueCopyWithItsMapFile) {
    ASSERT_TRUE(fixtures::Require("failing_ntfs.img"));
    const Layout layout = ReadLayout("failing_ntfs");
    const uint64_t bigBad = 20 * layout.cluster + 512;
    failing::FailingDisk disk(fixtures::Path("failing_ntfs.img").string(),
                              {{layout.FileByte("big.bin", bigBad), 512}});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    fs::create_directories(out_);
    const fs::path copy = fs::path(::testing::TempDir()) / "failing-copy.img";
    const fs::path map = fs::path(::testing::TempDir()) / "failing-copy.map";
    fs::remove(copy);
    fs::remove(map);
    command::Result rescue = command::Run(
        "/usr/bin/ddrescue", {"-q", "-b", "512", "-r", "1", disk.Path(), copy.string(), map.string()});
    ASSERT_EQ(rescue.exitCode, 0) << rescue.err;

    command::Result plain = command::Undelete({"scan", copy.string(), "--all-chances"});
    EXPECT_EQ(plain.exitCode, 0) << "without the map the copy looks whole: " << plain.err;
    command::Result scan =
        command::Undelete({"scan", copy.string(), "--all-chances", "--bad-map", map.string()});
    EXPECT_EQ(scan.exitCode, 4) << scan.err;
    EXPECT_NE(scan.err.find("512 bytes of the volume could not be read (1 area"), std::string::npos)
        << scan.err;
    EXPECT_NE(scan.err.find("1 deleted file lies partly on it (512 bytes lost), rated Poor"),
              std::string::npos)
        << scan.err;
    EXPECT_NE(scan.out.find("Poor            4194304"), std::string::npos) << scan.out;
    command::Result json = command::Undelete({"scan", copy.string(), "--json", "--bad-map", map.string()});
    EXPECT_NE(json.out.find("\"unreadableBytes\":512"), std::string::npos) << json.out;
    CheckRecovery("failing_ntfs", {copy.string(), "--bad-map", map.string()},
                  {{}, "big.bin", {{bigBad, bigBad + 512}}}, 1);

    std::ofstream(map.string() + ".bad") << "not a map\n";
    command::Result refused = command::Undelete({"scan", copy.string(), "--bad-map", map.string() + ".bad"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("cannot use the map file"), std::string::npos) << refused.err;
    fs::remove(copy);
    fs::remove(map);
    fs::remove(map.string() + ".bad");
}

// A map that marks one sector of the cluster bitmap as not rescued: the deleted files whose
// clusters it maps are unrated, never rated as if their clusters were free; every other file
// keeps the chance a whole copy gives it.
TEST_F(FailingScan, MapOverTheClusterBitmapLeavesItsFilesUnrated) {
    ASSERT_TRUE(fixtures::Require("failing_ntfs.img"));
    ASSERT_TRUE(fixtures::Require("exfat.img"));
    const BitmapSector ntfs = NtfsBitmapSectorOf(ReadLayout("failing_ntfs"), "Docs/d03.bin");
    struct Case {
        const char* image;
        uint64_t badByte;
        std::vector<std::string> unrated;  // empty: whichever the sector maps, at least one
    };
    const std::vector<Case> cases = {
        {"failing_ntfs.img", ntfs.byte, ntfs.files},
        {"exfat.img", ExFatBitmapByte(fixtures::Path("exfat.img").string()), {}},
    };
    const fs::path map = fs::path(::testing::TempDir()) / "failing-bitmap.map";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ASSERT_NE(c.badByte, 0u);
        std::ofstream(map) << "0 + 1\n0 " << c.badByte << " +\n" << c.badByte << " 512 -\n";
        const std::string image = fixtures::Path(c.image).string();
        command::Result whole = command::Undelete({"scan", image, "--all-chances"});
        command::Result scan = command::Undelete({"scan", image, "--all-chances", "--bad-map", map.string()});
        EXPECT_EQ(scan.exitCode, 4) << scan.err;
        EXPECT_NE(scan.err.find("not rated: the part of the cluster bitmap"), std::string::npos) << scan.err;
        const std::map<std::string, std::string> before = Chances(whole.out), after = Chances(scan.out);
        ASSERT_FALSE(before.empty()) << whole.out;
        size_t unrated = 0;
        for (const auto& [path, chance] : before) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(after.count(path)) << scan.out;
            const bool expected = std::count(c.unrated.begin(), c.unrated.end(), path) > 0;
            if (after.at(path) == "Unknown") ++unrated;
            if (expected || (c.unrated.empty() && after.at(path) == "Unknown"))
                EXPECT_EQ(after.at(path), "Unknown");
            else
                EXPECT_EQ(after.at(path), chance);
        }
        EXPECT_GT(unrated, 0u);
        if (!c.unrated.empty()) {
            EXPECT_EQ(unrated, c.unrated.size());
        }
    }
    fs::remove(map);
}

}  // namespace
