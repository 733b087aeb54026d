// Data runs and recovery chance: which clusters hold each file's data, how many deleted
// files claim each free cluster, the chance that follows, and the run list in
// mapping-pairs form that the stream reader walks.
//
// A deleted file's clusters are taken the way a FAT allocator handed them out: its first
// cluster (from its directory entry), then the free clusters that follow in rising order,
// stepping over clusters in use, until its size is covered. Clusters in use at its very
// start were its own and now hold live data; clusters in use further on are taken to have
// been in use when it was written, so the file was written around them and they cost it
// nothing. The FSInfo next-free hint is not used: it only says where the last allocation
// ended, not where a given file's clusters went. A file whose range runs past the last
// cluster is not wrapped round to cluster 2: its missing clusters count against it.
// When two deleted files claim the same free cluster, the one written later holds it
// (overwrite_order.h); FAT records no order of deletion, so write times decide.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>

#include "engine/fat/claim_chance.h"
#include "engine/fat/fat_snapshot.h"
#include "engine/fat/tree_walk.h"
#include "engine/volume.h"

namespace {
constexpr uint32_t kRunListGrowth = 1024;

uint64_t ClustersOf(uint32_t size, uint32_t clusterSize) {
    return (uint64_t(size) + clusterSize - 1) / clusterSize;
}

// Smallest byte count from 1 to 4 that holds v as a signed two's-complement number.
uint32_t SignedBytes(int64_t v) {
    for (uint32_t n = 1; n < 4; ++n) {
        int64_t lim = int64_t(1) << (8 * n - 1);
        if (v >= -lim && v < lim) return n;
    }
    return 4;
}
// Where a deleted file's clusters are, walked the allocator's way (see above).
struct DeletedLayout {
    uint64_t leadingUsed = 0;  // clusters in use at the file's start
    uint64_t missing = 0;      // clusters the volume ends before
};

// Calls piece(first, count) for each run of free clusters of the file, in order.
template <typename Piece>
DeletedLayout WalkDeletedFile(const CFATSnapshot& s, uint64_t c, uint64_t k, Piece piece) {
    DeletedLayout layout;
    while (k > 0 && s.IsValid(c) && s.InUse(uint32_t(c))) ++c, --k, ++layout.leadingUsed;
    while (k > 0 && s.IsValid(c)) {
        uint64_t first = 0, end = 0;
        if (!s.NextFreeCluster(c, &first, &end)) break;
        uint64_t n = std::min(k, end - first);
        piece(first, n);
        c = first + n;
        k -= n;
    }
    layout.missing = k;
    return layout;
}

}  // namespace

bool CFATSnapshot::NextFreeCluster(uint64_t c, uint64_t* first, uint64_t* runEnd) const {
    if (freeRuns.Ready()) {
        if (!freeRuns.NextFree(c, first, runEnd)) return false;
        return IsValid(*first);
    }
    // Without the index (memory ran out), cluster by cluster.
    while (IsValid(c) && InUse(uint32_t(c))) ++c;
    if (!IsValid(c)) return false;
    *first = c;
    while (IsValid(c) && !InUse(uint32_t(c))) ++c;
    *runEnd = c;
    return true;
}

void CFATSnapshot::RateTree(SNAPSHOT_ENTRY* directory, RateMode mode) {
    if (!directory) return;
    // The table's free clusters may have changed since the last pass (tests edit it).
    freeRuns.Build(table, 2, validEnd);
    // Files already judged overwritten by a later file keep that chance in the rate pass.
    if (mode == RATE_RATE) JudgeOverwrittenFiles();
    WalkTree(
        directory, [](SNAPSHOT_ENTRY*) {},
        [&](CHILD_LINK& link) {
            SNAPSHOT_ENTRY* e = link.entry;
            bool deleted = IsDeleted(*e);
            if (deleted && tableIncomplete) return;
            switch (mode) {
                case RATE_CLAIM:
                    if (deleted) ClaimFile(e);
                    break;
                case RATE_RATE:
                    if (!deleted)
                        e->chance = CHANCE_EXCELLENT;
                    else if (e->chance == CHANCE_UNRATED)
                        RateFile(e);
                    break;
                case RATE_RECLAIM:
                    if (deleted && (e->chance == CHANCE_GOOD || e->chance == CHANCE_POOR)) ClaimFile(e);
                    break;
            }
        });
    if (mode == RATE_CLAIM) return;
    ReleaseClaimRanges();
}

void CFATSnapshot::ReleaseClaimRanges() {
    std::free(claimRanges);
    claimRanges = nullptr;
    claimRangeCount = claimRangeCapacity = 0;
    claimRangesLost = false;
}

void CFATSnapshot::AddClaimRange(SNAPSHOT_ENTRY* file, uint32_t first, uint32_t end) {
    uint64_t written = LastWritten(file);
    if (first >= end || written == 0 || claimRangesLost) return;  // no time: nothing to order by
    if (claimRangeCount == claimRangeCapacity) {
        size_t grown = claimRangeCapacity ? claimRangeCapacity * 2 : 256;
        void* p = std::realloc(claimRanges, grown * sizeof(CLAIM_RANGE));
        if (!p) {
            // Without every range the order cannot be judged; the files keep the plain rules.
            ReleaseClaimRanges();
            claimRangesLost = true;
            return;
        }
        claimRanges = static_cast<CLAIM_RANGE*>(p);
        claimRangeCapacity = grown;
    }
    claimRanges[claimRangeCount++] = CLAIM_RANGE{first, end, written, file, 0};
}

void CFATSnapshot::JudgeOverwrittenFiles() {
    // Only files holding a cluster that two files claim can be overwritten; most volumes
    // have few or none, so the ordering works on their ranges alone. A file written around
    // live data has one range per piece, all with the same time (they never overwrite each
    // other), gathered here by file.
    auto byFile = [](const CLAIM_RANGE& a, const CLAIM_RANGE& b) {
        return a.file != b.file ? std::less<SNAPSHOT_ENTRY*>()(a.file, b.file) : a.first < b.first;
    };
    std::sort(claimRanges, claimRanges + claimRangeCount, byFile);
    size_t kept = 0;
    for (size_t i = 0; i < claimRangeCount;) {
        size_t j = i;
        bool shared = false;
        for (; j < claimRangeCount && claimRanges[j].file == claimRanges[i].file; ++j)
            for (uint32_t c = claimRanges[j].first; c < claimRanges[j].end && !shared; ++c)
                shared = ((table[c] >> 28) & 3) >= 2;
        if (shared)
            for (size_t m = i; m < j; ++m) claimRanges[kept++] = claimRanges[m];
        i = j;
    }
    claimRangeCount = kept;
    if (claimRanges && CountOverwrittenClusters(claimRanges, claimRangeCount)) {
        std::sort(claimRanges, claimRanges + claimRangeCount, byFile);
        for (size_t i = 0; i < claimRangeCount;) {
            uint64_t overwritten = 0, claimed = 0;
            size_t j = i;
            for (; j < claimRangeCount && claimRanges[j].file == claimRanges[i].file; ++j) {
                overwritten += claimRanges[j].overwritten;
                claimed += claimRanges[j].end - claimRanges[j].first;
            }
            if (overwritten > 0)
                claimRanges[i].file->chance = overwritten >= claimed ? CHANCE_NONE : CHANCE_POOR;
            i = j;
        }
    }
    ReleaseClaimRanges();
}

void CFATSnapshot::ClaimFile(SNAPSHOT_ENTRY* file) {
    uint64_t k = ClustersOf(FileSize(file), volume->GetClusterSize());
    WalkDeletedFile(*this, FileFirstCluster(file), k, [&](uint64_t first, uint64_t n) {
        for (uint64_t c = first; c < first + n; ++c) {
            uint32_t& t = table[c];
            if (((t >> 28) & 3) < 2) t += kClaimUnit;
        }
        AddClaimRange(file, uint32_t(first), uint32_t(first + n));
    });
}

void CFATSnapshot::RateFile(SNAPSHOT_ENTRY* file) {
    uint64_t k = ClustersOf(FileSize(file), volume->GetClusterSize());
    uint64_t byClaims[3] = {0, 0, 0};
    DeletedLayout layout = WalkDeletedFile(*this, FileFirstCluster(file), k, [&](uint64_t first, uint64_t n) {
        for (uint64_t c = first; c < first + n; ++c) {
            uint32_t claims = (table[c] >> 28) & 3;
            ++byClaims[claims > 2 ? 2 : claims];
        }
    });
    // Live data at its start, and clusters past the end of the volume (or of a cut-short
    // image), hold none of the file.
    uint64_t used = layout.leadingUsed + (layout.missing > 0 ? 1 : 0);
    file->chance = ChanceFromClaims(byClaims, used);
}

void CFATSnapshot::ReleaseRunList() {
    std::free(runList);
    runList = nullptr;
    runListLength = runListCapacity = 0;
}

int32_t CFATSnapshot::AppendRun(int64_t start, int64_t length) {
    int64_t delta = start - previousRunStart;
    previousRunStart = start;
    uint32_t l = SignedBytes(length), f = SignedBytes(delta);
    if (runListLength + 1 + l + f > runListCapacity) {
        void* p = std::realloc(runList, size_t(runListCapacity) + kRunListGrowth);
        if (!p) return SetStatus(STATUS_NO_MEMORY);
        runList = static_cast<uint8_t*>(p);
        runListCapacity += kRunListGrowth;
    }
    uint8_t* out = runList + runListLength;
    *out++ = uint8_t(f * 16 + l);
    for (uint32_t i = 0; i < l; ++i) *out++ = uint8_t(uint64_t(length) >> (8 * i));
    for (uint32_t i = 0; i < f; ++i) *out++ = uint8_t(uint64_t(delta) >> (8 * i));
    runListLength += 1 + l + f;
    return 1;
}

int32_t CFATSnapshot::LiveRunList(uint32_t c, uint64_t clusters) {
    if (!IsValid(c)) return 1;
    // The chain is followed for at most the clusters the size covers, so a chain that loops
    // in a damaged table still ends.
    if (clusters == 0) clusters = 1;
    // A chain without a loop visits each cluster of the volume at most once.
    if (clusters > validEnd) clusters = validEnd;
    uint64_t start = c, length = 1, taken = 1;
    for (;;) {
        uint32_t next = table[c] & kFatValueMask;
        if (next == uint64_t(c) + 1 && IsValid(next) && taken < clusters) {
            ++length;
        } else {
            if (!AppendRun(int64_t(start), int64_t(length))) return 0;
            if (fat->EndsChain(next) || !IsValid(next) || taken >= clusters) return 1;
            start = next;
            length = 1;
        }
        ++taken;
        c = next;
    }
}

int32_t CFATSnapshot::DeletedRunList(uint32_t firstCluster, uint64_t k, uint32_t* size) {
    const uint32_t clusterSize = volume->GetClusterSize();
    if (k > 0 && !IsValid(firstCluster) && firstCluster < volumeEnd) {
        // None of the file lies in the image, which ends before its data: it keeps its
        // size, and its run points where the data was, so reading it says it is missing.
        return AppendRun(int64_t(firstCluster), int64_t(k));
    }
    // The clusters in use at the start belong to the first run, with the free ones after.
    uint64_t lead = 0;
    for (uint64_t c = firstCluster; lead < k && IsValid(c) && InUse(uint32_t(c)); ++c) ++lead;
    uint64_t start = firstCluster, length = lead, taken = 0;
    int32_t ok = 1;
    DeletedLayout layout = WalkDeletedFile(*this, firstCluster, k, [&](uint64_t first, uint64_t n) {
        taken += n;
        if (start + length == first) {
            length += n;
            return;
        }
        if (ok) ok = AppendRun(int64_t(start), int64_t(length));
        start = first;
        length = n;
    });
    if (!ok || !AppendRun(int64_t(start), int64_t(length))) return 0;
    if (layout.missing > 0) {
        // The volume ends before the file: it keeps the clusters it has.
        uint64_t cut = (layout.leadingUsed + taken) * clusterSize;
        if (cut < *size) *size = uint32_t(cut);
    }
    return 1;
}

int32_t CFATSnapshot::BuildStreams(SNAPSHOT_ENTRY* directory) {
    if (!directory) return 1;
    const uint32_t clusterSize = volume->GetClusterSize();
    freeRuns.Build(table, 2, validEnd);
    int32_t result = 1;
    bool walked = WalkTree(
        directory, [](SNAPSHOT_ENTRY*) {},
        [&](CHILD_LINK& link) {
            if (result) result = BuildStream(link.entry, clusterSize);
        });
    if (!walked) return SetStatus(STATUS_NO_MEMORY);
    return result;
}

int32_t CFATSnapshot::BuildStream(SNAPSHOT_ENTRY* e, uint32_t clusterSize) {
    if (e->streams) return 1;
    uint32_t first = FileFirstCluster(e), size = FileSize(e);
    runListLength = 0;
    previousRunStart = 0;
    int32_t ok = IsDeleted(*e) ? DeletedRunList(first, ClustersOf(size, clusterSize), &size)
                               : LiveRunList(first, ClustersOf(size, clusterSize));
    if (!ok) return 0;
    ENTRY_STREAM* stream = NewEntryStream(nullptr);
    if (!stream) return SetStatus(STATUS_NO_MEMORY);
    stream->size = size;
    if (size != 0) {
        stream->extents =
            NewStreamExtent(0, int64_t((uint64_t(size) - 1) / clusterSize), 0, runList, runListLength, 0);
        if (!stream->extents) {
            FreeEntryStream(stream);
            return SetStatus(STATUS_NO_MEMORY);
        }
    }
    e->children = nullptr;
    e->childCount = 0;
    e->streams = stream;
    return 1;
}
