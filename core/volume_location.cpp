/*
 * Checks a VolumeChoice and turns it into the engine path and the name shown in messages. Mount
 * points and plain files pass through WholeVolumePath, and a byte offset is appended as "@OFFSET".
 * A partition number is looked up in the disk's partition table and written as offset and length
 * by the platform formatter.
 */
#include "core/volume_location.h"

#include "platform/device_file.h"

namespace app {

bool IsUsageError(LocateError error) {
    return error == LocateError::EmptyPath || error == LocateError::WindowOnMountPoint ||
           error == LocateError::PartitionAndOffset;
}

std::string WholeVolumePath(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    if (path.find('@') == std::string::npos) return path;
    return path + "@0";
}

std::string PartitionVolumePath(const std::string& diskPath, const PartitionInfo& partition) {
    return platform::FormatVolumeLocation({diskPath, partition.offset, partition.length});
}

LocateError LocateVolume(const VolumeChoice& choice, LocatedVolume& out, std::string& message) {
    const std::string& path = choice.path;
    if (path.empty()) {
        message = "the volume path is empty";
        return LocateError::EmptyPath;
    }
    bool mountPoint = path.back() == '/';
    // The usage checks run before any disk is read, with the mount-point check first, so a mount
    // point given with both a partition and an offset reports WindowOnMountPoint.
    if ((choice.partition || choice.hasOffset) && mountPoint) {
        message = "a partition or offset needs a disk image or device, not the mount point " + path;
        return LocateError::WindowOnMountPoint;
    }
    if (choice.partition && choice.hasOffset) {
        message = "give either a partition or an offset, not both";
        return LocateError::PartitionAndOffset;
    }
    out.shown = path;
    if (choice.partition) {
        std::string error;
        PartitionTable table = ReadPartitionTable(path, &error);
        std::string what = "cannot open partition " + std::to_string(choice.partition) + " of " + path + ": ";
        if (table.kind == PartitionTable::Kind::None) {
            // The reader's own error text, when it gave one, replaces the generic wording.
            message = what + (error.empty() ? "it holds no MBR or GPT partition table" : error);
            return LocateError::NoPartitionTable;
        }
        for (const PartitionInfo& p : table.partitions) {
            // The first partition with the requested number wins.
            if (p.number != choice.partition) continue;
            out.enginePath = PartitionVolumePath(path, p);
            out.shown = path + " partition " + std::to_string(p.number);
            return LocateError::None;
        }
        message = what + "its " + PartitionKindName(table.kind) + " table has no partition " +
                  std::to_string(choice.partition);
        return LocateError::NoSuchPartition;
    }
    if (choice.hasOffset) {
        // "@OFFSET" always, even for offset 0, so an "@" inside the path is never misread.
        out.enginePath = path + "@" + std::to_string(choice.offset);
        out.shown = path + " at offset " + std::to_string(choice.offset);
        return LocateError::None;
    }
    out.enginePath = WholeVolumePath(path);
    return LocateError::None;
}

}  // namespace app
