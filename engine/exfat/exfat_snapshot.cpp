// CExFatSnapshot: the take sequence and clearing.
#include "engine/exfat/exfat_snapshot.h"

#include <new>

#include "engine/volume.h"

CSnapshot* NewExFatSnapshot(VolumeAccess* volume) { return new (std::nothrow) CExFatSnapshot(volume); }

void CExFatSnapshot::ReleaseTables() {
    std::vector<uint32_t>().swap(fat);
    std::vector<uint8_t>().swap(bitmap);
    std::vector<uint8_t>().swap(bitmapUnknown);
    std::vector<uint8_t>().swap(marks);
    std::vector<FILE_DATA>().swap(files);
    std::vector<PENDING_DIR>().swap(pending);
    std::vector<CLAIM_RANGE>().swap(claimRanges);
    std::vector<uint8_t>().swap(runList);
}

void CExFatSnapshot::Clear() {
    ReleaseTree();
    bitmapMissing = false;
    bitmapStatus = 0;
    validEnd = freeCount = usedCount = 0;
    progressDone = progressTotal = 0;
    ReleaseTables();
}

int32_t CExFatSnapshot::Take(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions, ExtentList** extents) {
    if (!BeginTake(progressDlg, takeOptions, extents, FS_EXFAT)) return 0;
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
        // Deleted files left unrated by an unreadable part of the bitmap: the status says why.
        for (size_t i = 0; !bitmapUnknown.empty() && !bitmapStatus && i < files.size(); ++i)
            if (IsDeleted(*files[i].entry) && files[i].entry->chance == CHANCE_UNRATED)
                bitmapStatus = STATUS_BITMAP_PART_READ;
        if ((options & SNAP_FREE_EXTENTS) && extents && !bitmapMissing) {
            RateFiles(true);
            *extents = ProcessExtentList();
            if (!ComputeFreeExtents()) *extents = nullptr;
        }
        if (!BuildStreams()) {
            Clear();
            return 0;
        }
        if (!(options & SNAP_LIVE_FILES)) DropLiveDirectoriesWithoutDeleted(root);
        FinishTree();
    } catch (const std::bad_alloc&) {
        Clear();
        return SetStatus(STATUS_NO_MEMORY);
    }
    const uint32_t unrated = bitmapStatus;
    ReleaseTables();
    // The files are listed, but unrated: the last status says why.
    if (unrated) SetStatus(unrated);
    return 1;
}
