// undelete recover end to end: byte-identical copies of every file rated Excellent (named
// streams included), numbered names instead of overwriting, choosing files, volumes
// inside whole-disk images, and a signal while a file is being written.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include "cli_helpers.h"

// The spawned command is given the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using clitest::PathOf;

// Runs once for each image name listed in the instantiation below.
class RecoverOnImage : public ::testing::TestWithParam<std::string> {};

// Recovers with --keep-paths, then checks each file the scan rates Excellent, and each of its
// named streams, against the fixture's original bytes.
TEST_P(RecoverOnImage, WritesByteIdenticalCopiesOfEveryExcellentFile) {
    const std::string image = GetParam();
    fs::path dir = clitest::TempDir("recover-" + image);
    auto r = command::Undelete(
        {"recover", fixtures::Path(image + ".img").string(), "--to", dir.string(), "--keep-paths"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::path originals = fixtures::Path(image + ".files");
    int excellent = 0;
    for (const auto& j : clitest::ScanJson(image)) {
        if (j["chance"] != "Excellent") continue;
        ++excellent;
        // path drops the leading "/" so it can be joined to the recovery folder. OriginalOf finds
        // the fixture file, allowing for case and a lost first letter.
        std::string path = PathOf(j).substr(1), original = clitest::OriginalOf(image, PathOf(j));
        ASSERT_FALSE(original.empty()) << PathOf(j);
        EXPECT_TRUE(clitest::SameBytes(dir / path, originals / original.substr(1)));
        for (const auto& s : j["streams"]) {
            // A stream with a null name is the main data, which is already compared above; a named
            // one is written as PATH:NAME beside the file.
            if (s["name"].is_null()) continue;
            std::string suffix = ":" + s["name"].get<std::string>();
            ASSERT_TRUE(fs::exists(originals / (original.substr(1) + suffix))) << original << suffix;
            EXPECT_TRUE(clitest::SameBytes(dir / (path + suffix), originals / (original.substr(1) + suffix)));
        }
    }
    // At least one file must be Excellent, so the loop has checked something.
    EXPECT_GT(excellent, 0);
    EXPECT_NE(r.out.find(" files written, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 0 failures\n"), std::string::npos) << r.out;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Images, RecoverOnImage,
                         ::testing::Values("fat12", "fat16", "fat32", "ntfs", "ntfs_kinds"));

// A second recovery into the same folder must add numbered names instead of replacing what the
// first one wrote.
TEST(RecoverCommand, NeverOverwritesAndChoosesByMatchOrNumber) {
    fs::path dir = clitest::TempDir("numbered");
    std::string img = fixtures::Path("ntfs.img").string();
    auto first = command::Undelete({"recover", img, "--to", dir.string(), "--match", "*.doc"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // "*.doc" matches one file, so the output is that file's line plus the summary.
    EXPECT_EQ(clitest::LineCount(first.out), 2) << first.out;  // one file line and the summary
    auto second =
        command::Undelete({"recover", img, "--to", dir.string(), "--match", "/docs/*", "--number", "4"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    // /Docs/report.doc twice (the second time numbered), /Docs/Sub Folder/note.txt, and file 4.
    EXPECT_EQ(names, (std::set<std::string>{"report.doc", "report (1).doc", "note.txt", "thumb.bmp"}));
    EXPECT_TRUE(clitest::SameBytes(dir / "report (1).doc", dir / "report.doc"));
    // The output line shows the numbered destination and the file size.
    EXPECT_NE(second.out.find("-> " + (dir / "report (1).doc").string() + " (20497 bytes)"),
              std::string::npos)
        << second.out;
    fs::remove_all(dir);
}

// Three ways to reach a volume inside a whole-disk image; each must recover the same two files
// with their paths kept.
TEST(RecoverCommand, VolumeInsideWholeDiskImages) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{fixtures::Path("cli_mbr_disk.img").string(), "--partition", "2"}},
        {{fixtures::Path("cli_gpt_disk.img").string(), "--partition", "2"}},
        {{fixtures::Path("cli_gpt_disk.img").string(), "--offset", "2097152"}},
    };
    fs::path originals = fixtures::Path("cli_part.files");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        fs::path dir = clitest::TempDir("disk");
        std::vector<std::string> args{"recover"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--to", dir.string(), "--keep-paths"});
        auto r = command::Undelete(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Both files are 8.3 names without a long name: shown with a lost first letter.
        EXPECT_TRUE(clitest::SameBytes(dir / "Docs/_eport.doc", originals / "Docs/report.doc"));
        EXPECT_TRUE(clitest::SameBytes(dir / "_hoto.jpg", originals / "photo.jpg"));
        EXPECT_NE(r.out.find("2 files written"), std::string::npos) << r.out;
        fs::remove_all(dir);
    }
}

// The .parts manifest holds number, offset and length triples. Each triple must appear as a row of
// the command's fixed-width table, and each disk must list exactly two.
TEST(PartitionsCommand, ListsTheTablesOfBothKinds) {
    for (const std::string disk : {"cli_mbr_disk", "cli_gpt_disk"}) {
        auto r = command::Undelete({"partitions", fixtures::Path(disk + ".img").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(disk == "cli_mbr_disk" ? "partition table: MBR" : "partition table: GPT"),
                  std::string::npos);
        std::ifstream parts(fixtures::Path(disk + ".parts"));
        int n = 0;
        for (uint64_t number, offset, length; parts >> number >> offset >> length; ++n) {
            // Widths 3, 14 and 14 with two spaces between and after, as the listing prints its
            // rows.
            char row[64];
            std::snprintf(row, sizeof row, "%3d  %14llu  %14llu  ", int(number), (unsigned long long)offset,
                          (unsigned long long)length);
            EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
        }
        EXPECT_EQ(n, 2);
        // At least one of the partitions must be shown as FAT12.
        EXPECT_NE(r.out.find("FAT12"), std::string::npos) << r.out;
    }
}

// SIGINT, SIGTERM and SIGHUP sent to the real command while it writes a large file: the
// command ends with 130, the file does not stand under its final name, and no temporary
// file is left. The signal goes as soon as the temporary file appears (inotify).
TEST(RecoverCommand, ASignalDuringAWriteLeavesNoFileBehind) {
    // Builds a FAT image holding one 96 MiB file and then deletes it, so recovering it takes long
    // enough for a signal to arrive during the write.
    fs::path work = clitest::TempDir("signal");
    fs::path image = work / "big.img", data = work / "big.bin";
    {
        std::ofstream out(data, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
        for (int i = 0; i < 96; ++i) out.write(block.data(), std::streamsize(block.size()));
    }
    // mkfs.fat -C makes the image with 131072 blocks of 1 KiB, 128 MiB in all, which leaves room
    // for the 96 MiB file.
    ASSERT_EQ(command::Run("/usr/sbin/mkfs.fat", {"-C", image.string(), "131072"}).exitCode, 0);
    ASSERT_EQ(command::Run("/usr/bin/mcopy", {"-i", image.string(), data.string(), "::big.bin"}).exitCode, 0);
    // mdel deletes the file inside the image and leaves its clusters for the scan to find.
    ASSERT_EQ(command::Run("/usr/bin/mdel", {"-i", image.string(), "::big.bin"}).exitCode, 0);
    fs::remove(data);

    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::path dest = work / ("out-" + std::to_string(sig));
        fs::create_directories(dest);
        // The watch on the destination is set up before the spawn, so the creation of the
        // temporary file cannot be missed.
        int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dest.c_str(), IN_CREATE), 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null; standard output and standard error go to files that
        // are read after the command ends.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string outFile = (work / "stdout").string(), errFile = (work / "stderr").string();
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args{UNDELETE_CLI_PATH, "recover", image.string(), "--to", dest.string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, UNDELETE_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Wait for the temporary file, then signal.
        bool seen = false;
        alignas(struct inotify_event) char buf[4096];
        // Reads inotify events until one names an entry beginning with ".undelete-". A poll that
        // waits 60 s without an event ends the loop with seen still false.
        while (!seen) {
            struct pollfd p {
                watch, POLLIN, 0
            };
            if (::poll(&p, 1, 60000) <= 0) break;
            ssize_t n = ::read(watch, buf, sizeof buf);
            // Events vary in length: each header is followed by len bytes of name.
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<struct inotify_event*>(buf + at);
                if (ev->len && std::string(ev->name).find(".undelete-") == 0) seen = true;
                at += ssize_t(sizeof(struct inotify_event) + ev->len);
            }
        }
        ::kill(pid, sig);
        // kill and waitpid run before the seen assertion, so even a failed wait leaves no child
        // process running.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(watch);
        ASSERT_TRUE(seen);
        std::string err = clitest::Slurp(errFile);
        // An end by signal instead of an exit means the command did not handle that signal.
        ASSERT_TRUE(WIFEXITED(status)) << err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dest)) left.push_back(e.path().filename().string());
        // Exit 0 means the write finished before the signal arrived. Then the only entry must be
        // the complete file of 96 << 20 = 100663296 bytes.
        if (WEXITSTATUS(status) == 0) {
            // The whole file was written before the signal arrived: then it must be complete.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(fs::file_size(dest / left[0]), 96u << 20);
            continue;
        }
        // Exit 130 (128 + SIGINT) is expected for each of the three signals.
        EXPECT_EQ(WEXITSTATUS(status), 130) << err;
        // Neither the file under its final name nor the temporary file may remain.
        EXPECT_TRUE(left.empty()) << left.front();
        // An 8.3 name without a long name is shown with its lost first letter.
        EXPECT_NE(err.find("cancelled while writing " + dest.string() +
                           "/_ig.bin; the partly written file was removed"),
                  std::string::npos)
            << err;
        // The summary still goes to standard output, with "cancelled" at its end.
        EXPECT_NE(clitest::Slurp(outFile).find("0 files written, 0 bytes, 0 failures, cancelled"),
                  std::string::npos);
    }
    // work holds the image, the captured output files and each signal's destination folder.
    fs::remove_all(work);
}

}  // namespace
