/*
 * Resolves a VOLUME argument through app::LocateVolume. On failure it prints the locator's message
 * with control characters escaped by Printable, and returns kExitUsage for usage errors and
 * kExitVolume for any other error.
 */
#include "cli/volume_argument.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/terminal.h"

namespace cli {

int ResolveVolume(const VolumeArgument& arg, ResolvedVolume& out) {
    std::string message;
    app::LocateError error = app::LocateVolume(arg, out, message);
    if (error == app::LocateError::None) return kExitOk;
    std::fprintf(stderr, "undelete: %s\n", Printable(message).c_str());
    return app::IsUsageError(error) ? kExitUsage : kExitVolume;
}

}  // namespace cli
