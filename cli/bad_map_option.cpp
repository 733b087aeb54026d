#include "cli/bad_map_option.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "platform/ddrescue_map.h"
#include "platform/device_file.h"
#include "platform/known_bad_areas.h"
#include "platform/last_error.h"

namespace cli {
namespace {
std::string gMapPath;  // one command per process
}

void AddBadMapOption(CLI::App& app) {
    app.add_option("--bad-map", gMapPath,
                   "GNU ddrescue map file of the image: areas not rescued are read as unreadable")
        ->type_name("MAPFILE");
}

int ApplyBadMap(const ResolvedVolume& volume) {
    if (gMapPath.empty()) return kExitOk;
    std::vector<platform::ByteRange> areas;
    std::string error;
    if (!platform::ReadDdrescueMap(gMapPath, areas, error)) {
        std::fprintf(stderr, "undelete: cannot use the map file %s: %s\n", Printable(gMapPath).c_str(),
                     Printable(error).c_str());
        return kExitUsage;
    }
    std::string device = platform::ParseVolumeLocation(volume.enginePath).path;
    if (!device.empty() && device.back() == '/') device = platform::DeviceForMountPoint(device);
    if (device.empty() || !platform::RegisterKnownBadAreas(device, areas)) {
        std::fprintf(stderr, "undelete: cannot use the map file %s for %s: %s\n", Printable(gMapPath).c_str(),
                     Printable(volume.shown).c_str(),
                     platform::SystemErrorText(platform::GetLastError()).c_str());
        return kExitVolume;
    }
    return kExitOk;
}

}  // namespace cli
