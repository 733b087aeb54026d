// The directory walks: the live tree read from the root with every directory cluster read
// once, in rising cluster order per sweep, and the deleted directories followed into free
// clusters whose chains the allocation table no longer records.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/fat/fat_snapshot.h"
#include "engine/fat/tree_walk.h"
#include "engine/volume.h"

namespace {
// Caps NextClusterGuess's recursion: depths 0 to 20 are examined, deeper calls return 0.
constexpr uint32_t kMaxGuessDepth = 20;
// Starting size, in clusters, of the deleted walk's shared buffer; it doubles whenever a directory
// fills it.
constexpr uint32_t kDeletedBufferClusters = 10;
}  // namespace

// Scales progress to 0..1000, rounding to nearest, with done capped at the total. Example: 1 of 3
// gives (1000 + 1) / 3 = 333.
void CFATSnapshot::ReportProgress() {
    if (progressTotal == 0) return;
    uint64_t done = progressDone > progressTotal ? progressTotal : progressDone;
    progress->SetProgress(uint32_t((done * 1000 + progressTotal / 2) / progressTotal));
}

// Frees the read buffers and releases each made directory that no parent owns; linked ones now
// belong to the tree. The made table is then emptied for the next walk.
void CFATSnapshot::ReleaseWalkState() {
    for (int32_t i = 0; i < made.count; ++i) {
        std::free(made[i].buffer);
        made[i].buffer = nullptr;
        if (!made[i].linked) ReleaseFatTree(made[i].entry);
    }
    made.count = 0;
    if (made.storage) made.error = ARRAY_OK;
    liveA.Clear();
    liveB.Clear();
    deletedA.Clear();
    deletedB.Clear();
}

// Queues each cluster of a live directory's chain with its slot number, then sizes the directory's
// buffer at one slot per queued cluster. Clusters at or past liveSweep join the current sweep.
// Those behind it, which this sweep has passed, wait for the next.
int32_t CFATSnapshot::QueueChain(uint32_t madeIndex, uint32_t c) {
    uint32_t count = 0;
    // Each cluster joins at most one live directory, so a chain that loops or runs into
    // another directory's chain ends there.
    while (IsValid(c) && !(table[c] & kQueuedForLiveDir)) {
        table[c] |= kQueuedForLiveDir;
        DirQueue* q = c >= liveSweep ? currentLive : nextLive;
        if (!q->Push(DIR_QUEUE_ITEM{c, count, madeIndex})) return 0;
        ++count;
        c = table[c] & kFatValueMask;
        // The end test follows the step, so the end-of-chain value itself is never queued.
        if (fat->EndsChain(c)) break;
    }
    size_t clusterSize = volume->GetClusterSize();
    MADE_DIR& m = made[int32_t(madeIndex)];
    m.clusters = m.unread = count;
    if (count == 0) {
        // Nothing to read: the directory is decoded empty at once.
        SNAPSHOT_ENTRY* dir = m.entry;
        return DecodeDirectory(nullptr, 0, false, dir == root, &dir->children, &dir->childCount);
    }
    m.buffer = static_cast<uint8_t*>(std::malloc(size_t(count) * clusterSize));
    if (!m.buffer) return SetStatus(STATUS_NO_MEMORY);
    // Each slot starts with an end marker until its cluster is read.
    for (uint32_t i = 0; i < count; ++i) m.buffer[size_t(i) * clusterSize] = 0;
    return 1;
}

// Only the first cluster is queued; the deleted walk guesses the rest as it reads.
int32_t CFATSnapshot::QueueDeletedDirectory(uint32_t c, uint32_t madeIndex) {
    DirQueue* q = c >= deletedSweep ? currentDeleted : nextDeleted;
    return q->Push(DIR_QUEUE_ITEM{c, 0, madeIndex}) ? 1 : 0;
}

// Makes the root as made index 0, already linked, and reads it. FAT32 queues the root chain like
// any directory; FAT12/16 read the fixed root area at once. Sweeps then pop the current queue,
// read each cluster into its slot and prepare its subdirectories. A directory is decoded when its
// last slot arrives.
int32_t CFATSnapshot::WalkLiveDirectories() {
    root = NewSnapshotEntry();
    if (!root) return SetStatus(STATUS_NO_MEMORY);
    root->isDirectory = 1;
    if (made.Add(MADE_DIR{root, nullptr, 0, 0, 1}) < 0) return SetStatus(STATUS_NO_MEMORY);

    const size_t clusterSize = volume->GetClusterSize();
    if (volume->fatType == FAT_32) {
        if (!QueueChain(0, volume->RootCluster())) return 0;
    } else {
        size_t bytes = size_t(volume->rootDirSectors) * volume->BytesPerSector();
        // With no root sectors one byte is allocated and nothing is read, so the root decodes with
        // no entries.
        auto* area = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
        if (!area) return SetStatus(STATUS_NO_MEMORY);
        if (bytes && !volume->ReadSectors(area, volume->rootDirFirstSector, volume->rootDirSectors)) {
            std::free(area);
            return SetStatusWithSystemError(STATUS_CLUSTER_READ);
        }
        // PrepareSubdirectories must run first. It writes each subdirectory's made index into the
        // size field that DecodeDirectory reads back.
        int32_t ok = PrepareSubdirectories(area, bytes, false) &&
                     DecodeDirectory(area, bytes, false, true, &root->children, &root->childCount);
        std::free(area);
        if (!ok) return 0;
    }

    while (!currentLive->Empty()) {
        // Each sweep starts at 0. After each read, liveSweep moves just past the cluster read, so
        // chains found later that lie behind it go to the next queue.
        liveSweep = 0;
        DIR_QUEUE_ITEM item;
        while (currentLive->Pop(&item)) {
            uint8_t* slot = made[int32_t(item.directory)].buffer + size_t(item.slot) * clusterSize;
            if (!volume->ReadClusters(slot, item.cluster, 1))
                return SetStatusWithSystemError(STATUS_CLUSTER_READ);
            if (!PrepareSubdirectories(slot, clusterSize, false)) return 0;
            MADE_DIR& m = made[int32_t(item.directory)];
            // Decoding waits for the directory's last cluster, so every slot is filled first.
            if (--m.unread == 0) {
                SNAPSHOT_ENTRY* dir = m.entry;
                CHILD_LINK* children;
                int32_t count;
                int32_t ok = DecodeDirectory(m.buffer, size_t(m.clusters) * clusterSize, false, dir == root,
                                             &children, &count);
                std::free(m.buffer);
                m.buffer = nullptr;
                if (!ok) return 0;
                dir->children = children;
                dir->childCount = count;
                ReportProgress();
            }
            liveSweep = item.cluster + 1;
            if (progress->IsCancelled()) return 0;
        }
        std::swap(currentLive, nextLive);
    }
    liveA.Clear();
    liveB.Clear();
    return 1;
}

// Follows each queued deleted directory through free clusters. It reads a cluster and stops unless
// the cluster looks like directory entries. It then marks the cluster taken, prepares its
// subdirectories and guesses the next cluster. Whatever was gathered is decoded as one deleted
// directory from a buffer shared by every directory.
int32_t CFATSnapshot::WalkDeletedDirectories() {
    const size_t clusterSize = volume->GetClusterSize();
    size_t capacity = kDeletedBufferClusters;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity * clusterSize));
    if (!buffer) return SetStatus(STATUS_NO_MEMORY);
    const FatGeometry geometry = Geometry();
    int32_t result = 1;

    while (result && !currentDeleted->Empty()) {
        deletedSweep = 0;
        DIR_QUEUE_ITEM item;
        while (result && currentDeleted->Pop(&item)) {
            size_t n = 0;
            uint32_t cur = item.cluster;
            while (cur != 0) {
                // A cluster already taken into a deleted directory is not taken again: guesses
                // and entries that lead back to it end the directory here.
                if (!IsValid(cur) || InUse(cur) || (table[cur] & kTakenByDeletedDir)) break;
                if (n == capacity) {
                    void* p = std::realloc(buffer, capacity * 2 * clusterSize);
                    if (!p) {
                        result = SetStatus(STATUS_NO_MEMORY);
                        break;
                    }
                    buffer = static_cast<uint8_t*>(p);
                    capacity *= 2;
                }
                uint8_t* slot = buffer + n * clusterSize;
                if (!volume->ReadClusters(slot, cur, 1)) {
                    result = SetStatusWithSystemError(STATUS_CLUSTER_READ);
                    break;
                }
                // Deleted subdirectories found in this cluster queue into the current sweep when
                // at or past this cluster, otherwise into the next.
                deletedSweep = cur;
                uint32_t flags = 0;
                // A cluster that does not look like directory entries ends the directory without
                // being counted or marked.
                if (!IsDirectoryCluster(slot, clusterSize, geometry, &flags)) break;
                ++n;
                table[cur] |= kTakenByDeletedDir;
                // A deep scan budgets 15 progress units per free cluster; a cluster taken here
                // drops out of that budget. The check keeps the total from wrapping below 0.
                if ((options & SNAP_DEEP_SCAN) && progressTotal >= 15) progressTotal -= 15;
                if (!PrepareSubdirectories(slot, clusterSize, true)) {
                    result = 0;
                    break;
                }
                // An end marker in this cluster ends the directory.
                if (flags & 0x2) break;
                cur = NextClusterGuess(slot, 0, GUESS_DISK);
            }
            if (!result) break;
            SNAPSHOT_ENTRY* dir = made[int32_t(item.directory)].entry;
            // With n = 0 the directory decodes from zero bytes and gets no children.
            if (!DecodeDirectory(buffer, n * clusterSize, true, false, &dir->children, &dir->childCount))
                result = 0;
            else if (progress->IsCancelled())
                result = 0;
        }
        std::swap(currentDeleted, nextDeleted);
    }
    std::free(buffer);
    deletedA.Clear();
    deletedB.Clear();
    return result;
}

// Guesses the cluster after a directory cluster from its last short entry that has a nonzero first
// cluster. For a file the guess is the cluster just past its data, had that data been contiguous;
// for a directory it is the directory's first cluster. A file's guess is returned at depth 0 or
// when the cluster ended early. Otherwise the candidate must look like a directory cluster, and
// the guess recurses into it.
uint32_t CFATSnapshot::NextClusterGuess(const uint8_t* data, uint32_t depth, GuessSource source) {
    if (depth > kMaxGuessDepth) return 0;
    const uint32_t clusterSize = volume->GetClusterSize();
    const uint8_t* last = nullptr;
    bool endedEarly = false;
    for (size_t p = 0; p + kDirEntrySize <= clusterSize; p += kDirEntrySize) {
        const uint8_t* e = data + p;
        if (e[0] == DIRENT_END) {
            endedEarly = true;
            break;
        }
        if (!RawIsLongName(e) &&
            (LoadLe16(e + DIRENT_CLUSTER_LOW) != 0 || LoadLe16(e + DIRENT_CLUSTER_HIGH) != 0))
            last = e;
    }
    if (!last || RawIsDotName(last)) return 0;
    uint64_t first = fat->FirstCluster(last);
    bool isDir = RawIsDirectory(last);
    uint64_t candidate = first;
    // Example: first cluster 100, size 5000, cluster size 4096 gives 100 + 1 + 4999 / 4096 = 102.
    if (!isDir) candidate = first + 1 + uint32_t(RawSize(last) - 1) / clusterSize;
    if (!IsValid(candidate)) return 0;
    if (!isDir && (depth == 0 || endedEarly)) return uint32_t(candidate);

    // Here the candidate must be a kept cluster with data; nothing is read from the disk.
    if (source == GUESS_CLUSTER_TABLE) {
        CLUSTER* record = FindCluster(uint32_t(candidate));
        if (!record || !record->data) return 0;
        return NextClusterGuess(record->data, depth + 1, source);
    }
    auto* next = static_cast<uint8_t*>(std::malloc(clusterSize));
    if (!next) return 0;
    uint32_t answer = 0;
    if (volume->ReadClusters(next, candidate, 1) &&
        IsDirectoryCluster(next, clusterSize, Geometry(), nullptr))
        answer = NextClusterGuess(next, depth + 1, source);
    std::free(next);
    return answer;
}
