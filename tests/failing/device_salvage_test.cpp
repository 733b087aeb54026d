// Reads of a disk whose chosen sectors fail with EIO (the failing_device FUSE file system):
// only the failing sectors are lost, as zeros, and they are remembered, merged, for the
// rest of the run; a cancel stops the retries.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "failing/failing_disk.h"
#include "platform/device_file.h"
#include "platform/read_damage.h"
#include "platform/read_retry.h"
#include "platform/win_types.h"
#include "platform/last_error.h"

namespace {

// 1 MiB, that is 2048 sectors of 512 bytes.
constexpr size_t kImageBytes = 1 << 20;

class DeviceSalvage : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips, giving the reason, when the FUSE helper cannot be run here.
        if (std::string why = failing::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        image_ = ::testing::TempDir() + "salvage.img";
        bytes_.resize(kImageBytes);
        // Fixed seed, so every run writes the same image.
        std::mt19937 random(7);
        for (auto& b : bytes_) b = uint8_t(random() | 1);  // no zero byte, so zeros mean lost
        std::ofstream(image_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), kImageBytes);
    }
    void TearDown() override {
        // Cleared after each test because CancelStopsTheRetries points the flag at a local atomic
        // that goes out of scope.
        platform::SetReadCancelFlag(nullptr);
        if (!image_.empty()) std::remove(image_.c_str());
    }
    std::string image_;
    std::vector<uint8_t> bytes_;
};

struct SalvageCase {
    const char* name;
    // Byte ranges the mounted disk answers with EIO, given as begin and length.
    std::vector<failing::BadRange> bad;
    uint64_t readAt, readLength;
    std::vector<platform::ByteRange> lost;  // what comes back as zeros and is recorded
};

TEST_F(DeviceSalvage, OnlyTheFailingSectorsAreLostAndRemembered) {
    // In the second case, bytes 8300..8310 lie in sector 8192..8704, so a read of 4096..12288
    // loses that whole sector. In the third, 65024..66048 spans two sectors and must be kept as
    // one range.
    const std::vector<SalvageCase> cases = {
        {"one sector in a large read", {{8192, 512}}, 0, 262144, {{8192, 8704}}},
        {"part of a sector loses the sector", {{8300, 10}}, 4096, 8192, {{8192, 8704}}},
        {"two adjoining sectors merge", {{65024, 1024}}, 0, 131072, {{65024, 66048}}},
        {"two apart stay apart", {{1024, 512}, {200704, 512}}, 0, 262144, {{1024, 1536}, {200704, 201216}}},
        {"a read beside the bad sector loses nothing", {{8192, 512}}, 8704, 4096, {}},
    };
    for (const SalvageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mount and a freshly opened file for each case.
        failing::FailingDisk disk(image_, c.bad);
        ASSERT_TRUE(disk.Mounted()) << disk.Error();
        std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(disk.Path()));
        ASSERT_TRUE(file);
        std::vector<uint8_t> buffer(c.readLength);
        // Created before the read, so its pieces are exactly what this read lost.
        platform::ReadDamageWatch watch;
        ASSERT_TRUE(file->ReadAt(buffer.data(), buffer.size(), c.readAt));
        std::vector<uint8_t> expected(bytes_.begin() + long(c.readAt),
                                      bytes_.begin() + long(c.readAt + c.readLength));
        // Lost ranges are disk offsets; subtracting readAt places them in the buffer.
        for (const platform::ByteRange& r : c.lost)
            std::fill(expected.begin() + long(r.begin - c.readAt), expected.begin() + long(r.end - c.readAt),
                      0);
        EXPECT_TRUE(buffer == expected);
        // Compared as a whole vector, so adjoining lost sectors must come back already merged.
        EXPECT_EQ(file->Unreadable().All(), c.lost);
        ASSERT_EQ(watch.Pieces().size(), c.lost.size());
        for (size_t i = 0; i < c.lost.size(); ++i) {
            // Each piece points into the caller's buffer at the lost range's offset.
            EXPECT_EQ(watch.Pieces()[i].at, buffer.data() + (c.lost[i].begin - c.readAt));
            EXPECT_EQ(watch.Pieces()[i].length, c.lost[i].Length());
        }
    }
}

TEST_F(DeviceSalvage, AKnownBadSectorIsNotAskedForAgain) {
    failing::FailingDisk disk(image_, {{4096, 512}});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(disk.Path()));
    ASSERT_TRUE(file);
    std::vector<uint8_t> buffer(16384);
    ASSERT_TRUE(file->ReadAt(buffer.data(), buffer.size(), 0));
    // The disk would now give the sector; the volume still reads it as lost, consistently.
    disk.SetBad({});
    // Starts after the first read, so only losses from the second read are counted.
    platform::ReadDamageWatch watch;
    ASSERT_TRUE(file->ReadAt(buffer.data(), buffer.size(), 0));
    // 4096 and 4607 are the first and last bytes of the bad sector, and 4608 the first byte after
    // it. Image bytes are never zero, so a zero means lost.
    EXPECT_EQ(buffer[4096], 0);
    EXPECT_EQ(buffer[4607], 0);
    EXPECT_EQ(buffer[4608], bytes_[4608]);
    ASSERT_EQ(watch.Pieces().size(), 1u);
    EXPECT_EQ(watch.Pieces()[0].length, 512u);
}

TEST_F(DeviceSalvage, AWindowKeepsItsRangesRelativeToTheVolume) {
    // The bad sector is at disk byte 66560, which is 1024 bytes into the window that opens at
    // 65536.
    failing::FailingDisk disk(image_, {{65536 + 1024, 512}});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(disk.Path() + "@65536"));
    ASSERT_TRUE(file);
    std::vector<uint8_t> buffer(4096);
    ASSERT_TRUE(file->ReadAt(buffer.data(), buffer.size(), 0));
    // 66560 − 65536 gives 1024..1536, so ranges are counted from the window's start.
    EXPECT_EQ(file->Unreadable().All(), (std::vector<platform::ByteRange>{{1024, 1536}}));
}

TEST_F(DeviceSalvage, CancelStopsTheRetries) {
    failing::FailingDisk disk(image_, {{0, 65536}});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(disk.Path()));
    ASSERT_TRUE(file);
    // Set before the first read, so the retries stop at once.
    std::atomic<bool> cancel{true};
    platform::SetReadCancelFlag(&cancel);
    std::vector<uint8_t> buffer(65536);
    EXPECT_FALSE(file->ReadAt(buffer.data(), buffer.size(), 0));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_CANCELLED_CODE));
    cancel = false;
    // With the flag cleared the read completes. Every sector of the 64 KiB fails, so all 65536
    // bytes are recorded as unreadable.
    EXPECT_TRUE(file->ReadAt(buffer.data(), buffer.size(), 0));
    EXPECT_EQ(file->Unreadable().TotalBytes(), 65536u);
}

TEST_F(DeviceSalvage, ReadsPastTheEndStillFail) {
    failing::FailingDisk disk(image_, {{kImageBytes - 512, 512}});
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(disk.Path()));
    ASSERT_TRUE(file);
    std::vector<uint8_t> buffer(4096);
    // A 4096-byte read at 1 MiB − 1024 runs 3072 bytes past the end. It fails with the end-of-file
    // code even though the last sector is also bad.
    EXPECT_FALSE(file->ReadAt(buffer.data(), buffer.size(), kImageBytes - 1024));
    EXPECT_EQ(platform::GetLastError(), DWORD(ERROR_HANDLE_EOF_CODE));
}

}  // namespace
