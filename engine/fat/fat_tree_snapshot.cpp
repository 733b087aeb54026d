// CFatTreeSnapshot: the start of a take and the release of the tree.
#include "engine/fat/fat_tree_snapshot.h"

#include "engine/fat/tree_walk.h"
#include "engine/volume.h"

void ReleaseFatTree(SNAPSHOT_ENTRY* directory) {
    if (!directory) return;
    TreeStack stack;
    if (!HasChildArray(directory) || !stack.Push(directory)) {
        FreeSnapshotEntry(directory);
        return;
    }
    while (!stack.Empty()) {
        TreeStack::Frame& f = stack.Top();
        if (f.index >= f.dir->childCount) {
            SNAPSHOT_ENTRY* done = f.dir;
            stack.Pop();
            FreeSnapshotEntry(done);
            continue;
        }
        SNAPSHOT_ENTRY* child = f.dir->children[f.index++].entry;
        if (!child) continue;
        if (HasChildArray(child) && stack.Push(child)) continue;
        // Files, folders without children; and when memory for the walk ran out, a folder
        // whose contents are left behind rather than freed by recursion.
        FreeSnapshotEntry(child);
    }
}

int32_t CFatTreeSnapshot::BeginTake(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions,
                                    ExtentList** extents, uint32_t kind) {
    progress = progressDlg;
    options = takeOptions;
    if (extents) *extents = nullptr;
    if (!volume || !volume->IsOpen()) return SetStatus(STATUS_NOT_OPEN);
    if (volume->kind != kind || volume->GetClusterSize() == 0) return SetStatus(STATUS_NOT_FAT);
    Clear();
    return 1;
}

void CFatTreeSnapshot::ReleaseTree() {
    if (root) {
        if (deletedFolderAdded && root->children && root->childCount > 0) {
            SNAPSHOT_ENTRY* folder = root->children[root->childCount - 1].entry;
            --root->childCount;
            FreeSnapshotEntry(folder);  // its names and its array, not the entries it lists
        }
        ReleaseFatTree(root);
        root = nullptr;
    }
    deletedFolderAdded = 0;
    rootCapacity = 0;
}
