// EngineState: the desktop program's one hold on the engine, owned by the main window:
// the entry-point table, the machine's volume list and the shared volume (owned by the
// scan driver, created on first use and reused by every scan and read). Startup and
// Shutdown bracket it; the drive page restarts it whenever it rebuilds its list. The scan
// worker uses the scan driver while a scan runs, and nothing releases it then.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/scan_driver.h"
#include "core/volume_list.h"
#include "engine/interface.h"

class EngineState {
public:
    // Starts the engine (with the program's engine texts) and lists the volumes. 1 when the
    // table is available, also with no volume listed; 0 when it is not.
    int Startup();
    // Releases the volume list and the shared volume (and a snapshot still held with it).
    void Shutdown();

    const UndeleteApi* Api() const { return api_; }
    const std::vector<app::ListedVolume>& Volumes() const { return volumes_; }
    int VolumeListState() const { return volumeListState_; }  // 1 no volumes, 2 list available
    // The scan driver over the shared volume, made on first use; null without an engine.
    app::ScanDriver* ScanDriver();

private:
    const UndeleteApi* api_ = nullptr;        // null: the engine is not available
    std::vector<app::ListedVolume> volumes_;  // EnumerateVolumes, copied
    int volumeListState_ = 0;
    std::unique_ptr<app::ScanDriver> scanDriver_;
};
