// Why the engine could not open or scan a volume, in the system's own words (the Linux
// error text, never a Windows error number), with a hint where one helps: a folder that
// is not a mount point, a mount point written without its trailing "/", a mount point
// backed by an image file, a device the user may not read.
#pragma once
#include <string>
#include "core/volume_location.h"
#include "engine/interface.h"

namespace app {

struct VolumeFailure {
    std::string reason;  // "Permission denied", "not an NTFS, FAT or exFAT volume", ...
    std::string hint;    // one sentence, or empty
    // The path is a whole disk holding this partition table ("MBR" or "GPT"): a volume
    // inside it has to be chosen. The front end says how; `hint` is then empty.
    std::string wholeDiskTable;
};

// What lets this user read `path`: "run as root, or join the group "disk" that owns
// /dev/sdb1"; "run as root to read /dev/sdb1" when root's group owns it; the first form
// without a group name when `path` cannot be looked at. The one wording of that advice in
// both front ends.
std::string PermissionHint(const std::string& path);

// Explains the engine's last status after OpenVolume or TakeSnapshot failed for `choice`.
// `mountinfo` and `sysRoot` are parameters so tests can use fixtures.
VolumeFailure ExplainVolumeFailure(const UndeleteApi* api, const VolumeChoice& choice,
                                   const std::string& mountinfo = "/proc/self/mountinfo",
                                   const std::string& sysRoot = "/sys");

}  // namespace app
