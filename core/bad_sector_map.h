// A GNU ddrescue map file applied to the image or device a volume lies on: every area the
// map does not mark as rescued is read as unreadable (zeros, reported as lost) by every
// volume opened on that file from then on, as if the disk had failed there. The command
// line's --bad-map and the desktop program's "Bad-sector map" choice both come here.
#pragma once
#include <cstdint>
#include <string>

namespace app {

struct BadSectorMap {
    std::string file;         // the image or device the areas were registered for
    uint64_t areas = 0;       // areas not rescued, merged
    uint64_t bytes = 0;       // their bytes
    bool mapRefused = false;  // on failure: the map itself (unreadable, not a ddrescue map)
};

// Reads the map at `mapPath` and registers its areas for the file `enginePath` (see
// volume_location.h: an image, a device, "PATH@OFFSET+LENGTH" or a mount point's root)
// lies on; a later map for the same file replaces the earlier one. False with one line of
// reason in `error` when the map cannot be read or is not a ddrescue map, or the file
// cannot be examined.
bool UseBadSectorMap(const std::string& mapPath, const std::string& enginePath, BadSectorMap& used,
                     std::string& error);

// The image or device `enginePath` lies on (empty when a mount point has no device).
std::string BadSectorMapTarget(const std::string& enginePath);

}  // namespace app
