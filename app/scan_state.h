// Process-wide scan state shared by the scan page, the scan worker and the results view:
// the pause and cancel flags (written on the user-interface thread, read by the worker, so
// atomic), the first-result mark and the node counter, and the chain of folders the results
// walk visits.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/snapshot/records.h"

struct ScanControl {
  std::atomic<int> scanPaused{0};
  std::atomic<int> scanCancelRequested{0};
  std::atomic<int> scanWorkerRunning{0};
  std::atomic<int> firstResultShown{0};
  std::atomic<int32_t> nodeCounter{0};
};

// The one instance of the program.
ScanControl& TheScanControl();

// One folder met by the results walk; records form a chain in the order the walk meets
// folders and only point into the snapshot.
struct ScanWalkRecord {
  const ENTRY_NAME* name = nullptr;       // null for the root
  const SNAPSHOT_ENTRY* entry = nullptr;  // the folder
  ScanWalkRecord* next = nullptr;
};
