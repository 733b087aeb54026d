// undelete info VOLUME: what kind of volume it is and its geometry.
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>

#include "core/engine_session.h"
#include "core/volume_description.h"
#include "cli/commands.h"
#include "cli/scan_options.h"
#include "cli/terminal.h"

namespace cli {

int RunInfo(int argc, char** argv) {
    CLI::App app(
        "Tells the file system of VOLUME, its sector and cluster size, its size and (FAT, exFAT)\n"
        "its number of clusters; for exFAT also whether its two boot regions' checksums match.",
        "undelete info");
    app.footer(kVolumeHelp);
    VolumeArgument arg;
    AddVolumeOptions(app, arg);
    // A result of 0 or more (help shown, or a parse error) ends the command with that code; a
    // negative result goes on.
    if (int rc = ParseCommandLine(app, "info", argc, argv); rc >= 0) return rc;

    ResolvedVolume volume;
    // ResolveVolume has already printed why on failure, so its nonzero code is just passed on.
    if (int rc = ResolveVolume(arg, volume)) return rc;
    const UndeleteApi* api = app::Engine();
    if (!api) {
        std::fputs("undelete: the recovery engine is not available on this system\n", stderr);
        return kExitVolume;
    }
    app::VolumeDescription d;
    std::string error;
    // An empty error means the engine could not open the volume, which PrintVolumeFailure
    // explains. A nonempty one is a read problem described by DescribeVolume.
    if (!app::DescribeVolume(api, volume.enginePath, d, error)) {
        if (error.empty())
            PrintVolumeFailure(api, "open", arg, volume);
        else
            std::fprintf(stderr, "undelete: cannot read %s: %s\n", Printable(volume.shown).c_str(),
                         error.c_str());
        return kExitVolume;
    }
    std::printf("file system:       %s\n", d.fileSystem.c_str());
    std::printf("bytes per sector:  %u\n", unsigned(d.bytesPerSector));
    std::printf("bytes per cluster: %u\n", unsigned(d.bytesPerCluster));
    std::printf("volume size:       %" PRIu64 " bytes\n", d.volumeBytes);
    // NTFS is given no cluster count line; every other file system gets one.
    if (d.fileSystem != "NTFS") std::printf("clusters:          %" PRIu64 "\n", d.clusters);
    if (d.fileSystem == "exFAT")
        std::printf("boot regions:      %s\n",
                    d.bootRegionWarning.empty() ? "checksums match" : d.bootRegionWarning.c_str());
    // This goes to stderr for any file system with a warning, not only exFAT, so a piped stdout
    // does not hide it.
    if (!d.bootRegionWarning.empty())
        std::fprintf(stderr, "undelete: warning: %s: %s\n", Printable(volume.shown).c_str(),
                     d.bootRegionWarning.c_str());
    return kExitOk;
}

}  // namespace cli
