// A front end's hold on the engine: initialised once per process with the engine texts'
// string table, then reached only through the table.
#pragma once
#include "engine/interface.h"

namespace app {

// The engine's table, or null when the engine is not available on this system.
const UndeleteApi* Engine();

}  // namespace app
