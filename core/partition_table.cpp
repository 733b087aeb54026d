/*
 * Reads a disk's partition table through a caller's read function. It starts with the MBR in
 * sector 0; when that has a protective entry it reads the GPT the MBR points to. Otherwise it
 * reads the four primary entries and the logical chain of any extended entry. Checks reject data
 * that only looks like a table: volume boot sectors, bad status bytes, checksum mismatches,
 * overflowing or oversized counts, and loops in the chain. Partitions that start on the disk are
 * listed even when cut short. The path overload opens the device and reports a system error when
 * nothing was found.
 */
#include "core/partition_table.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "core/partition_table_layout.h"
#include "engine/exfat/boot_region.h"
#include "engine/fat_boot_sector.h"
#include "engine/little_endian.h"
#include "engine/ntfs/ntfs_boot_sector.h"
#include "platform/device_file.h"
#include "platform/last_error.h"
#include "platform/wide_string.h"

namespace app {
namespace {

// Caps on GPT entries and on logical partitions, so a corrupt count or chain cannot grow memory or
// reads without bound.
constexpr size_t kMaxGptEntries = 4096;
constexpr size_t kMaxLogical = 128;

// Table-driven reflected CRC-32 with an all-ones start and a final inversion: the checksum GPT
// stores for its header and its entry array.
uint32_t Crc32(const uint8_t* data, size_t length) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Two lower-case hex digits of the low byte, e.g. 0x0B gives "0b".
std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFF);
    return buf;
}

// The first three fields are stored little-endian and the last eight bytes are printed in order.
// The text then matches the upper-case forms GptTypeName compares against.
std::string GuidText(const gpt_guid& g) {
    const uint8_t* d = g.data4;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  unsigned(LoadLe32(g.data1)), unsigned(LoadLe16(g.data2)), unsigned(LoadLe16(g.data3)), d[0],
                  d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return buf;
}

bool HasBootSignature(const master_boot_record& r) {
    return r.boot_signature[0] == 0x55 && r.boot_signature[1] == 0xAA;
}

const char* MbrTypeName(uint8_t type) {
    switch (type) {
        case 0x01:
            return "FAT12";
        case 0x04:
            return "FAT16 (<32 MiB)";
        case 0x06:
            return "FAT16";
        case 0x07:
            return "NTFS/exFAT";
        case 0x0B:
            return "FAT32";
        case 0x0C:
            return "FAT32 (LBA)";
        case 0x0E:
            return "FAT16 (LBA)";
        case 0x05:
        case 0x0F:
        case 0x85:
            return "extended";
        case 0x82:
            return "Linux swap";
        case 0x83:
            return "Linux";
        case 0xEE:
            return "GPT protective";
        case 0xEF:
            return "EFI system";
        default:
            return "";
    }
}

const char* GptTypeName(const std::string& guid) {
    if (guid == "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7") return "Microsoft basic data";
    if (guid == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B") return "EFI system";
    if (guid == "E3C9E316-0B5C-4DB8-817D-F92DF00215AE") return "Microsoft reserved";
    if (guid == "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC") return "Windows recovery";
    if (guid == "0FC63DAF-8483-4772-8E79-3D69D8477DE4") return "Linux filesystem";
    if (guid == "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F") return "Linux swap";
    return "";
}

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// A volume boot sector also ends in 55 AA; it is not a partition table.
// `s` holds 512 bytes.
bool LooksLikeVolumeBootSector(const uint8_t* s) {
    // NTFS or exFAT names settle it. A FAT sector needs a jump opcode and a power-of-two sector
    // size from 512 to 4096 (512 & 511 = 0 passes, 1000 fails). It also needs a non-zero cluster
    // size and "FAT" at either the FAT16 or the FAT32 position.
    if (HasNtfsName(s) || HasExFatName(s)) return true;
    const auto& b = *reinterpret_cast<const fat_boot_sector*>(s);
    uint16_t bps = LoadLe16(b.sector_size);
    bool sizeOk = bps >= 512 && bps <= 4096 && (bps & (bps - 1)) == 0;
    bool jump = b.jump[0] == 0xEB || b.jump[0] == 0xE9;
    auto namesFat = [s](size_t record) {
        return std::memcmp(reinterpret_cast<const fat_extended_boot_record*>(s + record)->fs_type, "FAT",
                           3) == 0;
    };
    return jump && sizeOk && b.sec_per_clus[0] != 0 &&
           (namesFat(kFat16ExtendedBootRecord) || namesFat(kFat32ExtendedBootRecord));
}

// A disk size of 0 means unknown and lets every span pass. The subtraction form avoids the
// overflow that offset + length could reach.
bool FitsDisk(uint64_t offset, uint64_t length, uint64_t diskBytes) {
    if (length == 0) return false;
    if (diskBytes == 0) return true;
    return offset < diskBytes && length <= diskBytes - offset;
}

// A partition is listed when it starts on the disk; one that runs past the end (a copy of
// a failing disk cut short) is listed too, with the bytes it lacks.
bool StartsOnDisk(PartitionInfo& p, uint64_t diskBytes) {
    if (p.length == 0) return false;
    if (diskBytes == 0) return true;
    if (p.offset >= diskBytes) return false;
    // E.g. on a 1,000,000-byte image, a partition at 900,000 of 200,000 bytes has room for
    // 100,000, so missingBytes is 100,000.
    const uint64_t room = diskBytes - p.offset;
    p.missingBytes = p.length > room ? p.length - room : 0;
    return true;
}

bool ReadGpt(const DiskReader& read, uint64_t diskBytes, uint32_t sectorSize, PartitionTable& table) {
    // sectorSize is 512 or more, so the header always fits the buffer.
    std::vector<uint8_t> buffer(sectorSize);
    // The GPT header is in LBA 1, which starts sectorSize bytes into the disk.
    if (!read(sectorSize, buffer.data(), sectorSize)) return false;
    auto& header = *reinterpret_cast<gpt_header*>(buffer.data());
    if (std::memcmp(header.signature, "EFI PART", sizeof header.signature) != 0) return false;
    uint32_t headerSize = LoadLe32(header.header_size);
    if (headerSize < sizeof(gpt_header) || headerSize > sectorSize) return false;
    uint32_t storedCrc = LoadLe32(header.header_crc32);
    // The checksum covers the header with its own CRC field zeroed. The buffer is a local copy, so
    // the change reaches nothing else.
    std::memset(header.header_crc32, 0, sizeof header.header_crc32);
    if (Crc32(buffer.data(), headerSize) != storedCrc) return false;
    uint64_t entriesLba = LoadLe64(header.partition_entry_lba);
    uint32_t count = LoadLe32(header.num_partition_entries);
    uint32_t entrySize = LoadLe32(header.sizeof_partition_entry);
    uint32_t entriesCrc = LoadLe32(header.partition_entry_array_crc32);
    if (count == 0 || count > kMaxGptEntries || entrySize < sizeof(gpt_entry) || entrySize > 4096 ||
        entrySize % 8 != 0)
        return false;
    // Guards the multiplication below. count and entrySize are both capped at 4096, so bytes stays
    // at most 16 MiB.
    if (entriesLba > UINT64_MAX / sectorSize) return false;
    size_t bytes = size_t(count) * entrySize;
    uint64_t at = entriesLba * sectorSize;
    if (!FitsDisk(at, bytes, diskBytes)) return false;
    std::vector<uint8_t> entries(bytes);
    if (!read(at, entries.data(), bytes)) return false;
    if (Crc32(entries.data(), bytes) != entriesCrc) return false;
    // The table is changed only after both checksums match, so a failed try leaves it untouched
    // for the next try or the MBR fallback.
    table.kind = PartitionTable::Kind::Gpt;
    table.sectorSize = sectorSize;
    static const gpt_guid kUnused = {};
    for (uint32_t i = 0; i < count; ++i) {
        const auto& e = *reinterpret_cast<const gpt_entry*>(&entries[size_t(i) * entrySize]);
        // An all-zero type GUID marks an unused slot.
        if (std::memcmp(&e.partition_type_guid, &kUnused, sizeof kUnused) == 0) continue;
        uint64_t first = LoadLe64(e.starting_lba), last = LoadLe64(e.ending_lba);
        // Reversed ranges, and ranges whose byte end would overflow, are skipped.
        if (last < first || last >= UINT64_MAX / sectorSize) continue;
        PartitionInfo p;
        // Numbers follow the slot, so unused slots leave gaps just as the table has them.
        p.number = int(i) + 1;
        p.offset = first * sectorSize;
        p.length = (last - first + 1) * sectorSize;
        if (!StartsOnDisk(p, diskBytes)) continue;
        p.type = GuidText(e.partition_type_guid);
        p.typeName = GptTypeName(p.type);
        std::u16string name;
        // The name is UTF-16LE, read up to its first zero or to the field's end.
        for (size_t k = 0; k + 2 <= sizeof e.partition_name; k += 2) {
            char16_t c = char16_t(LoadLe16(e.partition_name + k));
            if (c == 0) break;
            name += c;
        }
        p.name = platform::Utf8FromWide(name);
        table.partitions.push_back(p);
    }
    return true;
}

void ReadExtended(const DiskReader& read, uint64_t diskBytes, uint32_t sectorSize, uint64_t extStart,
                  PartitionTable& table) {
    // `seen` stops a chain that points back to an EBR already read, and kMaxLogical bounds its
    // length.
    std::set<uint64_t> seen;
    uint64_t ebr = extStart;
    // Logical partitions are numbered from 5, after the four primary slots.
    int number = 5;
    master_boot_record record;
    while (seen.size() < kMaxLogical && seen.insert(ebr).second) {
        if (ebr > UINT64_MAX / sectorSize || !read(ebr * sectorSize, &record, sizeof record)) return;
        if (!HasBootSignature(record)) return;
        const mbr_partition_entry& logical = record.partitions[0];
        const mbr_partition_entry& next = record.partitions[1];
        if (logical.type[0] != 0 && LoadLe32(logical.sectors) != 0) {
            PartitionInfo p;
            p.number = number++;
            // A logical partition starts relative to its own EBR, and the next EBR relative to the
            // extended partition's start. E.g. with extStart 2048 and next.lba_first 100000, the
            // next EBR is sector 102048.
            p.offset = (ebr + LoadLe32(logical.lba_first)) * sectorSize;
            p.length = uint64_t(LoadLe32(logical.sectors)) * sectorSize;
            p.type = Hex2(logical.type[0]);
            p.typeName = MbrTypeName(logical.type[0]);
            if (StartsOnDisk(p, diskBytes)) table.partitions.push_back(p);
        }
        // The chain ends at an entry that is not extended or that has a zero start.
        if (!IsExtended(next.type[0]) || LoadLe32(next.lba_first) == 0) return;
        ebr = extStart + LoadLe32(next.lba_first);
    }
}

}  // namespace

PartitionTable ReadPartitionTable(const DiskReader& read, uint64_t diskBytes, uint32_t sectorSize) {
    PartitionTable table;
    // Sector sizes outside the powers of two from 512 to 4096 fall back to 512.
    if (sectorSize < 512 || sectorSize > 4096 || (sectorSize & (sectorSize - 1)) != 0) sectorSize = 512;
    table.sectorSize = sectorSize;
    master_boot_record mbr;
    if (!read(0, &mbr, sizeof mbr)) return table;
    // Without the 55 AA signature, or with a volume boot sector in sector 0, the table stays
    // Kind::None.
    if (!HasBootSignature(mbr) || LooksLikeVolumeBootSector(reinterpret_cast<const uint8_t*>(&mbr)))
        return table;
    bool anyEntry = false, protective = false;
    for (const mbr_partition_entry& e : mbr.partitions) {
        // A status byte other than 0 or 0x80 means sector 0 is not read as an MBR at all.
        if (e.status[0] != 0 && e.status[0] != 0x80) return table;
        if (e.type[0] != 0) anyEntry = true;
        if (e.type[0] == 0xEE) protective = true;
    }
    if (!anyEntry) return table;
    if (protective) {
        // If the GPT fails at the given size, it is tried again at 4096 when the given size was
        // 512. If both fail, the MBR entries are read as they are.
        if (ReadGpt(read, diskBytes, sectorSize, table)) return table;
        if (sectorSize == 512 && ReadGpt(read, diskBytes, 4096, table)) return table;
    }
    table.kind = PartitionTable::Kind::Mbr;
    for (int i = 0; i < 4; ++i) {
        const mbr_partition_entry& e = mbr.partitions[i];
        const uint8_t type = e.type[0];
        if (type == 0 || LoadLe32(e.sectors) == 0) continue;
        PartitionInfo p;
        p.number = i + 1;
        p.offset = uint64_t(LoadLe32(e.lba_first)) * sectorSize;
        p.length = uint64_t(LoadLe32(e.sectors)) * sectorSize;
        p.type = Hex2(type);
        p.typeName = MbrTypeName(type);
        // An extended entry is kept even when it lies off the disk, so that its chain is still
        // followed.
        if (!StartsOnDisk(p, diskBytes) && !IsExtended(type)) continue;
        table.partitions.push_back(p);
        // The extended start is passed as a sector number; ReadExtended multiplies it by the
        // sector size.
        if (IsExtended(type)) ReadExtended(read, diskBytes, sectorSize, LoadLe32(e.lba_first), table);
    }
    return table;
}

PartitionTable ReadPartitionTable(const std::string& path, std::string* error) {
    std::unique_ptr<platform::DeviceFile> file(platform::DeviceFile::Open(path));
    if (!file) {
        // An open failure returns an empty table along with the system's text for the error.
        if (error) *error = platform::SystemErrorText(platform::GetLastError());
        return {};
    }
    uint64_t bytes = file->Size();
    DWORD readError = 0;
    // The reader keeps the last system error so that a failure can be reported after parsing.
    DiskReader read = [&file, &readError](uint64_t offset, void* buffer, size_t length) {
        if (file->ReadAt(buffer, length, offset)) return true;
        readError = platform::GetLastError();
        return false;
    };
    PartitionTable table = ReadPartitionTable(read, bytes, file->LogicalSectorSize());
    // A read that ends at the end of the data only means the disk is too small for a table.
    if (error && readError && readError != ERROR_HANDLE_EOF_CODE && table.kind == PartitionTable::Kind::None)
        *error = platform::SystemErrorText(readError);
    return table;
}

const char* PartitionKindName(PartitionTable::Kind kind) {
    switch (kind) {
        case PartitionTable::Kind::Mbr:
            return "MBR";
        case PartitionTable::Kind::Gpt:
            return "GPT";
        default:
            return "none";
    }
}

}  // namespace app
