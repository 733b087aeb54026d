#include "platform/volume_discovery.h"

#include <sys/statvfs.h>

#include "platform/mount_table.h"
#include "platform/volume_probe.h"
#include "platform/wide_string.h"
#include "platform/win_types.h"

namespace platform {
namespace {

std::string JoinDev(const std::string& root, const std::string& node) {
    if (!root.empty() && root.back() == '/') return root + node;
    return root + "/" + node;
}

}  // namespace

bool EnumerateSystemVolumes(const ListingSources& sources, std::vector<SystemVolume>& volumes) {
    volumes.clear();
    std::vector<BlockDevice> devices;
    if (!ListBlockDevices(sources.sysRoot, devices)) return false;
    std::vector<MountEntry> mounts;
    ReadMountTable(sources.mountinfo, mounts);
    for (BlockDevice& device : devices) {
        if (!device.isPartition && device.hasPartitions) continue;  // its partitions hold the volumes
        SystemVolume volume;
        volume.devicePath = JoinDev(sources.devRoot, device.node);
        volume.driveType = DriveTypeOf(device);
        if (const MountEntry* mount = FirstMountOf(mounts, device.major, device.minor, "/dev/" + device.node))
            volume.mountPoint = mount->mountPoint;
        volume.device = std::move(device);
        volumes.push_back(std::move(volume));
    }
    return true;
}

std::u16string FileSystemDisplayName(const std::string& type, const std::string& version) {
    if (type == "ntfs") return u"NTFS";
    if (type == "vfat" || type == "msdos") {
        if (version == "FAT12" || version == "FAT16" || version == "FAT32") return WideFromUtf8(version);
        return u"FAT";
    }
    if (type == "exfat") return u"exFAT";
    return WideFromUtf8(type);
}

VolumeInformation QueryVolumeInformation(const SystemVolume& volume) {
    VolumeInformation info;
    VolumeProbe probe = ProbeVolume(volume.devicePath);
    if (!probe.found) return info;
    info.found = true;
    info.fileSystemName = FileSystemDisplayName(probe.type, probe.version);
    info.label = WideFromUtf8(probe.label);
    return info;
}

VolumeSpace QueryVolumeSpace(const SystemVolume& volume) {
    VolumeSpace space;
    struct statvfs st {};
    if (!volume.mountPoint.empty() && statvfs(volume.mountPoint.c_str(), &st) == 0 && st.f_frsize != 0) {
        space.totalKnown = space.freeKnown = true;
        space.totalBytes = uint64_t(st.f_blocks) * st.f_frsize;
        space.freeBytes = uint64_t(st.f_bfree) * st.f_frsize;
    } else if (volume.device.sectors != 0 && volume.device.sectors < (UINT64_MAX >> 9)) {
        space.totalKnown = true;
        space.totalBytes = volume.device.sectors * 512;
    }
    return space;
}

bool IsNetworkFileSystem(const std::string& type) {
    static const char* const kNetwork[] = {"nfs",   "nfs4",       "cifs",      "smb3",
                                           "smbfs", "ncpfs",      "afs",       "ceph",
                                           "9p",    "fuse.sshfs", "glusterfs", "fuse.glusterfs"};
    for (const char* t : kNetwork)
        if (type == t) return true;
    return false;
}

uint32_t ResolveRoot(const std::string& root, const ListingSources& sources, BlockDevice* device) {
    std::vector<BlockDevice> devices;
    if (!ListBlockDevices(sources.sysRoot, devices)) return DRIVE_TYPE_UNKNOWN;
    auto pick = [&](const BlockDevice& d) {
        if (device) *device = d;
        return DriveTypeOf(d);
    };
    // A device node.
    for (const std::string& prefix : {JoinDev(sources.devRoot, ""), std::string("/dev/")}) {
        if (root.size() > prefix.size() && root.compare(0, prefix.size(), prefix) == 0) {
            std::string node = root.substr(prefix.size());
            while (!node.empty() && node.back() == '/') node.pop_back();
            for (const BlockDevice& d : devices)
                if (d.node == node) return pick(d);
        }
    }
    // A mounted volume's root.
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(sources.mountinfo, mounts)) return DRIVE_TYPE_NO_ROOT;
    const MountEntry* mount = MountAt(mounts, root);
    if (!mount) return DRIVE_TYPE_NO_ROOT;
    if (IsNetworkFileSystem(mount->fsType)) return DRIVE_TYPE_REMOTE;
    for (const BlockDevice& d : devices)
        if ((d.major == mount->major && d.minor == mount->minor && d.major != 0) ||
            mount->source == "/dev/" + d.node)
            return pick(d);
    if (mount->fsType == "tmpfs" || mount->fsType == "ramfs") return DRIVE_TYPE_RAMDISK;
    return DRIVE_TYPE_UNKNOWN;
}

}  // namespace platform
