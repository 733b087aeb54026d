/*
 * Adds the --bad-map option to a command and later applies the map it names. AddBadMapOption must
 * run before parsing, since parsing stores the path. ApplyBadMap runs once the volume is resolved
 * and passes the path, with the volume's engine path, to UseBadSectorMap. With no option it does
 * nothing. A map refused for itself is a usage error, and any other failure is a volume error.
 */
#include "cli/bad_map_option.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "core/bad_sector_map.h"

namespace cli {
namespace {
// A single file-scope path is enough because each process runs only one command.
std::string gMapPath;  // one command per process
}

void AddBadMapOption(CLI::App& app) {
    app.add_option("--bad-map", gMapPath,
                   "GNU ddrescue map file of the image: areas not rescued are read as unreadable")
        ->type_name("MAPFILE");
}

int ApplyBadMap(const ResolvedVolume& volume) {
    if (gMapPath.empty()) return kExitOk;
    app::BadSectorMap used;
    std::string error;
    if (app::UseBadSectorMap(gMapPath, volume.enginePath, used, error)) return kExitOk;
    // mapRefused means the map file itself was rejected, so the volume is not named and the exit
    // code is the usage one.
    if (used.mapRefused) {
        std::fprintf(stderr, "undelete: cannot use the map file %s: %s\n", Printable(gMapPath).c_str(),
                     Printable(error).c_str());
        return kExitUsage;
    }
    std::fprintf(stderr, "undelete: cannot use the map file %s for %s: %s\n", Printable(gMapPath).c_str(),
                 Printable(volume.shown).c_str(), Printable(error).c_str());
    return kExitVolume;
}

}  // namespace cli
