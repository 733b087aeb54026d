// CExFatSnapshot: the take sequence and clearing.
#include "engine/exfat/exfat_snapshot.h"

#include <new>

#include "engine/fat/fat_snapshot.h"
#include "engine/volume.h"

CSnapshot* NewExFatSnapshot(VolumeAccess* volume) { return new (std::nothrow) CExFatSnapshot(volume); }

void CExFatSnapshot::ReleaseTables() {
    std::vector<uint32_t>().swap(fat);
    std::vector<uint8_t>().swap(bitmap);
    std::vector<uint8_t>().swap(marks);
    std::vector<FILE_DATA>().swap(files);
    std::vector<PENDING_DIR>().swap(pending);
    std::vector<CLAIM_RANGE>().swap(claimRanges);
    std::vector<uint8_t>().swap(runList);
}

void CExFatSnapshot::Clear() {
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
    bitmapMissing = false;
    bitmapStatus = 0;
    validEnd = freeCount = usedCount = 0;
    progressDone = progressTotal = 0;
    ReleaseTables();
}

int32_t CExFatSnapshot::Take(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions, ExtentList** extents) {
    progress = progressDlg;
    options = takeOptions;
    if (extents) *extents = nullptr;
    if (!volume || !volume->IsOpen()) return SetStatus(STATUS_NOT_OPEN);
    if (volume->kind != FS_EXFAT || volume->GetClusterSize() == 0) return SetStatus(STATUS_NOT_FAT);
    Clear();
    // The tables are standard containers; running out of memory for them fails the take
    // here, never past the engine's table.
    try {
        progress->Report(MSG_FAT_READING_TABLE);
        if (!LoadFat()) {
            Clear();
            return 0;
        }
        progress->Report(MSG_FAT_READING_FOLDERS);
        if (!WalkDirectories()) {
            Clear();
            return 0;
        }
        // A search that fails or is cancelled leaves the snapshot without the lost folders.
        if ((options & SNAP_DEEP_SCAN) && !bitmapMissing) {
            progress->Report(MSG_FAT_SEARCHING_FREE_SPACE);
            ScanFreeClusters();
        }
        progress->SetProgress(1000);
        if (!bitmapMissing) RateFiles(false);
        if ((options & SNAP_FREE_EXTENTS) && extents && !bitmapMissing) {
            RateFiles(true);
            *extents = ProcessExtentList();
            if (!ComputeFreeExtents()) *extents = nullptr;
        }
        if (!BuildStreams()) {
            Clear();
            return 0;
        }
        if (!(options & SNAP_LIVE_FILES)) DropLiveDirectoriesWithoutDeleted();
        if (options & SNAP_DROP_EMPTY) DropEmptyFiles();
        if (options & SNAP_PRUNE_DIRS) PruneEmptyDirectories();
        NumberDuplicateNames();
        AddDeletedFilesFolder();
    } catch (const std::bad_alloc&) {
        Clear();
        return SetStatus(STATUS_NO_MEMORY);
    }
    const uint32_t unrated = bitmapMissing ? bitmapStatus : 0;
    ReleaseTables();
    // The files are listed, but unrated: the last status says why.
    if (unrated) SetStatus(unrated);
    return 1;
}
