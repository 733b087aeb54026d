#include "app/engine_state.h"

#include <string>

#include "core/engine_session.h"

EngineState& TheEngineState() {
  static EngineState state;
  return state;
}

int EngineStartup() {
  EngineState& state = TheEngineState();
  state.api = app::Engine();
  if (!state.api) return 0;
  std::string error;
  const bool listed = app::ListVolumes(state.api, state.volumes, error);
  state.volumeListState = listed && !state.volumes.empty() ? 2 : 1;
  return 1;
}

void EngineShutdown() {
  EngineState& state = TheEngineState();
  if (!state.api) return;
  state.volumes.clear();
  state.volumeListState = 0;
  state.scanDriver.reset();  // releases the snapshot, closes and deletes the shared volume
}

app::ScanDriver* SharedScanDriver() {
  EngineState& state = TheEngineState();
  if (!state.api) return nullptr;
  if (!state.scanDriver) state.scanDriver = std::make_unique<app::ScanDriver>(state.api);
  return state.scanDriver.get();
}
