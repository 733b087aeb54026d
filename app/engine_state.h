// The desktop program's one hold on the engine: the entry-point table, the machine's volume
// list and the shared volume (owned by the scan driver, created on first use and reused by
// every scan and read). EngineStartup and EngineShutdown bracket it; the drive page
// restarts it whenever it rebuilds its list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/scan_driver.h"
#include "core/volume_list.h"
#include "engine/interface.h"

struct EngineState {
  const UndeleteApi* api = nullptr;     // null: the engine is not available
  // EnumerateVolumes, copied (the engine's array is released at once).
  std::vector<app::ListedVolume> volumes;
  int volumeListState = 0;  // 1 no volumes, 2 list available
  // Holds the shared volume and the snapshot of the current scan.
  std::unique_ptr<app::ScanDriver> scanDriver;
};

// The one instance of the program (user-interface thread; the scan worker uses the scan
// driver while a scan runs, and nothing releases it then).
EngineState& TheEngineState();

// Starts the engine (with the program's engine texts) and lists the volumes. 1 when the
// table is available, also with no volume listed; 0 when it is not.
int EngineStartup();

// Releases the volume list and the shared volume (and a snapshot still held with it).
void EngineShutdown();

// The scan driver over the shared volume, made on first use; null without an engine.
app::ScanDriver* SharedScanDriver();
