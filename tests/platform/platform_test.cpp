// Platform layer: MulDiv, error texts, wide formatting, mount-point lookup, time.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <vector>

#include "platform/device_file.h"
#include "platform/filetime.h"
#include "platform/last_error.h"
#include "platform/mount_table.h"
#include "platform/muldiv.h"
#include "platform/wide_string.h"

TEST(Platform, MulDivRoundsAndRejectsOverflow) {
    EXPECT_EQ(platform::MulDiv(10, 3, 4), 8);  // 7.5 rounds up
    EXPECT_EQ(platform::MulDiv(-10, 3, 4), -8);
    EXPECT_EQ(platform::MulDiv(1000000, 1000000, 1000), 1000000000);
    EXPECT_EQ(platform::MulDiv(5, 5, 0), -1);
    EXPECT_EQ(platform::MulDiv(INT32_MAX, 4, 2), -1);
}

TEST(Platform, ErrnoMapsToWindowsCodesWithTexts) {
    EXPECT_EQ(platform::ErrnoToWinError(ENOENT), 2u);
    EXPECT_EQ(platform::ErrnoToWinError(EACCES), 5u);
    EXPECT_EQ(platform::SystemErrorText(5), "Permission denied");
    EXPECT_EQ(platform::SystemErrorText(0x7777), "Unknown error 30583");
    // End of data has no errno twin but still gets a text of its own.
    EXPECT_EQ(platform::SystemErrorText(38), "Reached the end of the file (the image may be cut short).");
}

TEST(Platform, FormatWideHandlesIntegersAndCutsToCapacity) {
    WCHAR out[16];
    long long args[] = {7, -1};
    platform::FormatWide(out, 16, u"n=%d u=%u %%", args, 2);
    EXPECT_EQ(platform::Utf8FromWide(out), "n=7 u=429496729");  // cut to 15 characters
    platform::FormatWide(out, 16, u"%04d|%s", args, 1);
    EXPECT_EQ(platform::Utf8FromWide(out), "0007|%s");
}

TEST(Platform, MountPointResolvesToTheVisibleMount) {
    auto path = std::filesystem::temp_directory_path() / "undelete-mountinfo";
    {
        std::ofstream f(path);
        f << "22 1 8:1 / /mnt/data rw,relatime shared:1 - vfat /dev/null rw\n";
        f << "23 1 0:5 / /mnt/my\\040disk rw - tmpfs tmpfs rw\n";
    }
    EXPECT_EQ(platform::DeviceForMountPoint("/mnt/data/", path.string()), "");
    EXPECT_EQ(platform::GetLastError(), 50u);  // /dev/null is not a block device
    EXPECT_EQ(platform::DeviceForMountPoint("/mnt/nothing/", path.string()), "");
    EXPECT_EQ(platform::GetLastError(), 2u);
    std::filesystem::remove(path);
}

TEST(Platform, VolumeLocationSyntax) {
    auto w = platform::ParseVolumeLocation("/img/disk.img@1048576+2048");
    EXPECT_EQ(w.path, "/img/disk.img");
    EXPECT_EQ(w.offset, 1048576u);
    EXPECT_EQ(w.length, 2048u);
    EXPECT_EQ(platform::ParseVolumeLocation("/img/a@b.img").path, "/img/a@b.img");
    EXPECT_EQ(platform::FormatVolumeLocation(w), "/img/disk.img@1048576+2048");
}

TEST(Platform, DosTimesAndCalendarRoundTrip) {
    FILETIME ft{};
    // 2023-06-15 12:34:56
    WORD date = WORD(((2023 - 1980) << 9) | (6 << 5) | 15);
    WORD time = WORD((12 << 11) | (34 << 5) | (56 / 2));
    ASSERT_TRUE(platform::DosDateTimeToFileTime(date, time, &ft));
    platform::SYSTEMTIME st{};
    ASSERT_TRUE(platform::FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2023);
    EXPECT_EQ(st.wMonth, 6);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wSecond, 56);
    EXPECT_FALSE(platform::DosDateTimeToFileTime(WORD((1 << 5) | 0), 0, &ft));  // day 0

    setenv("TZ", "UTC-2", 1);  // two hours east of UTC
    tzset();
    FILETIME local{}, utc{};
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(&ft, &local));
    EXPECT_EQ(FileTimeToU64(local) - FileTimeToU64(ft), 2ull * 3600 * 10000000);
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(FileTimeToU64(utc), FileTimeToU64(ft));
    unsetenv("TZ");
    tzset();
}

// Local times to UTC agree with mktime second for second around both daylight-saving
// changes of a year (the hour whose offset changes inside it, the hour that comes twice),
// and follow TZ when it changes in between.
TEST(Platform, LocalTimesFollowTheZoneAcrossItsChanges) {
    constexpr long long kEpochDiff = 11644473600LL, kTicks = 10000000LL;
    auto viaMktime = [](long long secs) {
        time_t tt = time_t(secs);
        struct tm fields {};
        gmtime_r(&tt, &fields);
        fields.tm_isdst = -1;
        return (long long)mktime(&fields);
    };
    auto converted = [&](long long secs) {
        FILETIME local = U64ToFileTime(uint64_t((secs + kEpochDiff) * kTicks + 1234567));
        FILETIME utc{};
        EXPECT_TRUE(platform::LocalFileTimeToFileTime(&local, &utc));
        uint64_t v = FileTimeToU64(utc);
        EXPECT_EQ(v % kTicks, 1234567u);
        return (long long)(v / kTicks) - kEpochDiff;
    };
    // Central European rules, written out so no zone file is needed: 2023-03-26 02:00
    // springs to 03:00, 2023-10-29 03:00 falls back to 02:00; and the same with the changes
    // at half past, inside an hour.
    const long long spring = 1679796000;  // 2023-03-26 02:00 as local wall-clock seconds
    const long long autumn = 1698544800;  // 2023-10-29 02:00
    for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC-2", "CET-1CEST,M3.5.0,M10.5.0/3",
                             "XST-1XDT,M3.5.0/2:30,M10.5.0/3:30"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (long long base : {spring, autumn})
            for (long long s = base - 2 * 3600; s < base + 3 * 3600; s += 599)
                ASSERT_EQ(converted(s), viaMktime(s)) << zone << " at local second " << s;
    }
    setenv("TZ", "UTC-2", 1);
    tzset();
    EXPECT_EQ(converted(spring + 7200), spring + 7200 - 7200);
    unsetenv("TZ");
    tzset();
}

// The one mount-table reader: octal escapes in mount points and sources undone, mount
// points found by the path as written, relative, or through a symbolic link.
TEST(MountTable, UnescapesAndResolvesPaths) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/undelete-mounts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = fs::canonical(pattern);
    fs::create_directory(dir / "real dir");
    fs::create_directory_symlink(dir / "real dir", dir / "link");
    const std::string escapedDir = [&] {
        std::string out;
        for (char c : (dir / "real dir").string()) out += c == ' ' ? std::string("\\040") : std::string(1, c);
        return out;
    }();
    const fs::path table = dir / "mountinfo";
    {
        std::ofstream f(table);
        f << "22 1 8:1 / /mnt/my\\040disk rw - vfat /dev/sdb1 rw\n";
        f << "23 1 8:2 / /mnt/tab\\011new\\012back\\134slash rw - vfat /images/a\\040b.img rw\n";
        f << "not a mount line\n";
        f << "24 1 8:3 / " << escapedDir << " rw shared:5 - ntfs /dev/sdc1 rw\n";
    }
    std::vector<platform::MountEntry> mounts;
    ASSERT_TRUE(platform::ReadMountTable(table.string(), mounts));
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/my disk");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/tab\tnew\nback\\slash");
    EXPECT_EQ(mounts[1].source, "/images/a b.img");
    EXPECT_EQ(mounts[2].mountPoint, (dir / "real dir").string());

    const struct {
        std::string path;
        const char* source;  // null: no mount there
    } cases[] = {
        {"/mnt/my disk", "/dev/sdb1"},
        {"/mnt/my disk/", "/dev/sdb1"},
        {"/mnt/tab\tnew\nback\\slash/", "/images/a b.img"},
        {(dir / "real dir").string() + "/", "/dev/sdc1"},
        {(dir / "link").string() + "/", "/dev/sdc1"},
        {fs::relative(dir / "real dir").string() + "/", "/dev/sdc1"},
        {(dir / "elsewhere").string() + "/", nullptr},
        {"/mnt/my", nullptr},
    };
    for (const auto& c : cases) {
        const platform::MountEntry* m = platform::MountAt(mounts, c.path);
        if (!c.source) {
            EXPECT_EQ(m, nullptr) << c.path;
        } else {
            ASSERT_NE(m, nullptr) << c.path;
            EXPECT_EQ(m->source, c.source) << c.path;
        }
    }
    EXPECT_FALSE(platform::ReadMountTable((dir / "missing").string(), mounts));
    fs::remove_all(dir);
}
