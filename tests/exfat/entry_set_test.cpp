// The exFAT decoders on hand-made bytes: entry sets (counts, in-use bits, checksum, names),
// timestamps with their 10 ms parts and UTC offsets, and the boot sector with its region
// checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/exfat/boot_region.h"
#include "engine/exfat/entry_set.h"
#include "engine/exfat/entry_times.h"
#include "platform/filetime.h"

namespace {

// A set for a file named `name`: File, Stream Extension and File Name entries, checksummed.
std::vector<uint8_t> MakeSet(const std::u16string& name, bool deleted, uint16_t attributes = 0x20) {
    // Each File Name entry holds 15 UTF-16 units, rounded up: 10 units need 1 entry, 200 need 14,
    // so that set is File + Stream + 14 = 16 entries of 32 bytes.
    const uint32_t nameEntries = uint32_t((name.size() + 14) / 15);
    std::vector<uint8_t> set(32 * (2 + nameEntries), 0);
    // 0x85 is the File entry with its in-use bit; byte 1 counts the secondary entries, the stream
    // entry plus the name entries.
    set[0] = 0x85;
    set[1] = uint8_t(1 + nameEntries);
    set[4] = uint8_t(attributes), set[5] = uint8_t(attributes >> 8);
    StoreLe32(&set[8], 0x52A3'6000);  // 2021-05-03 12:00:00
    StoreLe32(&set[12], 0x52A3'6000);
    StoreLe32(&set[16], 0x52A3'6000);
    set[20] = 150;       // + 1.5 s
    // 0x80 marks the offset valid and the low 7 bits count quarter hours, so 8 × 15 min = 2 h.
    set[22] = 0x80 | 8;  // UTC + 2 h
    // 0xC0 is the Stream Extension entry; byte 35 holds the name length in units, 40 the valid
    // data length, 52 the first cluster and 56 the data length, as CarriesNameSizesAndFlags reads
    // back.
    set[32] = 0xC0;
    set[33] = 0x03;  // allocation possible, no FAT chain
    set[35] = uint8_t(name.size());
    StoreLe64(&set[40], 5000);
    StoreLe32(&set[52], 7);
    StoreLe64(&set[56], 9000);
    for (size_t i = 0; i < name.size(); ++i) {
        // Unit i goes to name entry i / 15 at byte 2 + 2 × (i % 15); e.g. unit 16 lands in the
        // second name entry (byte 96) at offset 4.
        uint8_t* e = &set[64 + 32 * (i / 15)];
        e[0] = 0xC1;
        StoreLe16(e + 2 + 2 * (i % 15), name[i]);
    }
    // The checksum, stored at bytes 2–3, is computed while every in-use bit is still set.
    StoreLe16(&set[2], ExFatSetChecksum(set.data(), uint32_t(set.size() / 32), false));
    // Clearing bit 7 of each entry type turns 0x85, 0xC0 and 0xC1 into 0x05, 0x40 and 0x41 without
    // redoing the checksum.
    if (deleted)
        for (size_t at = 0; at < set.size(); at += 32) set[at] &= 0x7F;
    return set;
}

TEST(ExFatEntrySet, DecodesWholeSetsAndRefusesDamagedOnes) {
    const std::u16string longName(200, u'ж');
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        ExFatSetResult result;
        size_t bytesGiven = 0;  // 0: all of them
    };
    const std::vector<Case> cases = {
        {"live set", [] { return MakeSet(u"report.txt", false); }, ExFatSetResult::Ok},
        {"deleted set: checksum with the in-use bits restored", [] { return MakeSet(u"report.txt", true); },
         ExFatSetResult::Ok},
        {"name of 200 units over 14 name entries", [&] { return MakeSet(longName, true); },
         ExFatSetResult::Ok},
        {"wrong checksum",
         [] {
             auto s = MakeSet(u"a.bin", false);
             s[2] ^= 1;
             return s;
         },
         ExFatSetResult::NotASet},
        {"a changed byte",
         [] {
             auto s = MakeSet(u"a.bin", true);
             // Byte 60 lies in the stream entry's data length, a field the checksum covers.
             s[60] ^= 1;
             return s;
         },
         ExFatSetResult::NotASet},
        {"secondary count 1",
         [] {
             auto s = MakeSet(u"a.bin", false);
             // Count 1 leaves room for the stream entry but none for a name.
             s[1] = 1;
             return s;
         },
         ExFatSetResult::NotASet},
        {"secondary count 19",
         [] {
             auto s = MakeSet(u"a.bin", false);
             // One above 18, a stream entry plus 17 name entries of 15 units, enough for a
             // 255-unit name.
             s[1] = 19;
             return s;
         },
         ExFatSetResult::NotASet},
        {"deleted File entry before a live stream entry (slot reused)",
         [] {
             auto s = MakeSet(u"a.bin", true);
             // Only the stream entry regains its in-use bit, so the set mixes live and deleted
             // entries.
             s[32] = 0xC0;
             return s;
         },
         ExFatSetResult::NotASet},
        {"name longer than its name entries",
         [] {
             auto s = MakeSet(u"a.bin", false);
             // 16 units need two name entries, but the set has one.
             s[35] = 16;
             return s;
         },
         ExFatSetResult::NotASet},
        {"name length 0",
         [] {
             auto s = MakeSet(u"a.bin", false);
             s[35] = 0;
             return s;
         },
         ExFatSetResult::NotASet},
        {"not a File entry",
         [] {
             auto s = MakeSet(u"a.bin", false);
             s[0] = 0x81;
             return s;
         },
         ExFatSetResult::NotASet},
        {"set cut by the end of the data", [] { return MakeSet(u"a.bin", false); }, ExFatSetResult::Cut, 64},
        {"less than one entry", [] { return MakeSet(u"a.bin", false); }, ExFatSetResult::Cut, 31},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes();
        ExFatEntrySet set;
        // bytesGiven 0 passes the whole buffer; 64 bytes stop after the stream entry, and 31 bytes
        // hold no full entry.
        EXPECT_EQ(DecodeExFatEntrySet(bytes.data(), c.bytesGiven ? c.bytesGiven : bytes.size(), &set),
                  c.result)
            << c.what;
    }
}

TEST(ExFatEntrySet, CarriesNameSizesAndFlags) {
    // The emoji is a surrogate pair, so the stored length counts two units for it.
    const std::u16string name = u"写真 😀 Ελληνικά-документ.jpg";
    // Attributes 0x21 set read-only and archive but not the 0x10 directory bit.
    std::vector<uint8_t> bytes = MakeSet(name, true, 0x21);
    ExFatEntrySet set;
    ASSERT_EQ(DecodeExFatEntrySet(bytes.data(), bytes.size(), &set), ExFatSetResult::Ok);
    EXPECT_TRUE(set.deleted);
    EXPECT_EQ(set.entryCount, bytes.size() / 32);
    EXPECT_EQ(std::u16string(set.name), name);
    EXPECT_EQ(set.attributes, 0x21);
    EXPECT_FALSE(set.IsDirectory());
    EXPECT_TRUE(set.NoFatChain());
    EXPECT_EQ(set.firstCluster, 7u);
    EXPECT_EQ(set.validDataLength, 5000u);
    EXPECT_EQ(set.dataLength, 9000u);
}

TEST(ExFatTimes, TenMillisecondsAndUtcOffsets) {
    const long long noon = 1620043200;  // 2021-05-03 12:00:00 as written
    struct Case {
        uint8_t tenMs;
        uint8_t offset;
        long long unixSeconds;  // expected, UTC
        uint64_t extraTicks;
    };
    const Case cases[] = {
        {0, 0x80, noon, 0},                             // offset recorded as 0: UTC
        {150, 0x80 | 8, noon - 2 * 3600 + 1, 5000000},  // UTC+2, 1.5 s
        {0, 0x80 | 0x7C, noon + 3600, 0},               // -4 quarter hours: UTC-1
        {199, 0x80, noon + 1, 9900000},
    };
    for (const Case& c : cases) {
        // Each 10 ms unit is 100,000 FILETIME ticks: 150 gives 1 s plus 5,000,000 ticks, and 199
        // gives 1 s plus 9,900,000.
        FILETIME t = ExFatTimeToFileTime(0x52A36000, c.tenMs, c.offset);
        const FILETIME expect = platform::UnixToFileTime(c.unixSeconds);
        // The recorded time minus its offset gives UTC: UTC+2 subtracts 7200 s, and 0x7C, -4
        // quarter hours as a 7-bit signed value, adds 3600 s.
        EXPECT_EQ(FileTimeToU64(t), FileTimeToU64(expect) + c.extraTicks)
            << int(c.tenMs) << " " << int(c.offset);
    }
    // Without a recorded offset the time is local, as on FAT (the tests run with TZ=UTC or not).
    FILETIME local = ExFatTimeToFileTime(0x52A36000, 0, 0);
    // Only a nonzero result is checked, since the local zone of the test run is not fixed.
    EXPECT_NE(FileTimeToU64(local), 0u);
    // A date that does not exist gives no time.
    EXPECT_EQ(FileTimeToU64(ExFatTimeToFileTime(0x53A16000, 0, 0x80)), 0u);
}

// A boot region of 512-byte sectors with a sane exFAT boot sector and its checksum sector.
std::vector<uint8_t> MakeBootRegions() {
    // Two copies of a 12-sector boot region: main at sector 0, backup at sector 12.
    std::vector<uint8_t> r(2 * 12 * 512, 0);
    uint8_t* b = r.data();
    // EB 76 90 is the jump exFAT boot sectors carry; "EXFAT   " at byte 3 is its file system name.
    b[0] = 0xEB, b[1] = 0x76, b[2] = 0x90;
    std::memcpy(b + 3, "EXFAT   ", 8);
    StoreLe64(b + 72, 65536);  // volume length
    StoreLe32(b + 80, 128);    // FAT offset
    StoreLe32(b + 84, 128);    // FAT length
    StoreLe32(b + 88, 256);    // cluster heap offset
    StoreLe32(b + 92, 8000);   // cluster count
    StoreLe32(b + 96, 4);      // root directory
    // Bytes 108–110: sector shift 9 (512 bytes), sectors-per-cluster shift 3 (8 sectors, 4096
    // bytes) and one FAT.
    b[108] = 9, b[109] = 3, b[110] = 1;
    b[510] = 0x55, b[511] = 0xAA;
    const uint32_t sum = ExFatBootChecksum(b, 512);
    // Sector 11 is filled with the 32-bit checksum repeated, 128 times in 512 bytes.
    for (int i = 0; i < 512; i += 4) StoreLe32(b + 11 * 512 + i, sum);
    std::memcpy(b + 12 * 512, b, 12 * 512);
    return r;
}

TEST(ExFatBootRegion, GeometryAndChecksums) {
    std::vector<uint8_t> r = MakeBootRegions();
    ExFatGeometry g;
    ASSERT_TRUE(DecodeExFatBootSector(r.data(), &g));
    // 512 << 3 = 4096; the FAT of 128 sectors at 128 ends where the heap starts at 256.
    EXPECT_EQ(g.BytesPerCluster(), 4096u);
    EXPECT_EQ(g.clusterCount, 8000u);
    ExFatBootRegions ok = CheckExFatBootRegions(r.data(), r.size(), 512);
    EXPECT_TRUE(ok.mainChecksumOk && ok.backupChecksumOk && ok.backupReadable);
    // The volume flags and percent in use change without a new checksum.
    r[106] = 2, r[112] = 50;
    EXPECT_TRUE(CheckExFatBootRegions(r.data(), r.size(), 512).mainChecksumOk);
    // A changed byte of the backup's boot code: only the backup disagrees.
    r[12 * 512 + 300] ^= 0xFF;
    ExFatBootRegions bad = CheckExFatBootRegions(r.data(), r.size(), 512);
    EXPECT_TRUE(bad.mainChecksumOk);
    EXPECT_FALSE(bad.backupChecksumOk);
    // Only the main region present.
    EXPECT_FALSE(CheckExFatBootRegions(r.data(), 12 * 512, 512).backupReadable);
}

TEST(ExFatBootRegion, RefusesFieldsNoVolumeHas) {
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"sector shift 8", 108, 8, 1},
        {"sector shift 13", 108, 13, 1},
        {"cluster beyond 32 MiB", 109, 17, 1},
        {"no FAT", 110, 0, 1},
        {"three FATs", 110, 3, 1},
        {"FAT inside the boot regions", 80, 23, 4},
        {"FAT too short for the clusters", 84, 62, 4},
        {"heap before the FAT's end", 88, 255, 4},
        {"no clusters", 92, 0, 4},
        {"root directory cluster 1", 96, 1, 4},
        {"root directory past the heap", 96, 8002, 4},
    };
    // Each case patches one field of a sound sector: shifts 8 and 13 give 256- and 8192-byte
    // sectors, 9 + 17 gives 64 MiB clusters, FAT offset 23 overlaps the 24 boot-region sectors, 62
    // FAT sectors hold 62 × 128 = 7936 entries against 8002 needed, and valid root clusters run
    // from 2 to 8001.
    for (const Case& c : cases) {
        std::vector<uint8_t> r = MakeBootRegions();
        // Width 1 patches one byte; width 4 a little-endian 32-bit field.
        if (c.width == 1)
            r[c.offset] = uint8_t(c.value);
        else
            StoreLe32(&r[c.offset], c.value);
        ExFatGeometry g;
        EXPECT_FALSE(DecodeExFatBootSector(r.data(), &g)) << c.what;
    }
    std::vector<uint8_t> ntfs = MakeBootRegions();
    // A sector otherwise valid but carrying the NTFS name is refused.
    std::memcpy(ntfs.data() + 3, "NTFS    ", 8);
    ExFatGeometry g;
    EXPECT_FALSE(DecodeExFatBootSector(ntfs.data(), &g));
}

}  // namespace
