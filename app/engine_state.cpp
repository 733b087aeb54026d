/*
 * Startup fetches the engine table and copies the volume list. Shutdown drops the list and the
 * scan driver. ScanDriver creates the driver on first use, and only when a table exists.
 */
#include "app/engine_state.h"

#include <string>

#include "core/engine_session.h"

int EngineState::Startup() {
    api_ = app::Engine();
    if (!api_) return 0;
    std::string error;
    const bool listed = app::ListVolumes(api_, volumes_, error);
    // A failed listing counts the same as an empty one: state 1.
    volumeListState_ = listed && !volumes_.empty() ? 2 : 1;
    return 1;
}

void EngineState::Shutdown() {
    if (!api_) return;
    volumes_.clear();
    volumeListState_ = 0;
    scanDriver_.reset();  // releases the snapshot, closes and deletes the shared volume
}

app::ScanDriver* EngineState::ScanDriver() {
    if (!api_) return nullptr;
    if (!scanDriver_) scanDriver_ = std::make_unique<app::ScanDriver>(api_);
    return scanDriver_.get();
}
