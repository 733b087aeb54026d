/*
 * Finds the image or device that a volume location lies on and registers there the areas that a
 * ddrescue map leaves unrescued, recording in BadSectorMap what was registered.
 */
#include "core/bad_sector_map.h"

#include <vector>

#include "platform/ddrescue_map.h"
#include "platform/device_file.h"
#include "platform/known_bad_areas.h"
#include "platform/last_error.h"

namespace app {

std::string BadSectorMapTarget(const std::string& enginePath) {
    std::string file = platform::ParseVolumeLocation(enginePath).path;
    // A path ending in '/' is taken as a mount point and replaced by the device mounted there,
    // which may be empty.
    if (!file.empty() && file.back() == '/') file = platform::DeviceForMountPoint(file);
    return file;
}

bool UseBadSectorMap(const std::string& mapPath, const std::string& enginePath, BadSectorMap& used,
                     std::string& error) {
    std::vector<platform::ByteRange> areas;
    // mapRefused is cleared on entry and set only when the map cannot be read, so the later
    // failures leave it false.
    used.mapRefused = false;
    if (!platform::ReadDdrescueMap(mapPath, areas, error)) {
        used.mapRefused = true;
        return false;
    }
    const std::string file = BadSectorMapTarget(enginePath);
    if (file.empty()) {
        error = "no device is mounted at " + enginePath;
        return false;
    }
    if (!platform::RegisterKnownBadAreas(file, areas)) {
        // The reason is the text of the last system error.
        error = platform::SystemErrorText(platform::GetLastError());
        return false;
    }
    used.file = file;
    used.areas = areas.size();
    used.bytes = 0;
    // The byte total is the sum of the lengths of the registered areas.
    for (const platform::ByteRange& area : areas) used.bytes += area.Length();
    return true;
}

}  // namespace app
