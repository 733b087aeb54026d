/*
 * Decides whether a destination lies on the volume being scanned by comparing byte sources. It
 * takes the st_dev of the destination's nearest existing folder and turns it into sources through
 * the mount table. It then gathers the scanned volume's sources from its mount point and device,
 * or from the image path. Each volume source's related sources are checked against the
 * destination's: the first hit gives the reason text, and no hit gives an empty string.
 */
#include "core/destination_rule.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include "platform/device_file.h"
#include "platform/device_stack.h"
#include "platform/mount_table.h"

namespace app {
namespace {

using platform::ByteSource;

// The st_dev of the file system the destination will be written on: that of the
// destination itself or of its nearest existing parent folder.
bool DestinationDevice(const std::string& destination, dev_t& dev) {
    // An empty destination is looked up as the current folder.
    std::string p = destination.empty() ? "." : destination;
    // The guard bounds the walk upwards. If every ancestor fails stat, "." included, the path
    // stays "." and the loop ends here with false.
    for (int guard = 0; guard < 4096; ++guard) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            p = ".";
        else if (slash == 0)
            p = "/";
        else
            p = p.substr(0, slash);
    }
    return false;
}

bool Contains(const std::vector<ByteSource>& set, const ByteSource& s) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

std::string DestinationConflict(const std::string& volumePath, const std::string& destination,
                                const SystemRoots& roots) {
    dev_t destDev = 0;
    // When no volume is named, or no folder on the destination's way exists, no conflict is
    // reported.
    if (volumePath.empty() || !DestinationDevice(destination, destDev)) return {};
    std::vector<platform::MountEntry> mounts;
    platform::ReadMountTable(roots.mountinfo, mounts);
    const std::vector<ByteSource> destSources = platform::FileSystemSources(destDev, mounts);

    // The sources of the scanned volume as named.
    std::vector<ByteSource> volumeSources;
    bool image = false;
    // A trailing slash marks a mount point. Both the file system under it and the device the mount
    // table names for it count as the volume.
    if (volumePath.back() == '/') {
        struct stat st;
        if (::stat(volumePath.c_str(), &st) == 0)
            volumeSources = platform::FileSystemSources(st.st_dev, mounts);
        std::string device = platform::DeviceForMountPoint(volumePath, roots.mountinfo);
        ByteSource s;
        if (!device.empty() && platform::SourceOfPath(device, s)) volumeSources.push_back(s);
    } else {
        // The engine's form "PATH@OFFSET+LENGTH" names bytes of PATH.
        ByteSource s;
        if (!platform::SourceOfPath(volumePath, s) &&
            !platform::SourceOfPath(platform::ParseVolumeLocation(volumePath).path, s))
            return {};
        // The image flag only changes the wording of the reason.
        image = s.kind == ByteSource::Kind::File;
        volumeSources.push_back(s);
    }

    for (const ByteSource& v : volumeSources) {
        // A file system without a device of its own matches only itself.
        std::vector<ByteSource> related = v.kind == ByteSource::Kind::FileSystem
                                              ? std::vector<ByteSource>{v}
                                              : platform::RelatedSources(v, roots.sysfs);
        for (const ByteSource& d : destSources) {
            if (!Contains(related, d)) continue;
            std::string why =
                std::string("it is on the scanned ") + (image ? "image " : "volume ") + volumePath;
            // The matched device is named when it differs from the volume's own source, e.g. a
            // partition or mapper device reached through the stack.
            if (d.kind == ByteSource::Kind::Block && !(d == v))
                why += " (through " + platform::BlockDeviceName(d.dev, roots.sysfs) + ")";
            return why;
        }
    }
    return {};
}

}  // namespace app
