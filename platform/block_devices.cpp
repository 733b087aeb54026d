/*
 * Reads the kernel's sysfs block-device folder under a chosen root, turns each entry into a
 * BlockDevice, and maps such a record onto a Windows drive type. ListBlockDevices collects the
 * entry names and sorts them with NaturalLess. It fills each record from small attribute files
 * through ReadAttribute and NodeName. It takes the disk-wide traits (removable, optical, floppy,
 * RAM, loop) from the whole disk's folder, so a partition inherits them from its disk. A second
 * pass over the finished list marks the disks that own partitions, and DriveTypeOf works only on a
 * filled record and reads no files.
 */
#include "platform/block_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>

#include "platform/decimal.h"
#include "platform/win_types.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Each major number is tested on the whole disk next to a name or attribute test, so a device
// matched by either one is classified.
constexpr uint32_t kRamDiskMajor = 1;
constexpr uint32_t kFloppyMajor = 2;
constexpr uint32_t kLoopMajor = 7;
constexpr uint32_t kScsiCdromMajor = 11;

// First line of a sysfs attribute, trailing blanks removed; empty when missing.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // A missing, unreadable or empty file all yield an empty string, which the callers compare
    // against "1" or test for emptiness.
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The device node named in the uevent file (DEVNAME=), else the kernel name with
// "!" standing for "/" as the kernel writes it.
std::string NodeName(const fs::path& dir, const std::string& name) {
    std::ifstream in(dir / "uevent");
    std::string line;
    while (in && std::getline(in, line))
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8) return line.substr(8);
    std::string node = name;
    std::replace(node.begin(), node.end(), '!', '/');
    return node;
}

// "prefix" followed by at least one digit and nothing else.
bool IsNumbered(const std::string& name, const char* prefix) {
    std::string p = prefix;
    // The name must be strictly longer than the prefix, so "fd" alone does not match while "fd0"
    // does.
    if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) return false;
    return std::all_of(name.begin() + long(p.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Walks both names together: where both hold a digit, whole digit runs compare as numbers, and
// otherwise single characters compare as unsigned bytes. For "sda2" against "sda10" the letters
// match, the runs "2" and "10" differ in length, and so "sda2" comes first.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
            // Compare the digit runs by value: strip leading zeros, then length, then digits.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // With leading zeros stripped, a longer run is the larger number; runs of equal length
            // fall through to a digit-by-digit compare, so "007" and "7" count as equal and
            // scanning goes on.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one name runs out first, the one with fewer characters left sorts first; equal
    // remainders give false.
    return a.size() - i < b.size() - j;
}

std::string LoopBackingFile(uint32_t major, uint32_t minor, const std::string& sysRoot) {
    return ReadAttribute(fs::path(sysRoot) / "dev" / "block" /
                         (std::to_string(major) + ":" + std::to_string(minor)) / "loop" / "backing_file");
}

bool ListBlockDevices(const std::string& sysRoot, std::vector<BlockDevice>& devices) {
    devices.clear();
    fs::path classDir = fs::path(sysRoot) / "class" / "block";
    // opendir sets errno on failure, and that errno is what callers see after the false return.
    DIR* dir = opendir(classDir.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    // Sorting the names before any records are built makes the output order independent of readdir
    // order.
    std::sort(names.begin(), names.end(), NaturalLess);

    for (const std::string& name : names) {
        BlockDevice d;
        d.name = name;
        fs::path self = classDir / name;
        d.node = NodeName(self, name);
        ParseDevNumber(ReadAttribute(self / "dev"), d.major, d.minor);
        uint64_t sectors = 0;
        // A size that does not parse leaves sectors at 0, which DriveTypeOf treats as an empty
        // device.
        if (ParseUnsigned(ReadAttribute(self / "size"), sectors)) d.sectors = sectors;
        d.hidden = ReadAttribute(self / "hidden") == "1";
        std::error_code ec;
        d.isPartition = fs::exists(self / "partition", ec);

        // A partition's folder sits inside its disk's folder.
        fs::path diskDir = self;
        d.disk = name;
        uint32_t diskMajor = d.major;
        if (d.isPartition) {
            // The class entry is a link whose resolved target lies inside the disk's own folder;
            // that parent is used only if it has a dev file. Otherwise diskDir stays the
            // partition's folder and the partition is classified from its own attributes.
            fs::path real = fs::canonical(self, ec);
            if (!ec && real.has_parent_path() && fs::exists(real.parent_path() / "dev", ec)) {
                diskDir = real.parent_path();
                d.disk = diskDir.filename().string();
                uint32_t minor = 0;
                ParseDevNumber(ReadAttribute(diskDir / "dev"), diskMajor, minor);
            }
        }
        d.removable = ReadAttribute(diskDir / "removable") == "1";
        d.cdrom = diskMajor == kScsiCdromMajor || ReadAttribute(diskDir / "device" / "type") == "5";
        d.floppy = diskMajor == kFloppyMajor || IsNumbered(d.disk, "fd");
        d.ramDisk = diskMajor == kRamDiskMajor || IsNumbered(d.disk, "ram") || IsNumbered(d.disk, "zram");
        d.loop = diskMajor == kLoopMajor || IsNumbered(d.disk, "loop");
        if (d.loop) d.hasBackingFile = !ReadAttribute(diskDir / "loop" / "backing_file").empty();
        devices.push_back(std::move(d));
    }
    // This runs as a separate pass because a disk's partitions come after it in the list, so they
    // are not yet present when the disk's own record is built.
    for (BlockDevice& disk : devices) {
        if (disk.isPartition) continue;
        disk.hasPartitions = std::any_of(devices.begin(), devices.end(), [&](const BlockDevice& p) {
            return p.isPartition && p.disk == disk.name;
        });
    }
    return true;
}

// The checks run in order and an earlier trait wins: a hidden device is never a drive, an optical
// drive is CD-ROM even if removable, and a floppy counts as removable even with zero sectors.
uint32_t DriveTypeOf(const BlockDevice& device) {
    if (device.hidden) return DRIVE_TYPE_NO_ROOT;
    if (device.cdrom) return DRIVE_TYPE_CDROM;
    if (device.ramDisk) return DRIVE_TYPE_RAMDISK;
    if (device.loop && !device.hasBackingFile) return DRIVE_TYPE_NO_ROOT;
    if (device.floppy) return DRIVE_TYPE_REMOVABLE;
    if (device.sectors == 0) return DRIVE_TYPE_NO_ROOT;
    // An extended-partition container (one or two sectors) holds no volume.
    if (device.isPartition && device.sectors <= 2) return DRIVE_TYPE_NO_ROOT;
    return device.removable ? DRIVE_TYPE_REMOVABLE : DRIVE_TYPE_FIXED;
}

}  // namespace platform
