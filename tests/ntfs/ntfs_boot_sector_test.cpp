// The NTFS boot sector decoder: every field at its place and width, the power form of the
// cluster size, and the name test.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/little_endian.h"
#include "engine/ntfs/ntfs_boot_sector.h"

namespace {

// The cases show the rule: stored values up to 0x80 are the sector count itself, values from 0xF0
// up are read as a negative byte n and give 2 to the power of -n (0xFF is 2, 0xF4 is 4096, 0xF0 is
// 65536), and 0x81 to 0xEF give 0.
TEST(NtfsBootSector, SectorsPerClusterCountsUpTo128ThenPowersOfTwo) {
    const struct {
        uint8_t stored;
        uint32_t sectors;
    } cases[] = {{0, 0},       {1, 1},        {8, 8},    {0x80, 128}, {0xFF, 2},
                 {0xF4, 4096}, {0xF0, 65536}, {0xEF, 0}, {0x81, 0}};
    for (const auto& c : cases) {
        // Tags a failure with the stored byte, since every case runs through one line.
        SCOPED_TRACE(int(c.stored));
        EXPECT_EQ(NtfsSectorsPerCluster(c.stored), c.sectors);
    }
}

TEST(NtfsBootSector, DecodesEveryFieldAtItsPlace) {
    uint8_t sector[512] = {};
    // Lays the boot sector struct over a zeroed 512-byte buffer, so each field is written in place
    // and can then be checked at its raw offset.
    auto& b = *reinterpret_cast<ntfs_boot_sector*>(sector);
    std::memcpy(b.oem_id, "NTFS    ", 8);
    StoreLe16(b.bytes_per_sector, 4096);
    b.sectors_per_cluster[0] = 0xF3;  // 2^13 sectors
    StoreLe64(b.number_of_sectors, 0x0102030405060708ull);
    StoreLe64(b.mft_lcn, 0x1112131415161718ull);
    StoreLe64(b.mftmirr_lcn, 0x2122232425262728ull);
    b.clusters_per_mft_record[0] = 0xF6;  // -10: 1024 bytes
    EXPECT_TRUE(HasNtfsName(sector));
    const NtfsBootFields f = DecodeNtfsBootSector(sector);
    EXPECT_EQ(f.bytesPerSector, 4096u);
    // 0xF3 is -13 as a signed byte, so 2^13 gives 8192.
    EXPECT_EQ(f.sectorsPerCluster, 8192u);
    EXPECT_EQ(f.totalSectors, 0x0102030405060708ull);
    EXPECT_EQ(f.mftCluster, 0x1112131415161718ull);
    EXPECT_EQ(f.mftMirrorCluster, 0x2122232425262728ull);
    // The MFT record field comes back as the signed raw value, not as a byte count.
    EXPECT_EQ(f.clustersPerMftRecord, -10);
    // The places the format gives them.
    EXPECT_EQ(LoadLe64(sector + 40), f.totalSectors);
    EXPECT_EQ(LoadLe64(sector + 48), f.mftCluster);
    // The record field is one byte wide, at offset 64.
    EXPECT_EQ(sector[64], 0xF6);

    // Only the last of the eight name bytes differs, so the name test looks at the trailing spaces
    // too.
    std::memcpy(b.oem_id, "NTFS   X", 8);
    EXPECT_FALSE(HasNtfsName(sector));
}

}  // namespace
