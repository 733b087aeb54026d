// One folder met by the results walk. Records form a chain in the order the walk meets
// folders and only point into the snapshot; the scan page owns the chain.
#pragma once

#include "engine/snapshot/records.h"

struct ScanWalkRecord {
    const ENTRY_NAME* name = nullptr;       // null for the root
    const SNAPSHOT_ENTRY* entry = nullptr;  // the folder
    ScanWalkRecord* next = nullptr;
};
