// CExFatSnapshot: the snapshot of an exFAT volume. The allocation bitmap says which clusters
// are in use; directory entry sets give names, times, attributes and where each file's data
// lies (one contiguous run, or a FAT chain). The class is split over this folder's files by
// concept: the FAT and the bitmap, the directory walks, the search of free space for lost
// folders, data runs and rating; the start of a take and the finishing of the tree are
// shared with FAT (engine/fat/fat_tree_snapshot.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/exfat/entry_set.h"
#include "engine/fat/fat_tree_snapshot.h"
#include "engine/fat/overwrite_order.h"

// A new, empty exFAT snapshot of an opened volume; null when memory is exhausted.
CSnapshot* NewExFatSnapshot(VolumeAccess* volume);

class CExFatSnapshot : public CFatTreeSnapshot {
public:
    // A file whose stream is built once the tree is read.
    struct FILE_DATA {
        SNAPSHOT_ENTRY* entry;
        uint32_t firstCluster;
        bool noFatChain;
        uint64_t dataLength;
        uint64_t validDataLength;
    };
    // A folder whose clusters are still to be read.
    struct PENDING_DIR {
        SNAPSHOT_ENTRY* entry;
        uint32_t firstCluster;
        bool noFatChain;
        uint64_t dataLength;  // 0: follow the chain to its end (the root)
        bool deleted;         // read as a deleted folder: only free clusters, all it holds deleted
        bool isRoot;
    };
    // Clusters first .. first+length-1, in the order a stream holds them.
    struct RUN {
        uint32_t first;
        uint32_t length;
    };

    // Per-cluster marks written during a take.
    enum : uint8_t {
        MARK_DIRECTORY = 0x1,   // read as part of a folder (each cluster joins one folder)
        MARK_CLAIM_UNIT = 0x2,  // claim count in bits 1-2: deleted files that may hold the cluster
        MARK_CLAIMS = 0x6,
    };

    std::vector<uint32_t> fat;    // FAT entries, by cluster number
    std::vector<uint8_t> bitmap;  // the allocation bitmap: bit (c - 2) set when c is in use
    // Bit (c - 2) set when c's bitmap bit could not be read; empty when every bit was read.
    // Deleted files on such clusters are left unrated.
    std::vector<uint8_t> bitmapUnknown;
    std::vector<uint8_t> marks;  // MARK_* by cluster number
    std::vector<FILE_DATA> files;
    std::vector<PENDING_DIR> pending;
    std::vector<CLAIM_RANGE> claimRanges;
    std::vector<uint8_t> runList;  // mapping-pairs scratch of the stream being built
    uint32_t validEnd = 0;         // c is a valid cluster number when 2 <= c < validEnd
    uint32_t freeCount = 0;
    uint32_t usedCount = 0;
    bool bitmapMissing = false;  // no usable bitmap: files are listed but not rated
    uint32_t bitmapStatus = 0;   // the status that says why
    uint64_t progressDone = 0;
    uint64_t progressTotal = 0;

    explicit CExFatSnapshot(VolumeAccess* v) : CFatTreeSnapshot(v) {}
    ~CExFatSnapshot() override { Clear(); }

    int32_t Take(CSnapshotProgressDlg* progressDlg, uint32_t takeOptions, ExtentList** extents) override;
    void Clear() override;

    // The FAT and the allocation bitmap (allocation.cpp).
    int32_t LoadFat();
    int32_t LoadBitmap(const uint8_t* rootData, size_t bytes);
    bool IsValid(uint64_t c) const { return c >= 2 && c < validEnd; }
    bool InUse(uint32_t c) const;
    bool Unknown(uint32_t c) const;
    // A chain from `first` of exactly `clusters` clusters ending at the end-of-chain mark,
    // through valid clusters only; false (runs cleared) when the FAT does not hold one.
    bool IntactChain(uint32_t first, uint64_t clusters, std::vector<RUN>& runs) const;
    // The chain from `first` until its end, a bad or invalid link, or `limit` clusters.
    void FollowChain(uint32_t first, uint64_t limit, std::vector<RUN>& runs) const;
    void CountClusters();
    int32_t ComputeFreeExtents();

    // Folders (dir_walk.cpp).
    int32_t WalkDirectories();
    int32_t ReadDirectory(const PENDING_DIR& dir, std::vector<uint8_t>& data);
    int32_t DecodeDirectory(const PENDING_DIR& dir, const uint8_t* data, size_t bytes);
    SNAPSHOT_ENTRY* MakeEntry(const ExFatEntrySet& set, bool deletedContext);
    void ReportProgress();

    // Lost folders in free space (lost_dirs.cpp).
    int32_t ScanFreeClusters();

    // Runs and rating (runs_and_rating.cpp).
    // The clusters of a file's data in stream order. `rating`: the clusters the rating judges
    // (for a deleted file without its chain, the whole range from its first cluster).
    void DataRuns(const FILE_DATA& file, std::vector<RUN>& runs, bool rating) const;
    void ClaimFile(const FILE_DATA& file, std::vector<RUN>& runs);
    void RateFile(const FILE_DATA& file, std::vector<RUN>& runs);
    void JudgeOverwrittenFiles();
    void RateFiles(bool reclaim);
    int32_t BuildStreams();
    int32_t BuildStream(const FILE_DATA& file, std::vector<RUN>& runs);

    void ReleaseTables();
};
