// The hints that follow a volume the command cannot open: a mount point backed by an image
// file, a mount point written without its trailing "/", and a device the user may not read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

struct HintCase {
    const char* what;
    std::vector<std::string> args;
    std::string says;  // a piece of the first line
    std::string hint;  // a piece of the hint line
};

void CheckHint(const HintCase& c, const command::Result& r) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(clitest::LineCount(r.err), 2) << r.err;
    std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first.find(c.says), std::string::npos) << c.says << " in " << r.err;
    EXPECT_NE(r.err.find("\nundelete: hint: " + c.hint), std::string::npos) << c.hint << " in " << r.err;
}

TEST(VolumeHints, MountPointsOfAnImage) {
    fs::path work = clitest::TempDir("hints");
    fs::path image = work / "copy.img", mnt = work / "mnt";
    fs::copy_file(fixtures::Path("ntfs.img"), image);
    fs::create_directories(mnt);
    auto mount = command::Run("/usr/bin/ntfs-3g", {image.string(), mnt.string()});
    if (mount.exitCode != 0) GTEST_SKIP() << "ntfs-3g cannot mount here: " << mount.err;
    fs::path link = work / "link";
    fs::create_directory_symlink(mnt, link);
    const std::string scanThat =
        "the volume mounted there is the image file " + image.string() + ": scan that file instead";
    const HintCase cases[] = {
        {"mount point of an image",
         {"scan", mnt.string() + "/"},
         "cannot open " + mnt.string() + "/",
         scanThat},
        {"the same through a link",
         {"info", link.string() + "/"},
         "cannot open " + link.string() + "/",
         scanThat},
        {"without its trailing /",
         {"scan", mnt.string()},
         "cannot open " + mnt.string() + ": Is a directory",
         "it is a mount point: write it with its trailing \"/\" (" + mnt.string() + "/)"},
    };
    for (const HintCase& c : cases) CheckHint(c, command::Undelete(c.args));
    command::Run("/usr/bin/fusermount", {"-u", mnt.string()});
    fs::remove_all(work);
}

// A block device node owned by root and the group "disk", read by a user in neither.
TEST(VolumeHints, DeviceTheUserMayNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node and drop to another user";
    fs::path work = clitest::TempDir("perm");
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::path node = work / "disk0";
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0660, makedev(7, 250)), 0);
    command::Result group = command::Run("/usr/bin/chgrp", {"disk", node.string()});
    ASSERT_EQ(group.exitCode, 0) << group.err;
    const HintCase c{"device of the group disk",
                     {"scan", node.string()},
                     "cannot open " + node.string() + ": Permission denied",
                     "run as root, or join the group \"disk\" that owns " + node.string()};
    std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups", UNDELETE_CLI_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CheckHint(c, command::Run("/usr/bin/setpriv", args));
    fs::remove_all(work);
}

}  // namespace
