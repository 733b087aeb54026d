// Where a chosen volume lies and the path the engine opens for it. A volume is a block
// device, a mounted volume's root (a path ending in "/"), an image file, or a volume
// inside a whole-disk image or device, chosen by partition number or byte offset. The
// engine reads a volume inside a larger file through the path form "PATH@OFFSET+LENGTH"
// (bytes; "PATH@OFFSET" runs to the end); every front end builds that form here.
#pragma once
#include <cstdint>
#include <string>
#include "core/partition_table.h"

namespace app {

// What the user chose.
struct VolumeChoice {
    std::string path;   // UTF-8, as given
    int partition = 0;  // 0: none; else the number `ReadPartitionTable` gives the partition
    bool hasOffset = false;
    uint64_t offset = 0;  // bytes into the disk image or device
};

// What the engine opens and how messages name it.
struct LocatedVolume {
    std::string enginePath;  // UTF-8; OpenVolume gets it as UTF-16
    std::string shown;       // "disk.img", "disk.img partition 2", "disk.img at offset 1048576"
};

enum class LocateError {
    None,
    EmptyPath,           // the path is empty
    WindowOnMountPoint,  // a partition or offset given with a mount point
    PartitionAndOffset,  // both given
    NoPartitionTable,    // the disk cannot be read or holds no MBR or GPT
    NoSuchPartition,     // the table has no partition with that number
};

// True for the errors of the choice itself (the user asked for something impossible),
// false for what the disk turned out to hold.
bool IsUsageError(LocateError error);

// Fills `out`, or returns the error with one line of explanation in `message` (without
// a program name in front).
LocateError LocateVolume(const VolumeChoice& choice, LocatedVolume& out, std::string& message);

// The engine path of a whole file or device: the path itself, made unambiguous with "@0"
// when it holds an "@" that would otherwise be read as a window. Mount points pass as given.
std::string WholeVolumePath(const std::string& path);

// The engine path of one partition of the disk at `diskPath`.
std::string PartitionVolumePath(const std::string& diskPath, const PartitionInfo& partition);

}  // namespace app
