// Lost directories: the deep scan of free space for clusters that look like directory
// data, the table of those clusters kept from one take to the next, and the made-up
// folders under the root that hold the trees no found cluster refers to.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/fat/fat_snapshot.h"
#include "engine/volume.h"
#include "platform/wide_string.h"

namespace {
// Bytes read at once while scanning free space; raised to one cluster when a cluster is larger.
constexpr size_t kScanBytes = 262144;
}  // namespace

// Binary search by cluster number, so it relies on the records standing in ascending cluster
// order, the order in which the scan adds them; null when there is no table or no matching record.
CFATSnapshot::CLUSTER* CFATSnapshot::FindCluster(uint32_t cluster) {
    if (!clusterTable) return nullptr;
    int32_t lo = 0, hi = clusterTable->count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        uint32_t c = (*clusterTable)[mid].cluster;
        if (c == cluster) return &(*clusterTable)[mid];
        if (c < cluster)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Frees only the cluster copies: the records stay, and ReuseClusterTable reads each released
// record's data back from disk.
void CFATSnapshot::ReleaseClusterData() {
    if (!clusterTable) return;
    for (int32_t i = 0; i < clusterTable->count; ++i) {
        std::free((*clusterTable)[i].data);
        (*clusterTable)[i].data = nullptr;
    }
}

void CFATSnapshot::DestroyClusterTable() {
    ReleaseClusterData();
    delete clusterTable;
    clusterTable = nullptr;
}

// Walks the table from cluster 2 to scanEnd, reads each run of free clusters (entry 0) in as few
// reads as the buffer allows, and copies each cluster IsDirectoryCluster accepts into the table. 0
// on a read error, lack of memory or cancel.
int32_t CFATSnapshot::ScanFreeClusters() {
    const size_t clusterSize = volume->GetClusterSize();
    size_t bufferBytes = std::max(kScanBytes, clusterSize);
    auto* buffer = static_cast<uint8_t*>(std::malloc(bufferBytes));
    if (!buffer) return SetStatus(STATUS_NO_MEMORY);
    const uint32_t runLimit = uint32_t(bufferBytes / clusterSize);
    const FatGeometry geometry = Geometry();
    uint32_t found = 0;
    int32_t result = 1;
    uint32_t c = 2;
    while (c < scanEnd) {
        while (c < scanEnd && table[c] != 0) ++c;
        if (c >= scanEnd) break;
        uint32_t n = 1;
        while (c + n < scanEnd && table[c + n] == 0 && n < runLimit) ++n;
        if (!volume->ReadClusters(buffer, c, n)) {
            result = SetStatusWithSystemError(STATUS_CLUSTER_READ);
            break;
        }
        uint32_t before = found;
        for (uint32_t i = 0; i < n && result; ++i) {
            const uint8_t* data = buffer + size_t(i) * clusterSize;
            uint32_t flags = 0;
            if (!IsDirectoryCluster(data, clusterSize, geometry, &flags)) continue;
            auto* copy = static_cast<uint8_t*>(std::malloc(clusterSize));
            if (!copy) {
                result = 0;
                break;
            }
            std::memcpy(copy, data, clusterSize);
            if (clusterTable->Add(CLUSTER{c + i, flags, 0, copy}) < 0) {
                std::free(copy);
                result = 0;
                break;
            }
            ++found;
        }
        if (!result) break;
        if (found != before)
            progress->ReportFormatted(found == 1 ? MSG_DIR_CLUSTERS_ONE : MSG_DIR_CLUSTERS_MANY, found);
        // Each scanned cluster is worth 15 progress units, the same weight ReuseClusterTable gives
        // each free cluster.
        progressDone += 15ull * n;
        ReportProgress();
        if (progress->IsCancelled()) {
            result = 0;
            break;
        }
        c += n;
    }
    std::free(buffer);
    return result;
}

// Instead of rescanning, rechecks the records kept from the last take: released data is reread,
// and a record is dropped when its cluster is out of range, now in use, or no longer looks like
// directory data.
int32_t CFATSnapshot::ReuseClusterTable() {
    if (!clusterTable || clusterTable->count == 0) return 1;
    const size_t clusterSize = volume->GetClusterSize();
    const FatGeometry geometry = Geometry();
    uint32_t records = uint32_t(clusterTable->count);
    uint64_t work = 15ull * freeCount;
    // The 15 units per free cluster are spread over the records so they add up exactly: work 100
    // over 3 records gives 33 each, and the remainder 1 accumulates to 3 on the third record,
    // adding the 100th unit.
    uint64_t share = work / records, remainder = work % records, accumulator = 0;
    int32_t index = 0;
    while (index < clusterTable->count) {
        CLUSTER& r = (*clusterTable)[index];
        bool keep = true;
        if (!r.data) {
            r.data = static_cast<uint8_t*>(std::malloc(clusterSize));
            if (!r.data) return SetStatus(STATUS_NO_MEMORY);
            if (!volume->ReadClusters(r.data, r.cluster, 1))
                return SetStatusWithSystemError(STATUS_CLUSTER_READ);
        }
        // A cluster that is no longer free belongs to a live file or directory now.
        if (!IsValid(r.cluster) || r.cluster >= scanEnd || table[r.cluster] != 0 ||
            !IsDirectoryCluster(r.data, clusterSize, geometry, nullptr))
            keep = false;
        if (!keep) {
            std::free(r.data);
            r.data = nullptr;
            clusterTable->RemoveAt(index);
        } else {
            ++index;
        }
        progressDone += share;
        accumulator += remainder;
        if (accumulator >= records) {
            accumulator -= records;
            ++progressDone;
        }
        if (index % 5 == 0) ReportProgress();
        if (progress->IsCancelled()) return 0;
    }
    return 1;
}

// A record counts as referenced when a directory entry in any record names it as first cluster or
// when it is a record's guessed next cluster; each unreferenced record gets a made-up folder under
// the root, named after its cluster, and its tree is decoded into it.
int32_t CFATSnapshot::AttachLostDirectories() {
    const uint32_t clusterSize = volume->GetClusterSize();
    TDirectArray<CLUSTER>& records = *clusterTable;
    for (int32_t i = 0; i < records.count; ++i) records[i].flags &= ~(CLUSTER_REFERENCED | CLUSTER_DECODED);
    for (int32_t i = 0; i < records.count; ++i) {
        CLUSTER& x = records[i];
        for (size_t p = 0; p + kDirEntrySize <= clusterSize; p += kDirEntrySize) {
            const uint8_t* e = x.data + p;
            if (!RawIsDirectory(e) || SkipEntry(e, true)) continue;
            if (CLUSTER* r = FindCluster(fat->FirstCluster(e))) r->flags |= CLUSTER_REFERENCED;
        }
        // A record not marked as ending its chain guesses its next cluster; a guess that has no
        // record is stored as 0 so chain walks stop there.
        if (!(x.flags & CLUSTER_END_MARKER)) {
            x.next = NextClusterGuess(x.data, 0, GUESS_CLUSTER_TABLE);
            if (CLUSTER* r = FindCluster(x.next))
                r->flags |= CLUSTER_REFERENCED;
            else
                x.next = 0;
        }
    }
    int32_t tops = 0;
    for (int32_t i = 0; i < records.count; ++i)
        if (!(records[i].flags & CLUSTER_REFERENCED)) ++tops;
    if (!ReserveRootRoom(tops + 2)) return 0;
    int32_t result = 1;
    for (int32_t i = 0; i < records.count && result; ++i) {
        if (records[i].flags & (CLUSTER_REFERENCED | CLUSTER_DECODED)) continue;
        WCHAR name[100];
        long long arg = records[i].cluster;
        platform::FormatWide(name, 100, LoadEngineString(MSG_LOST_FOLDER), &arg, 1);
        SNAPSHOT_ENTRY* folder = AddFolder(root, name, 1);
        if (!folder)
            result = 0;
        else
            result = DecodeLostChain(folder, &records[i]);
    }
    for (int32_t i = 0; i < records.count; ++i) records[i].flags &= ~CLUSTER_DECODED;
    ReleaseWalkState();
    return result;
}

// A folder already made in the tree and the cluster its contents start at, waiting to be decoded.
struct CFATSnapshot::Pending {
    SNAPSHOT_ENTRY* directory;
    uint32_t cluster;
};

int32_t CFATSnapshot::DecodeLostChain(SNAPSHOT_ENTRY* directory, CLUSTER* first) {
    // Lost trees nest as deep as the volume lets them: the folders still to decode wait on an
    // explicit stack, taken depth first as recursion would take them.
    TDirectArray<Pending> pending(64, 1024);
    if (pending.error != ARRAY_OK || pending.Add(Pending{directory, first->cluster}) < 0)
        return SetStatus(STATUS_NO_MEMORY);
    while (pending.count > 0) {
        Pending task = pending[pending.count - 1];
        --pending.count;
        if (!DecodeLostFolder(task.directory, FindCluster(task.cluster), &pending)) return 0;
    }
    return 1;
}

// Follows the next links from first, marking each record decoded, copies those clusters into one
// buffer in chain order, queues each subfolder whose first cluster is a record not yet decoded,
// and decodes the buffer into directory's children.
int32_t CFATSnapshot::DecodeLostFolder(SNAPSHOT_ENTRY* directory, CLUSTER* first,
                                       TDirectArray<Pending>* pending) {
    const size_t clusterSize = volume->GetClusterSize();
    // The chain ends at a cluster already placed in a lost tree, so a loop of guesses ends.
    size_t length = 0;
    // A chain A to B to A stops on meeting A again, with length 2; it also stops at a record
    // without data or at a next cluster that has no record.
    for (CLUSTER* r = first; r && !(r->flags & CLUSTER_DECODED) && r->data;) {
        r->flags |= CLUSTER_DECODED;
        ++length;
        r = r->next ? FindCluster(r->next) : nullptr;
    }
    // A null first or an already decoded one leaves the folder empty and is not an error.
    if (length == 0) return 1;
    auto* buffer = static_cast<uint8_t*>(std::malloc(length * clusterSize));
    if (!buffer) return SetStatus(STATUS_NO_MEMORY);
    CLUSTER* r = first;
    for (size_t i = 0; i < length; ++i) {
        std::memcpy(buffer + i * clusterSize, r->data, clusterSize);
        r = r->next ? FindCluster(r->next) : nullptr;
    }
    size_t bytes = length * clusterSize;
    const int32_t queuedBefore = pending->count;
    for (size_t p = 0; p + kDirEntrySize <= bytes; p += kDirEntrySize) {
        uint8_t* e = buffer + p;
        if (e[0] == DIRENT_END) break;
        if (!RawIsDirectory(e) || SkipEntry(e, true)) continue;
        uint32_t index = 0;
        if (!TieNewDirectory(e, &index)) {
            std::free(buffer);
            return 0;
        }
        CLUSTER* sub = FindCluster(fat->FirstCluster(e));
        // A cluster queued twice before it is decoded is harmless: when the second copy is popped
        // its record is already decoded, the chain length is 0 and nothing is added.
        if (sub && !(sub->flags & CLUSTER_DECODED) &&
            pending->Add(Pending{made[int32_t(index)].entry, sub->cluster}) < 0) {
            std::free(buffer);
            return SetStatus(STATUS_NO_MEMORY);
        }
    }
    // The first subfolder is decoded next, as a recursion would.
    std::reverse(pending->storage + queuedBefore, pending->storage + pending->count);
    int32_t ok = DecodeDirectory(buffer, bytes, true, false, &directory->children, &directory->childCount);
    std::free(buffer);
    return ok;
}
