/*
 * Builds a VolumeFailure from the engine's last status. The reason joins the status text and the
 * system text. For a failed open, a hint is chosen by inspecting the path with stat and the mount
 * table. For an unrecognised file system on a plain path, the kind of partition table found there
 * is reported instead. The mount-table and sysfs locations come in as parameters.
 */
#include "core/volume_failure.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "core/engine_status.h"
#include "core/partition_table.h"
#include "platform/block_devices.h"
#include "platform/mount_table.h"

namespace app {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The hints for a mount point (a path ending in "/") the engine could not open.
std::string MountPointHint(const std::string& path, uint32_t systemCode, const std::string& mountinfo,
                           const std::string& sysRoot) {
    std::vector<platform::MountEntry> mounts;
    const platform::MountEntry* mount =
        platform::ReadMountTable(mountinfo, mounts) ? platform::MountAt(mounts, path) : nullptr;
    // If there is no mount entry, an existing folder gets a hint and anything else gets none.
    if (!mount) {
        if (IsFolder(path))
            return "nothing is mounted at " + path + "; give a mount point, a block device or an image file";
        return {};
    }
    struct stat st {};
    // A regular file as the mount source means an image file was mounted directly.
    bool sourceExists = ::stat(mount->source.c_str(), &st) == 0;
    if (sourceExists && S_ISREG(st.st_mode))
        return "the volume mounted there is the image file " + mount->source + ": scan that file instead";
    if (sourceExists && S_ISBLK(st.st_mode)) {
        // The block device's major and minor numbers are traced through sysfs to a backing file;
        // an empty result means the device has none.
        std::string image = platform::LoopBackingFile(major(st.st_rdev), minor(st.st_rdev), sysRoot);
        if (!image.empty())
            return "the volume mounted there is the image file " + image + ": scan that file instead";
        if (systemCode == ERROR_ACCESS_DENIED_CODE) return PermissionHint(mount->source);
        return {};
    }
    // Reached when the source is neither a regular file nor a block device, or does not exist at
    // all.
    return "the file system mounted there (" + mount->fsType + ") has no block device to read";
}

}  // namespace

std::string PermissionHint(const std::string& path) {
    struct stat st {};
    // A path that stat cannot reach still gets the general advice, without a group name.
    if (::stat(path.c_str(), &st) != 0) return "run as root, or join the group that owns " + path;
    std::string group;
    char buf[4096];
    struct group gr {};
    struct group* found = nullptr;
    if (getgrgid_r(st.st_gid, &gr, buf, sizeof buf, &found) == 0 && found) group = found->gr_name;
    // If the group is 0 or its name is unknown, the only advice left is to run as root.
    if (group.empty() || st.st_gid == 0) return "run as root to read " + path;
    return "run as root, or join the group \"" + group + "\" that owns " + path;
}

VolumeFailure ExplainVolumeFailure(const UndeleteApi* api, const VolumeChoice& choice,
                                   const std::string& mountinfo, const std::string& sysRoot) {
    VolumeFailure out;
    EngineStatusReport status = LastEngineStatus(api);
    // An open failure is said by the system's text alone; other statuses name what failed.
    if (status.code == STATUS_OPEN_FAILED && !status.systemText.empty())
        out.reason = status.systemText;
    else if (status.systemText.empty())
        out.reason = status.text;
    else
        out.reason = status.text + ": " + status.systemText;

    const std::string& path = choice.path;
    // A partition or offset means the path is a whole disk, so the partition-table probe below is
    // skipped.
    bool window = choice.partition || choice.hasOffset;
    if (path.empty()) return out;
    if (status.code == STATUS_OPEN_FAILED) {
        // Checked in order: mount point, folder, then access denied; any other open failure gets
        // no hint.
        if (path.back() == '/') {
            out.hint = MountPointHint(path, status.systemCode, mountinfo, sysRoot);
        } else if (IsFolder(path)) {
            std::vector<platform::MountEntry> mounts;
            if (platform::ReadMountTable(mountinfo, mounts) && platform::MountAt(mounts, path))
                out.hint = "it is a mount point: write it with its trailing \"/\" (" + path +
                           "/) to scan the volume mounted there";
            else
                out.hint =
                    "it is a folder, not a mount point; give a block device, the mount point of a volume "
                    "(ending in \"/\") or an image file";
        } else if (status.systemCode == ERROR_ACCESS_DENIED_CODE) {
            out.hint = PermissionHint(path);
        }
    } else if (status.code == STATUS_UNKNOWN_FS && !window && path.back() != '/') {
        PartitionTable table = ReadPartitionTable(path, nullptr);
        if (table.kind != PartitionTable::Kind::None) out.wholeDiskTable = PartitionKindName(table.kind);
    }
    return out;
}

}  // namespace app
