// The VOLUME argument of the commands, with --partition N or --offset BYTES, resolved to
// the path the engine opens by the application's volume location rules.
#pragma once
#include "core/volume_location.h"

namespace cli {

using VolumeArgument = app::VolumeChoice;
using ResolvedVolume = app::LocatedVolume;

// Fills `out`, or prints one line and returns the exit code (2 for an impossible choice,
// 3 when the disk holds no such volume). 0 on success.
int ResolveVolume(const VolumeArgument& arg, ResolvedVolume& out);

}  // namespace cli
