// --bad-map MAPFILE: the map file GNU ddrescue wrote while copying a dying disk. Every area
// it does not mark as rescued is read as unreadable (zeros, reported as lost), as if the
// disk had failed there, so files that lay on it are not offered as sound.
#pragma once
#include "cli/volume_argument.h"

namespace CLI {
class App;
}

namespace cli {

void AddBadMapOption(CLI::App& app);

// Reads the map given with --bad-map (if any) and registers its areas for the image or
// device of `volume`. 0, or the exit code after one line saying why the map is refused.
int ApplyBadMap(const ResolvedVolume& volume);

}  // namespace cli
