// The device stack walk on a sysfs tree built in the test: a disk with two partitions and a
// device-mapper device on the second, walked down from the disk (partitions, holders) and
// up from the mapper device (slaves, the disk of a partition).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/device_stack.h"

namespace {

namespace fs = std::filesystem;
using platform::ByteSource;

// Builds a block-device source from major:minor with the last field zero; Has compares whole
// sources with ==, so that field has to match too.
ByteSource Block(unsigned major, unsigned minor) {
    return ByteSource{ByteSource::Kind::Block, makedev(major, minor), 0};
}

bool Has(const std::vector<ByteSource>& set, const ByteSource& s) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

TEST(DeviceStack, HoldersAndSlavesAreWalkedBothWays) {
    // Per-process scratch root standing in for /sys; any leftover tree at that path is removed
    // first.
    fs::path sys = fs::temp_directory_path() / ("undelete-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(sys);
    // Partitions are subdirectories of their disk, as in sysfs, while dm-7 sits beside the disk
    // and is tied to vdz2 only through the holders and slaves links.
    fs::path disk = sys / "devices/virtual/block/vdz", p1 = disk / "vdz1", p2 = disk / "vdz2",
             dm = sys / "devices/virtual/block/dm-7";
    for (const fs::path& d : {p1, p2, dm, p2 / "holders", dm / "slaves", sys / "dev/block"})
        fs::create_directories(d);
    // Each dev file holds major:minor and a partition file marks a partition; the dev/block
    // entries map those numbers back to the directories.
    std::ofstream(disk / "dev") << "252:0\n";
    std::ofstream(p1 / "dev") << "252:1\n";
    std::ofstream(p1 / "partition") << "1\n";
    std::ofstream(p2 / "dev") << "252:2\n";
    std::ofstream(p2 / "partition") << "2\n";
    std::ofstream(dm / "dev") << "253:7\n";
    fs::create_directory_symlink(dm, p2 / "holders/dm-7");
    fs::create_directory_symlink(p2, dm / "slaves/vdz2");
    fs::create_directory_symlink(disk, sys / "dev/block/252:0");
    fs::create_directory_symlink(p1, sys / "dev/block/252:1");
    fs::create_directory_symlink(p2, sys / "dev/block/252:2");
    fs::create_directory_symlink(dm, sys / "dev/block/253:7");

    // Every source in related must be in the walk's result and none in unrelated; vdz1 shares only
    // the disk, so walking from it must reach neither vdz2 nor dm-7.
    const struct {
        const char* what;
        ByteSource start;
        std::vector<ByteSource> related, unrelated;
    } cases[] = {
        {"disk: partitions and the mapper device on one",
         Block(252, 0),
         {Block(252, 1), Block(252, 2), Block(253, 7)},
         {}},
        {"mapper device: its slave and that one's disk",
         Block(253, 7),
         {Block(252, 2), Block(252, 0)},
         {Block(252, 1)}},
        {"partition: its disk and its holder, not its sibling",
         Block(252, 2),
         {Block(252, 0), Block(253, 7)},
         {Block(252, 1)}},
        {"other partition: no mapper device", Block(252, 1), {Block(252, 0)}, {Block(252, 2), Block(253, 7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ByteSource> got = platform::RelatedSources(c.start, sys.string());
        // The starting source is always part of its own result.
        EXPECT_TRUE(Has(got, c.start));
        for (const ByteSource& s : c.related) EXPECT_TRUE(Has(got, s)) << major(s.dev) << ":" << minor(s.dev);
        for (const ByteSource& s : c.unrelated)
            EXPECT_FALSE(Has(got, s)) << major(s.dev) << ":" << minor(s.dev);
    }
    // The name comes from the directory the tree holds for 253:7; a number with no dev/block entry
    // falls back to a text with its major and minor.
    EXPECT_EQ(platform::BlockDeviceName(makedev(253, 7), sys.string()), "/dev/dm-7");
    EXPECT_EQ(platform::BlockDeviceName(makedev(1, 99), sys.string()), "device 1:99");
    fs::remove_all(sys);
}

}  // namespace
