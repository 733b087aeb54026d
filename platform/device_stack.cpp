/*
 * Reads sysfs to find the block devices, loop backings and files that hold the same bytes.
 * SourceOfPath and FileSystemSources turn paths and st_dev values into ByteSource keys.
 * RelatedSources then walks breadth-first from one key twice: once toward what it is built on
 * (partition parent, slaves) and once toward what is built on it (partitions, holders). Loop
 * devices link to their backing in both walks. Each sysfs read fails softly: a missing file,
 * folder or link yields nothing, not an error.
 */
#include "platform/device_stack.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/decimal.h"

namespace platform {
namespace {

// Gives the first line without its newline, or an empty string when the file cannot be read.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

// The sysfs folder of a block device ("/sys/devices/.../block/sdb/sdb1"); empty if none.
std::string BlockDir(uint64_t dev, const std::string& sysfs) {
    // /sys/dev/block/MAJ:MIN is a symlink; resolving it gives the device's folder, whose last part
    // is the kernel name.
    std::string link = sysfs + "/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    char real[PATH_MAX];
    if (!::realpath(link.c_str(), real)) return {};
    return real;
}

// The device number a sysfs block folder names in its "dev" file.
bool DevOfDir(const std::string& dir, uint64_t& dev) {
    uint32_t maj = 0, min = 0;
    // A sysfs block folder's "dev" file holds the device's major:minor pair.
    if (!ParseDevNumber(ReadLine(dir + "/dev"), maj, min)) return false;
    dev = makedev(maj, min);
    return true;
}

// The devices listed in a sysfs link folder ("slaves", "holders").
void LinkedDevices(const std::string& dir, std::vector<uint64_t>& out) {
    for (const std::string& n : Entries(dir)) {
        char real[PATH_MAX];
        uint64_t dev = 0;
        // Each entry is a symlink to another device's folder, which is resolved to read its device
        // number.
        if (::realpath((dir + "/" + n).c_str(), real) && DevOfDir(real, dev)) out.push_back(dev);
    }
}

struct LoopDevice {
    uint64_t dev;
    ByteSource backing;
};

std::vector<LoopDevice> LoopDevices(const std::string& sysfs) {
    std::vector<LoopDevice> loops;
    const std::string root = sysfs + "/class/block";
    for (const std::string& n : Entries(root)) {
        if (n.compare(0, 4, "loop") != 0) continue;
        std::string dir = root + "/" + n;
        std::string file = ReadLine(dir + "/loop/backing_file");
        LoopDevice loop{};
        // A loop without a backing file, or whose backing path no longer stats, is skipped.
        if (file.empty() || !DevOfDir(dir, loop.dev) || !SourceOfPath(file, loop.backing)) continue;
        loops.push_back(loop);
    }
    return loops;
}

}  // namespace

bool SourceOfPath(const std::string& path, ByteSource& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISBLK(st.st_mode)) {
        // A block device is keyed by the device it names (st_rdev), a regular file by its file
        // system and inode, and anything else is refused.
        out = ByteSource{ByteSource::Kind::Block, uint64_t(st.st_rdev), 0};
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        out = ByteSource{ByteSource::Kind::File, uint64_t(st.st_dev), uint64_t(st.st_ino)};
        return true;
    }
    return false;
}

std::vector<ByteSource> FileSystemSources(uint64_t stDev, const std::vector<MountEntry>& mounts) {
    // stDev goes in both as a file system and as a block device, so it matches either kind of
    // start.
    std::vector<ByteSource> out{ByteSource{ByteSource::Kind::FileSystem, stDev, 0}};
    out.push_back(ByteSource{ByteSource::Kind::Block, stDev, 0});
    for (const MountEntry& m : mounts) {
        // Only mounts of this device whose source is an absolute path are used; names such as
        // "tmpfs" are skipped.
        if (makedev(m.major, m.minor) != stDev || m.source.empty() || m.source[0] != '/') continue;
        ByteSource s;
        if (SourceOfPath(m.source, s) && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

std::vector<ByteSource> RelatedSources(const ByteSource& start, const std::string& sysfs) {
    // Loop devices are listed once and shared by both walks.
    std::vector<LoopDevice> loops = LoopDevices(sysfs);
    std::vector<ByteSource> found{start};
    // Two walks: upward (what it is built on) and downward (what is built on it). A loop
    // device and its backing are the same bytes, so that link is followed in both.
    for (int down = 0; down < 2; ++down) {
        // seen is reset for each walk so that each walk explores fully; found gathers both walks
        // without duplicates.
        std::vector<ByteSource> seen{start};
        std::deque<ByteSource> queue{start};
        auto add = [&](const ByteSource& s) {
            if (std::find(seen.begin(), seen.end(), s) != seen.end()) return;
            seen.push_back(s);
            queue.push_back(s);
            if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
        };
        // Expansion stops once 4096 sources have been seen in a walk.
        while (!queue.empty() && seen.size() < 4096) {
            ByteSource s = queue.front();
            queue.pop_front();
            for (const LoopDevice& l : loops) {
                if (l.backing == s) add(ByteSource{ByteSource::Kind::Block, l.dev, 0});
                if (s.kind == ByteSource::Kind::Block && l.dev == s.dev) add(l.backing);
            }
            // Files and file systems have no sysfs folder; only loop links expand them.
            if (s.kind != ByteSource::Kind::Block) continue;
            std::string dir = BlockDir(s.dev, sysfs);
            if (dir.empty()) continue;
            std::vector<uint64_t> next;
            if (down) {
                for (const std::string& n : Entries(dir)) {
                    uint64_t dev = 0;
                    // Child folders that hold a "partition" file are this disk's partitions.
                    if (Exists(dir + "/" + n + "/partition") && DevOfDir(dir + "/" + n, dev))
                        next.push_back(dev);
                }
                LinkedDevices(dir + "/holders", next);
            } else {
                uint64_t dev = 0;
                // A partition's folder lies inside its disk's folder, so ".../block/sdb/sdb1"
                // takes its disk from ".../block/sdb".
                if (Exists(dir + "/partition") && DevOfDir(dir.substr(0, dir.rfind('/')), dev))
                    next.push_back(dev);
                LinkedDevices(dir + "/slaves", next);
            }
            for (uint64_t dev : next) add(ByteSource{ByteSource::Kind::Block, dev, 0});
        }
    }
    return found;
}

std::string BlockDeviceName(uint64_t dev, const std::string& sysfs) {
    std::string dir = BlockDir(dev, sysfs);
    // The kernel name is the resolved folder's last part, for example "sdb1" becomes "/dev/sdb1".
    if (!dir.empty()) return "/dev/" + dir.substr(dir.rfind('/') + 1);
    return "device " + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

}  // namespace platform
