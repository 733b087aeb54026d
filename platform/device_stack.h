// The Linux block-device stack: which devices and files hold the same bytes as another.
// A partition lies on its disk, a device-mapper device on its `slaves`, a loop device on
// its `loop/backing_file` (an image file or another device), and a file system on the
// device or file its mount names. Walking these links both ways from a volume gives every
// form in which its bytes can be reached. sysfs is a parameter so tests can point elsewhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/mount_table.h"

namespace platform {

// One holder of bytes: a block device (by its device number), a regular file (by device
// and inode), or a file system without a device of its own (tmpfs, by its st_dev).
struct ByteSource {
    enum class Kind { Block, File, FileSystem };
    Kind kind = Kind::Block;
    uint64_t dev = 0;  // Block: the device number; File, FileSystem: st_dev
    uint64_t ino = 0;  // File only
    bool operator==(const ByteSource&) const = default;
};

// What `path` names as a source: a block device, a regular file, or nothing (false).
bool SourceOfPath(const std::string& path, ByteSource& out);

// The sources a file system lives on, given the st_dev of a file on it: its block device
// when st_dev is one, the source of its mounts (a device for btrfs and FUSE mounts of a
// device, an image file for FUSE mounts of an image), and the file system itself.
std::vector<ByteSource> FileSystemSources(uint64_t stDev, const std::vector<MountEntry>& mounts);

// Every source sharing bytes with `start`: the start itself; what it is built on (the disk
// of a partition, the slaves of a device-mapper device, the backing of a loop device,
// transitively); and what is built on it (its partitions, holders, loop devices backed by
// it, transitively). Sibling partitions are not included: they hold other bytes.
std::vector<ByteSource> RelatedSources(const ByteSource& start, const std::string& sysfs = "/sys");

// "/dev/NAME" of a block device from sysfs, or "device MAJOR:MINOR".
std::string BlockDeviceName(uint64_t dev, const std::string& sysfs = "/sys");

}  // namespace platform
