// CFatTreeSnapshot: what the FAT and exFAT snapshots share. Both read a folder tree from
// directory entries, start a take with the same checks, finish the tree alike (dropping what
// the options ask to drop, numbering deleted files that share a name, the made-up folders)
// and release it alike. The start of a take and the release are in fat_tree_snapshot.cpp,
// the finishing in tree_finishing.cpp.
#pragma once
#include <cstdint>

#include "engine/snapshot/snapshot.h"

class CFatTreeSnapshot : public CSnapshot {
public:
    int32_t rootCapacity = 0;        // elements allocated in the root's children array
    int32_t deletedFolderAdded = 0;  // the deleted-files folder stands last in the root's array

    using CSnapshot::CSnapshot;

    // The start of a take: keeps the progress target and options, clears *extents, checks
    // that the volume is open, of file system `kind` and has a cluster size, and clears what
    // an earlier take left. 0 with the status set when the volume does not fit.
    int32_t BeginTake(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions, ExtentList** extents,
                      uint32_t kind);
    // Releases the tree (the deleted-files folder lists entries the tree owns, so only the
    // folder itself goes); the snapshot is left without a root.
    void ReleaseTree();

    // Finishing the tree (tree_finishing.cpp). The drops release what they remove and
    // return whether `directory` ended up empty.
    static bool DropLiveDirectoriesWithoutDeleted(SNAPSHOT_ENTRY* directory);
    static void DropEmptyFiles(SNAPSHOT_ENTRY* directory);
    static bool PruneEmptyDirectories(SNAPSHOT_ENTRY* directory);
    // "name (2).ext" for the second and later deleted files of one name in one folder.
    static int32_t NumberDuplicateNames(SNAPSHOT_ENTRY* directory);
    // The last steps of a take: empty files and empty folders dropped as the options ask,
    // duplicate names numbered, the deleted-files folder added.
    void FinishTree();
    // A made-up folder (or file) under `parent`; the root's array grows as needed.
    SNAPSHOT_ENTRY* AddFolder(SNAPSHOT_ENTRY* parent, const WCHAR* name, int32_t isDirectory);
    // Room in the root's children array for `extra` more links.
    int32_t ReserveRootRoom(int32_t extra);
    // The folder that lists every deleted file of the tree, each name once.
    int32_t AddDeletedFilesFolder();
};

// Releases a directory and everything below it (files through the entry release).
void ReleaseFatTree(SNAPSHOT_ENTRY* directory);
