// Recovered files must never be written onto the volume being scanned: that would
// overwrite the very clusters the deleted files still occupy.
//
// "The scanned volume" is every way the same bytes can be reached: the device itself, a
// partition of it (a loop device set up with partitions too), the disk it is a
// partition of, a loop device backed by the image or by the device, device-mapper
// devices built on it, and a mount whose source is the image (FUSE). The device stack is
// walked both ways (sysfs `slaves`/`holders`, partitions and `loop/backing_file`).
// Writing beside an image file, on the file system that holds it, is allowed: it does
// not touch the image's own bytes.
#pragma once
#include <string>

namespace app {

// Where the system describes its devices and mounts; tests may point elsewhere.
struct SystemRoots {
    std::string sysfs = "/sys";
    std::string mountinfo = "/proc/self/mountinfo";
};

// Empty when `destination` may receive files for `volumePath` (the volume as the user
// named it: a block device, a mount point with its trailing "/", or an image file; the
// engine's "PATH@OFFSET+LENGTH" form counts as PATH); otherwise why not, as one short clause
// ("it is on the scanned volume /dev/sdb1").
std::string DestinationConflict(const std::string& volumePath, const std::string& destination,
                                const SystemRoots& roots = {});

}  // namespace app
