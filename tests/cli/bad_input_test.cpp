// Bad input: each failure gives its exit code and one clear line on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

// One bad invocation: its arguments, the exit code it must give, and the text its error output
// must hold.
struct BadCase {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> says;  // pieces the first line holds
    std::string hint = {};          // a piece of the one hint line that follows; empty: no hint line
};

// Runs one case. The first line of standard error, up to its first newline, must start with
// "undelete" and hold every piece of `says`. When a hint is expected, the rest must start with the
// hint prefix and hold the hint, and the output must be two newline-ended lines instead of one.
// Standard output must stay empty.
void Check(const BadCase& c) {
    SCOPED_TRACE(c.what);
    auto r = command::Undelete(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::string first = r.err.substr(0, r.err.find('\n'));
    // rest is whatever follows the first newline; when err has no newline, first is all of err and
    // rest stays empty.
    std::string rest = r.err.size() > first.size() + 1 ? r.err.substr(first.size() + 1) : "";
    EXPECT_EQ(clitest::LineCount(r.err), c.hint.empty() ? 1 : 2) << r.err;
    // rfind starting at position 0 succeeds only when err begins with the prefix.
    EXPECT_EQ(r.err.rfind("undelete", 0), 0u) << r.err;
    for (const std::string& piece : c.says)
        EXPECT_NE(first.find(piece), std::string::npos) << piece << " in " << r.err;
    if (!c.hint.empty()) {
        EXPECT_EQ(rest.rfind("undelete: hint: ", 0), 0u) << r.err;
        EXPECT_NE(rest.find(c.hint), std::string::npos) << c.hint << " in " << r.err;
    }
    // Linux error texts, never Windows error numbers or engine status numbers.
    EXPECT_EQ(r.err.find("system error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("status "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Exit code 2 marks malformed command lines: bad option values, an unknown command or option, or a
// missing --to. Exit code 3 marks input that cannot be opened or scanned, including a partition
// number the disk does not have.
TEST(BadInput, EachGivesItsExitCodeAndOneClearLine) {
    std::string random = fixtures::Path("random.img").string();
    std::string folder = fixtures::Dir().string();
    fs::path out = clitest::TempDir("bad");
    std::string mbr = fixtures::Path("cli_mbr_disk.img").string();
    // The control-character case expects the escape and the newline written out as \x1b and \n, so
    // a path cannot add a line of its own to the error output.
    const BadCase cases[] = {
        {"missing path",
         {"scan", "/no/such/volume.img"},
         3,
         {"cannot open /no/such/volume.img: No such file or directory"}},
        {"a folder",
         {"scan", folder},
         3,
         {"cannot open " + folder + ": Is a directory"},
         "it is a folder, not a mount point"},
        {"a folder as a mount point",
         {"info", folder + "/"},
         3,
         {"cannot open " + folder + "/"},
         "nothing is mounted at " + folder + "/"},
        {"random bytes",
         {"recover", random, "--to", out.string()},
         3,
         {"cannot open " + random + ": not an NTFS, FAT or exFAT volume"}},
        {"a whole disk without --partition",
         {"scan", mbr},
         3,
         {"cannot open " + mbr + ": not an NTFS, FAT or exFAT volume"},
         "whole disk with an MBR partition table; run 'undelete partitions " + mbr + "'"},
        {"info on a whole disk", {"info", mbr}, 3, {"cannot open " + mbr}, "--partition N"},
        {"FAT cut in its table",
         {"scan", fixtures::Path("cli_cut_fat.img").string()},
         3,
         {"cli_cut_fat.img", "the file allocation table cannot be read"}},
        {"NTFS cut in its table",
         {"scan", fixtures::Path("cli_cut_ntfs.img").string()},
         3,
         {"cannot scan", "cli_cut_ntfs.img", "the master file table cannot be read"}},
        {"control characters in a path",
         {"scan", "/no/such/\x1b[2J\nfake line"},
         3,
         {"cannot open /no/such/\\x1b[2J\\nfake line: No such file or directory"}},
        {"partition 0", {"scan", mbr, "--partition", "0"}, 2, {"--partition", "from 1 up"}},
        {"partition x", {"info", mbr, "--partition", "x"}, 2, {"--partition", "\"x\""}},
        {"negative offset", {"scan", mbr, "--offset", "-5"}, 2, {"--offset", "0 or more"}},
        {"offset with a unit", {"info", mbr, "--offset", "1M"}, 2, {"--offset", "\"1M\""}},
        {"partition and offset", {"info", mbr, "--partition", "1", "--offset", "0"}, 2, {"not both"}},
        {"unknown option", {"scan", random, "--bogus"}, 2, {"scan", "--bogus"}},
        {"unknown command", {"scram"}, 2, {"unknown command \"scram\""}},
        {"unknown type", {"scan", random, "--types", "images,pictures"}, 2, {"\"pictures\""}},
        {"no such partition",
         {"scan", fixtures::Path("cli_mbr_disk.img").string(), "--partition", "3"},
         3,
         {"partition 3", "no partition 3"}},
        {"partition of a plain volume",
         {"scan", random, "--partition", "1"},
         3,
         {"no MBR or GPT partition table"}},
        {"recover without --to", {"recover", random}, 2, {"--to"}},
    };
    for (const BadCase& c : cases) Check(c);
    // out was only a --to target; it is removed after all cases have run.
    fs::remove_all(out);
}

// A destination inside a mount of the scanned image (FUSE, as ntfs-3g mounts it), and
// inside the mount point given as the volume, is refused before anything is read.
TEST(BadInput, DestinationOnTheScannedVolumeIsRefused) {
    // The fixture is copied into the temporary folder, so mounting the copy and removing it
    // afterwards leaves the fixture untouched.
    fs::path work = clitest::TempDir("samevol");
    fs::path image = work / "copy.img", mnt = work / "mnt";
    fs::copy_file(fixtures::Path("ntfs.img"), image);
    fs::create_directories(mnt);
    auto mount = command::Run("/usr/bin/ntfs-3g", {image.string(), mnt.string()});
    // Where ntfs-3g cannot mount, for instance without FUSE, the test is skipped rather than
    // failed.
    if (mount.exitCode != 0) GTEST_SKIP() << "ntfs-3g cannot mount here: " << mount.err;
    // Both cases expect exit 2 and name the destination; the first refers to the scanned image,
    // the second to the scanned volume.
    const BadCase cases[] = {
        {"inside a mount of the image",
         {"recover", image.string(), "--to", (mnt / "out").string()},
         2,
         {"refusing to write to " + (mnt / "out").string(), "scanned image"}},
        {"inside the mount point scanned",
         {"recover", mnt.string() + "/", "--to", (mnt / "out").string()},
         2,
         {"refusing to write to " + (mnt / "out").string(), "scanned volume"}},
    };
    for (const BadCase& c : cases) Check(c);
    // The refusal comes before anything is written, so the out folder must not exist.
    EXPECT_FALSE(fs::exists(mnt / "out"));
    // Unmounts before removing work; otherwise remove_all would descend into the mounted volume.
    command::Run("/usr/bin/fusermount", {"-u", mnt.string()});
    fs::remove_all(work);
}

}  // namespace
