// Linux discovery of the machine's volumes, the system queries behind the volume listing
// and the volume icons: the block devices of sysfs, their mount points from mountinfo,
// their sizes from statvfs (or the device), their file system and label from the
// superblock probe, and the drive type behind a root (network and tmpfs rules). Which
// volumes are listed and how a record is filled stays with the engine's listing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/block_devices.h"

namespace platform {

// Where discovery looks: the sysfs root, the mountinfo file and the folder holding the
// device nodes. Tests point these at fixture trees.
struct ListingSources {
    std::string sysRoot = "/sys";
    std::string mountinfo = "/proc/self/mountinfo";
    std::string devRoot = "/dev";
};

// One volume the system enumerates: a partition, or a disk that has no partitions.
struct SystemVolume {
    BlockDevice device;
    std::string devicePath;  // the device node below the device root ("/dev/sdb1")
    uint32_t driveType = 0;  // the system drive type (DriveTypeOf)
    std::string mountPoint;  // its first mount of the whole file system, empty when none
};

// The machine's volumes in system order (natural order of kernel names). Without a
// mount table every volume counts as not mounted. False with errno set when the device
// list cannot be read.
bool EnumerateSystemVolumes(const ListingSources& sources, std::vector<SystemVolume>& volumes);

// The file-system name as the system names it: "NTFS", "FAT12", "FAT16", "FAT32",
// "exFAT", otherwise the probe's own type.
std::u16string FileSystemDisplayName(const std::string& type, const std::string& version);

// File-system name and label of a volume; found is false when the device cannot be read
// or holds nothing the probe knows.
struct VolumeInformation {
    bool found = false;
    std::u16string fileSystemName;
    std::u16string label;
};
VolumeInformation QueryVolumeInformation(const SystemVolume& volume);

// Capacity and free space: statvfs of the mount point (all free space, not the caller's
// share); a volume that is not mounted has the device's size and no known free space.
struct VolumeSpace {
    bool totalKnown = false;
    bool freeKnown = false;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};
VolumeSpace QueryVolumeSpace(const SystemVolume& volume);

// A file system reached over the network (nfs, cifs, sshfs, ...).
bool IsNetworkFileSystem(const std::string& type);

// The drive type behind a root: a device node ("/dev/sdb1") or a mounted volume's root
// ("/media/stick/"). 0 when nothing is known about the root, 1 when it is no root,
// 4 for a network file system, 6 for tmpfs and ramfs; fills `device` when a block
// device was found.
uint32_t ResolveRoot(const std::string& root, const ListingSources& sources, BlockDevice* device);

}  // namespace platform
