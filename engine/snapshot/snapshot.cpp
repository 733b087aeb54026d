/*
 * Wraps CSnapshot for callers. TakeSnapshot puts the application's callback behind a progress
 * adapter, runs Take and passes the root back. DeleteSnapshot clears the snapshot before deleting
 * it.
 */
#include "engine/snapshot/snapshot.h"

#include <cstdlib>

ExtentList* ProcessExtentList() {
    static ExtentList list{0, nullptr, nullptr};
    return &list;
}

void FreeExtentList(ExtentList* list) {
    if (!list) return;
    std::free(list->starts);
    std::free(list->lengths);
    list->count = 0;
    list->starts = nullptr;
    list->lengths = nullptr;
}

int32_t TakeSnapshot(CSnapshot* snapshot, uint32_t flags, SNAPSHOT_ENTRY** root, ProgressCallback callback,
                     uint32_t user, ExtentList** extents) {
    if (!snapshot) return 0;
    // The adapter lives only for this call, so Take must not keep it.
    CSnapshotProgressDlgTmpl adapter(callback, user);
    int32_t result = snapshot->Take(&adapter, flags, extents);
    // The root is handed back even when Take returns 0.
    if (root) *root = snapshot->root;
    return result;
}

void DeleteSnapshot(CSnapshot* snapshot) {
    if (!snapshot) return;
    snapshot->Clear();
    delete snapshot;
}
