// Rating and run lists on a hand-made FAT16 allocation table with 4096-byte clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/fat/fat_snapshot.h"
#include "engine/volume.h"

namespace {

class HandMadeTable : public ::testing::Test {
protected:
    VolumeAccess volume;
    CFATSnapshot* snapshot = nullptr;
    SNAPSHOT_ENTRY* dir = nullptr;

    void SetUp() override {
        volume.kind = FS_FAT;
        volume.fatType = FAT_16;
        volume.bytesPerCluster = 4096;
        volume.clusterCount = 1000;
        snapshot = new CFATSnapshot(&volume);
        snapshot->tableCount = 1002;
        snapshot->table = static_cast<uint32_t*>(std::calloc(1002, sizeof(uint32_t)));
        snapshot->SetBounds();
        dir = NewSnapshotEntry();
        dir->isDirectory = 1;
    }
    void TearDown() override {
        ReleaseFatTree(dir);
        delete snapshot;
    }
    SNAPSHOT_ENTRY* AddFile(uint32_t first, uint32_t size, bool deleted) {
        SNAPSHOT_ENTRY* f = NewSnapshotEntry();
        f->attributes = deleted ? ENTRY_DELETED : 0;
        SetFileData(f, first, size);
        dir->children =
            static_cast<CHILD_LINK*>(std::realloc(dir->children, sizeof(CHILD_LINK) * (dir->childCount + 1)));
        dir->children[dir->childCount++] = CHILD_LINK{nullptr, f};
        return f;
    }
    void Use(uint32_t c) { snapshot->table[c] = 0xFFFF; }
    void RateAndBuild() {
        snapshot->RateTree(dir, CFATSnapshot::RATE_CLAIM);
        snapshot->RateTree(dir, CFATSnapshot::RATE_RATE);
        ASSERT_EQ(snapshot->BuildStreams(dir), 1);
    }
    static std::vector<uint8_t> Runs(const SNAPSHOT_ENTRY* f) {
        const STREAM_EXTENT* e = f->streams->extents;
        return std::vector<uint8_t>(e->runList, e->runList + e->runListLength);
    }
};

FILETIME Ticks(uint64_t v) { return FILETIME{uint32_t(v), uint32_t(v >> 32)}; }

struct DeletedCase {
    std::vector<uint32_t> used;
    std::vector<uint8_t> runs;
    int chance;
};

// A deleted file of 3 clusters from cluster 100, its clusters taken as the allocator gave
// them out: from the first cluster on, the free ones, stepping over those in use.
TEST_F(HandMadeTable, DeletedFileOfThreeClusters) {
    const DeletedCase cases[] = {
        {{}, {0x11, 0x03, 0x64}, CHANCE_EXCELLENT},
        // Written around live data: every cluster is still there.
        {{101}, {0x11, 0x01, 0x64, 0x11, 0x02, 0x02}, CHANCE_EXCELLENT},
        {{101, 102, 104}, {0x11, 0x01, 0x64, 0x11, 0x01, 0x03, 0x11, 0x01, 0x02}, CHANCE_EXCELLENT},
        // Live data where the file began: its start is gone.
        {{100}, {0x11, 0x03, 0x64}, CHANCE_POOR},
        {{100, 102}, {0x11, 0x02, 0x64, 0x11, 0x01, 0x03}, CHANCE_POOR},
        {{100, 101, 102}, {0x11, 0x03, 0x64}, CHANCE_NONE},
    };
    for (const DeletedCase& c : cases) {
        std::fill(snapshot->table, snapshot->table + 1002, 0u);
        for (uint32_t u : c.used) Use(u);
        SNAPSHOT_ENTRY* f = AddFile(100, 10000, true);
        RateAndBuild();
        EXPECT_EQ(f->chance, c.chance);
        EXPECT_EQ(Runs(f), c.runs);
        EXPECT_EQ(f->streams->extents->lastVcn, 2);
        EXPECT_EQ(f->streams->size, 10000);
        EXPECT_EQ(f->children, nullptr);
        EXPECT_EQ(f->childCount, 0);
        ReleaseFatTree(dir);
        dir = NewSnapshotEntry();
        dir->isDirectory = 1;
    }
}

// A file that runs past the last cluster keeps the clusters it has and is Poor; the live
// data it stepped over does not count against it.
TEST_F(HandMadeTable, FileRunningPastTheVolumeEndIsCut) {
    Use(999);
    SNAPSHOT_ENTRY* f = AddFile(998, 4 * 4096, true);  // 998, (999 in use), 1000, 1001, then the end
    RateAndBuild();
    EXPECT_EQ(f->chance, CHANCE_POOR);
    EXPECT_EQ(f->streams->size, 3 * 4096);
    EXPECT_EQ(Runs(f), (std::vector<uint8_t>{0x21, 0x01, 0xE6, 0x03, 0x11, 0x02, 0x02}));
}

// Two files written around the same live cluster: the later one took the clusters of the
// earlier one on both sides of it, so the earlier one lost them all.
TEST_F(HandMadeTable, LaterFileOverwritesAcrossLiveData) {
    const uint64_t t = 132000000000000000ull;
    Use(501);
    SNAPSHOT_ENTRY* early = AddFile(500, 2 * 4096, true);  // 500, 502
    SNAPSHOT_ENTRY* late = AddFile(500, 3 * 4096, true);   // 500, 502, 503
    SNAPSHOT_ENTRY* apart = AddFile(510, 4096, true);
    early->modified = Ticks(t);
    late->modified = Ticks(t + 1000000);
    apart->modified = Ticks(t + 2000000);
    RateAndBuild();
    EXPECT_EQ(early->chance, CHANCE_NONE);
    EXPECT_EQ(late->chance, CHANCE_GOOD);
    EXPECT_EQ(apart->chance, CHANCE_EXCELLENT);
    // Half of a file's pieces written over: Poor.
    ReleaseFatTree(dir);
    dir = NewSnapshotEntry();
    dir->isDirectory = 1;
    SNAPSHOT_ENTRY* older = AddFile(500, 2 * 4096, true);  // 500, 502
    SNAPSHOT_ENTRY* newer = AddFile(502, 4096, true);
    older->modified = Ticks(t);
    newer->modified = Ticks(t + 1000000);
    RateAndBuild();
    EXPECT_EQ(older->chance, CHANCE_POOR);
    EXPECT_EQ(newer->chance, CHANCE_GOOD);
}

TEST_F(HandMadeTable, TwoDeletedFilesClaimingOneClusterAreBothGood) {
    SNAPSHOT_ENTRY* a = AddFile(200, 4096, true);
    SNAPSHOT_ENTRY* b = AddFile(200, 3000, true);
    RateAndBuild();
    EXPECT_EQ(a->chance, CHANCE_GOOD);
    EXPECT_EQ(b->chance, CHANCE_GOOD);
}

// Two deleted files on the same free clusters: the one written later (the later of creation
// and modification) holds them; the earlier loses them: None when all its clusters are the
// later file's, Poor when some are. Equal or unknown times say nothing: both stay Good.
struct OverwriteCase {
    const char* name;
    uint32_t aFirst, aClusters;
    uint64_t aCreated, aModified;
    uint32_t bFirst, bClusters;
    uint64_t bCreated, bModified;
    int aChance, bChance;
};

TEST_F(HandMadeTable, LaterFileOverwritesTheEarlierOne) {
    const uint64_t day = 864000000000ull, t1 = 132000000000000000ull, t2 = t1 + day, t3 = t2 + day;
    const OverwriteCase cases[] = {
        {"same clusters, b later", 300, 3, t1, t1, 300, 3, t2, t2, CHANCE_NONE, CHANCE_GOOD},
        {"same clusters, a later", 300, 3, t2, t2, 300, 3, t1, t1, CHANCE_GOOD, CHANCE_NONE},
        {"b covers a's start", 300, 4, t1, t1, 300, 2, t2, t2, CHANCE_POOR, CHANCE_GOOD},
        {"b covers a's end", 300, 4, t1, t1, 302, 5, t2, t2, CHANCE_POOR, CHANCE_GOOD},
        {"b inside a", 300, 6, t1, t1, 302, 1, t2, t2, CHANCE_POOR, CHANCE_GOOD},
        {"created later counts", 300, 2, t1, t2, 300, 2, t3, t1, CHANCE_NONE, CHANCE_GOOD},
        {"modified later counts", 300, 2, t3, t1, 300, 2, t1, t2, CHANCE_GOOD, CHANCE_NONE},
        {"equal times", 300, 3, t1, t2, 300, 3, t2, t1, CHANCE_GOOD, CHANCE_GOOD},
        {"a without times", 300, 3, 0, 0, 300, 3, t2, t2, CHANCE_GOOD, CHANCE_GOOD},
        {"b without times", 300, 3, t1, t1, 300, 3, 0, 0, CHANCE_GOOD, CHANCE_GOOD},
        {"apart", 300, 3, t1, t1, 303, 3, t2, t2, CHANCE_EXCELLENT, CHANCE_EXCELLENT},
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(snapshot->table, snapshot->table + 1002, 0u);
        SNAPSHOT_ENTRY* a = AddFile(c.aFirst, c.aClusters * 4096, true);
        SNAPSHOT_ENTRY* b = AddFile(c.bFirst, c.bClusters * 4096, true);
        a->created = Ticks(c.aCreated), a->modified = Ticks(c.aModified);
        b->created = Ticks(c.bCreated), b->modified = Ticks(c.bModified);
        RateAndBuild();
        EXPECT_EQ(a->chance, c.aChance);
        EXPECT_EQ(b->chance, c.bChance);
        ReleaseFatTree(dir);
        dir = NewSnapshotEntry();
        dir->isDirectory = 1;
    }
}

// Three generations on one cluster range: only the latest keeps its data.
TEST_F(HandMadeTable, OnlyTheLatestOfThreeKeepsItsClusters) {
    const uint64_t t = 132000000000000000ull;
    SNAPSHOT_ENTRY* files[3];
    for (int i = 0; i < 3; ++i) {
        files[i] = AddFile(400, 2 * 4096, true);
        files[i]->modified = Ticks(t + uint64_t(i) * 100000000);
    }
    RateAndBuild();
    EXPECT_EQ(files[0]->chance, CHANCE_NONE);
    EXPECT_EQ(files[1]->chance, CHANCE_NONE);
    EXPECT_EQ(files[2]->chance, CHANCE_GOOD);
}

// Part of the allocation table could be read from neither copy: deleted files are listed
// unrated (their streams still built), live files keep their chance.
TEST_F(HandMadeTable, IncompleteTableLeavesDeletedFilesUnrated) {
    snapshot->tableIncomplete = true;
    snapshot->table[50] = 0xFFFF;
    SNAPSHOT_ENTRY* gone = AddFile(100, 10000, true);
    SNAPSHOT_ENTRY* live = AddFile(50, 4096, false);
    RateAndBuild();
    EXPECT_EQ(gone->chance, CHANCE_UNRATED);
    EXPECT_EQ(live->chance, CHANCE_EXCELLENT);
    ASSERT_NE(gone->streams, nullptr);
    EXPECT_EQ(gone->streams->size, 10000);
}

TEST_F(HandMadeTable, LiveChainsBecomeRuns) {
    snapshot->table[50] = 51;
    snapshot->table[51] = 52;
    snapshot->table[52] = 0xFFFF;
    snapshot->table[60] = 70;
    snapshot->table[70] = 0xFFF8;
    SNAPSHOT_ENTRY* straight = AddFile(50, 3 * 4096, false);
    SNAPSHOT_ENTRY* jump = AddFile(60, 2 * 4096, false);
    RateAndBuild();
    EXPECT_EQ(straight->chance, CHANCE_EXCELLENT);
    EXPECT_EQ(Runs(straight), (std::vector<uint8_t>{0x11, 0x03, 0x32}));
    EXPECT_EQ(Runs(jump), (std::vector<uint8_t>{0x11, 0x01, 0x3C, 0x11, 0x01, 0x0A}));
}

// A chain that comes back to a cluster gives runs with a zero delta (read as zeros).
TEST_F(HandMadeTable, LoopingChainEndsAtTheFileSize) {
    snapshot->table[80] = 81;
    snapshot->table[81] = 80;  // damaged: the chain loops
    SNAPSHOT_ENTRY* f = AddFile(80, 5 * 4096, false);
    RateAndBuild();
    EXPECT_EQ(Runs(f), (std::vector<uint8_t>{0x11, 0x02, 0x50, 0x11, 0x02, 0x00, 0x11, 0x01, 0x00}));
}

TEST_F(HandMadeTable, EmptyDeletedFileHasAStreamWithoutExtent) {
    SNAPSHOT_ENTRY* f = AddFile(0, 0, true);
    RateAndBuild();
    ASSERT_NE(f->streams, nullptr);
    EXPECT_EQ(f->streams->size, 0);
    EXPECT_EQ(f->streams->extents, nullptr);
    snapshot->DropEmptyFiles(dir);
    EXPECT_EQ(dir->childCount, 0);
}

TEST_F(HandMadeTable, FreeExtentsSkipTheLastTwoClusters) {
    volume.clusterCount = 10;
    snapshot->SetBounds();
    const uint32_t values[] = {0, 0, 7, 0, 0, 0, 0xFFF8, 0};
    for (uint32_t i = 0; i < 8; ++i) snapshot->table[2 + i] = values[i];
    ASSERT_EQ(snapshot->ComputeFreeExtents(), 1);
    ExtentList* list = ProcessExtentList();
    ASSERT_EQ(list->count, 3u);
    EXPECT_EQ(std::vector<uint64_t>(list->starts, list->starts + 3), (std::vector<uint64_t>{2, 5, 9}));
    EXPECT_EQ(std::vector<uint64_t>(list->lengths, list->lengths + 3), (std::vector<uint64_t>{2, 3, 1}));
    FreeExtentList(list);
}

}  // namespace
