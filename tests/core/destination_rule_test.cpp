// The scanned-volume rule on real device stacks: a whole-disk image set up as a loop device
// with partitions (`losetup -P`, nodes made by `partx -a` where no udev runs), a second loop
// device on the same image, and a loop device backed by a partition, with ext4 file
// systems mounted on them. Needs root and loop devices; says why when it cannot run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/destination_rule.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

// Drops trailing newlines and spaces only. For example, losetup --show prints "/dev/loop3\n",
// which becomes "/dev/loop3".
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Each test starts from a 40M image with two partitions, set up as a loop device with partition
// nodes, and ext4 mounted from p1 on dir/m1. Every loop device and mount made is recorded so that
// TearDown can undo them.
class DeviceStack : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
        // The pid in the folder name keeps parallel runs apart. remove_all clears anything a
        // crashed earlier run left behind.
        dir = fs::temp_directory_path() / ("undelete-stack-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        image = (dir / "disk.img").string();
        ASSERT_EQ(command::Run("/usr/bin/truncate", {"-s", "40M", image}).exitCode, 0);
        // Start and size are in sectors. Partition 1 spans 2048 up to 2048+38912 = 40960, where
        // partition 2 begins and runs to the end of the image.
        auto part = command::Run("/usr/sbin/sfdisk", {"-q", image},
                                 "start=2048, size=38912, type=83\nstart=40960, type=83\n");
        ASSERT_EQ(part.exitCode, 0) << part.err;
        // -P scans the partition table, -f takes the first free loop device, and --show prints its
        // name.
        auto loop = command::Run("/usr/sbin/losetup", {"-P", "-f", "--show", image});
        if (loop.exitCode != 0) GTEST_SKIP() << "no loop device here: " << loop.err;
        disk = Trim(loop.out);
        // Recorded before any later skip, so that TearDown still detaches the device.
        loops.push_back(disk);
        // Partition nodes can be missing where no udev runs; partx -a makes them.
        if (!fs::exists(disk + "p1")) command::Run("/usr/bin/partx", {"-a", disk});
        if (!fs::exists(disk + "p1"))
            GTEST_SKIP() << "no partition nodes for " << disk << " (partx -a made none)";
        ASSERT_TRUE(Mount(disk + "p1", "m1")) << "cannot mount ext4 on " << disk << "p1";
    }
    void TearDown() override {
        // Unmounts come before detaching, and both go in reverse order. A loop device made later
        // may be backed by a partition of an earlier one, as with the device over p2.
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) command::Run("/usr/bin/umount", {*it});
        for (auto it = loops.rbegin(); it != loops.rend(); ++it)
            command::Run("/usr/sbin/losetup", {"-d", *it});
        // dir is still empty when SetUp skipped before setting it, so nothing is removed then.
        if (!dir.empty()) fs::remove_all(dir);
    }
    bool Mount(const std::string& device, const std::string& name) {
        // -F makes mkfs write without asking, even on a whole device. The function returns false
        // before anything is recorded.
        if (command::Run("/usr/sbin/mkfs.ext4", {"-q", "-F", device}).exitCode != 0) return false;
        fs::create_directories(dir / name);
        if (command::Run("/usr/bin/mount", {device, (dir / name).string()}).exitCode != 0) return false;
        // A mount point is recorded only after a successful mount, so TearDown unmounts only real
        // mounts.
        mounts.push_back((dir / name).string());
        return true;
    }
    // Returns the new loop device, or an empty string when losetup fails. Only successes are
    // recorded for detaching.
    std::string Loop(const std::string& backing) {
        auto r = command::Run("/usr/sbin/losetup", {"-f", "--show", backing});
        std::string dev = Trim(r.out);
        if (r.exitCode == 0) loops.push_back(dev);
        return r.exitCode == 0 ? dev : std::string();
    }

    fs::path dir;
    std::string image, disk;
    std::vector<std::string> loops, mounts;
};

TEST_F(DeviceStack, EveryFormOfTheScannedBytesIsRefused) {
    // A loop device on the second partition, with its own file system.
    std::string onPartition = Loop(disk + "p2");
    ASSERT_FALSE(onPartition.empty());
    ASSERT_TRUE(Mount(onPartition, "m2"));
    // A second loop device on the whole image.
    std::string again = Loop(image);
    ASSERT_FALSE(again.empty());

    // These "out" folders are never created. The final checks prove that DestinationConflict did
    // not create them either.
    const std::string m1 = (dir / "m1" / "out").string(), m2 = (dir / "m2" / "out").string();
    const struct {
        const char* what;
        std::string volume, destination;
        std::string why;  // empty: allowed
    } cases[] = {
        {"image, destination on its losetup -P partition", image, m1,
         "it is on the scanned image " + image + " (through " + disk + "p1)"},
        {"image, destination on a loop device over its partition", image, m2,
         "it is on the scanned image " + image + " (through " + onPartition + ")"},
        {"image, destination beside it", image, (dir / "out").string(), ""},
        {"whole loop device, destination on its partition", disk, m1,
         "it is on the scanned volume " + disk + " (through " + disk + "p1)"},
        {"the partition itself", disk + "p1", m1, "it is on the scanned volume " + disk + "p1"},
        {"the partition, from the other side", disk + "p1", dir.string(), ""},
        {"a sibling partition holds other bytes", disk + "p2", m1, ""},
        {"a partition, destination on a loop device backed by it", disk + "p2", m2,
         "it is on the scanned volume " + disk + "p2 (through " + onPartition + ")"},
        {"another loop device on the same image", again, m1,
         "it is on the scanned volume " + again + " (through " + disk + "p1)"},
        {"the mount point scanned", (dir / "m1").string() + "/", m1,
         "it is on the scanned volume " + (dir / "m1").string() + "/"},
        {"a mount point, destination elsewhere", (dir / "m1").string() + "/", m2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // DestinationConflict returns an empty string when the destination is allowed, or
        // otherwise the reason, which must match exactly.
        EXPECT_EQ(app::DestinationConflict(c.volume, c.destination), c.why);
    }
    // The destination folders were only looked at, never made.
    EXPECT_FALSE(fs::exists(m1));
    EXPECT_FALSE(fs::exists(m2));
}

TEST_F(DeviceStack, DeviceMapperBuiltOnThePartitionIsRefused) {
    const std::string name = "undelete-test-" + std::to_string(::getpid());
    auto dm = command::Run("/usr/sbin/dmsetup",
                           {"create", "--noudevsync", name, "--table", "0 40960 linear " + disk + "p2 0"});
    if (dm.exitCode != 0) GTEST_SKIP() << "device-mapper is not available here: " << dm.err;
    std::string node = "/dev/mapper/" + name;
    // The conflict is computed only when the mount worked. Its result is kept so that cleanup can
    // run before any assertion.
    bool mounted = Mount(node, "dm");
    std::string why =
        mounted ? app::DestinationConflict(image, (dir / "dm" / "out").string()) : std::string();
    if (mounted) {
        // The mapped device is unmounted by hand, and dropped from mounts, because the mapping is
        // removed next.
        command::Run("/usr/bin/umount", {mounts.back()});
        mounts.pop_back();
    }
    // The mapping is removed before ASSERT can end the test, since TearDown knows only mounts and
    // loop devices.
    command::Run("/usr/sbin/dmsetup", {"remove", "--noudevsync", name});
    ASSERT_TRUE(mounted);
    // Only the start of the reason is checked, not which device it goes through.
    EXPECT_NE(why.find("it is on the scanned image " + image), std::string::npos) << why;
}

}  // namespace
