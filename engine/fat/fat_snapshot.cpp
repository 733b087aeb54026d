// CFATSnapshot: the take sequence, clearing, and the life of the snapshot's tables.
#include "engine/fat/fat_snapshot.h"

#include <cstdlib>
#include <new>

#include "engine/volume.h"
#include "platform/codepage.h"

CSnapshot* NewFatSnapshot(VolumeAccess* volume) { return new (std::nothrow) CFATSnapshot(volume); }

CFATSnapshot::CFATSnapshot(VolumeAccess* v)
    : CFatTreeSnapshot(v), fat(&FatTypeOpsOf(v ? v->fatType : FAT_32)), codePage(platform::OemCodePage()) {}

// Clear leaves the cluster table alone so a later deep scan can reuse it; only the destructor
// destroys it.
CFATSnapshot::~CFATSnapshot() {
    Clear();
    DestroyClusterTable();
}

void CFATSnapshot::Clear() {
    ReleaseWalkState();
    ReleaseTree();
    tableIncomplete = false;
    std::free(table);
    table = nullptr;
    ReleaseRunList();
    ReleaseClaimRanges();
    freeRuns.Release();
}

// Loads and counts the table, then walks live and then deleted directories. It may scan free space
// for lost directories, then rates, computes extents and builds streams. A failed walk or stream
// build clears everything and returns 0.
int32_t CFATSnapshot::Take(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions, ExtentList** extents) {
    if (!BeginTake(progressDlg, takeOptions, extents, FS_FAT)) return 0;
    fat = &FatTypeOpsOf(volume->fatType);
    codePage = platform::OemCodePage();

    progress->Report(MSG_FAT_READING_TABLE);
    if (!LoadAllocationTable()) return 0;
    CountClusters();
    progressDone = 0;
    liveCredit = 0;
    // Example: 1000 used and 50 free clusters with a deep scan give a total of 1000 + 15 * 50 =
    // 1750.
    progressTotal = usedCount + ((options & SNAP_DEEP_SCAN) ? 15ull * freeCount : 0);
    currentLive = &liveA;
    nextLive = &liveB;
    currentDeleted = &deletedA;
    nextDeleted = &deletedB;
    liveSweep = deletedSweep = 0;

    progress->Report(MSG_FAT_READING_FOLDERS);
    if (!WalkLiveDirectories()) {
        Clear();
        return 0;
    }
    progress->Report(MSG_FAT_READING_DELETED_FOLDERS);
    int32_t walked = WalkDeletedDirectories();
    ReleaseWalkState();
    if (!walked) {
        Clear();
        return 0;
    }
    // Live-directory marks are not needed any more; the deep scan counts only bit 28.
    for (uint32_t c = 2; c < scanEnd; ++c) table[c] &= ~kQueuedForLiveDir;

    if (options & SNAP_DEEP_SCAN) {
        progress->Report(MSG_FAT_SEARCHING_FREE_SPACE);
        int32_t ok = 0;
        // A kept cluster table is reused only when the answer is yes; otherwise it is rebuilt by a
        // new scan.
        if (clusterTable && progress->Ask(PROGRESS_QUESTION, MSG_FAT_REUSE_QUESTION, 1)) {
            progress->Report(MSG_FAT_CHECKING_KEPT_CLUSTERS);
            ok = ReuseClusterTable();
        } else {
            DestroyClusterTable();
            clusterTable = new (std::nothrow) TDirectArray<CLUSTER>(256, 256);
            if (clusterTable && clusterTable->error != ARRAY_OK) {
                delete clusterTable;
                clusterTable = nullptr;
            }
            if (!clusterTable)
                SetStatus(STATUS_NO_MEMORY);
            else
                ok = ScanFreeClusters();
        }
        if (clusterTable) {
            if (ok) ok = AttachLostDirectories();
            // A failed deep scan drops the cluster table but does not fail the take.
            if (!ok) DestroyClusterTable();
        }
        ReleaseClusterData();
    }
    progress->SetProgress(1000);

    if (!(options & SNAP_LIVE_FILES)) DropLiveDirectoriesWithoutDeleted(root);
    // Every mark above the FAT value is cleared, since rating counts claims in bits 28-29.
    for (uint32_t c = 2; c < scanEnd; ++c) table[c] &= kFatValueMask;
    // Claiming runs over the whole tree before rating, since a file's chance depends on how many
    // deleted files claim each of its free clusters.
    RateTree(root, RATE_CLAIM);
    RateTree(root, RATE_RATE);
    if ((options & SNAP_FREE_EXTENTS) && extents) {
        RateTree(root, RATE_RECLAIM);
        *extents = ProcessExtentList();
        if (!ComputeFreeExtents()) *extents = nullptr;
    }
    if (!BuildStreams(root)) {
        Clear();
        return 0;
    }
    ReleaseRunList();
    freeRuns.Release();
    FinishTree();
    std::free(table);
    table = nullptr;
    // The files are listed, but unrated: the last status says why.
    if (tableIncomplete) SetStatus(STATUS_FAT_READ);
    return 1;
}
