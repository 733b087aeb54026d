// Data runs and recovery chance: which clusters hold each file's data, how many deleted
// files claim each free cluster, the chance that follows, and the run list in
// mapping-pairs form that the stream reader walks.
#include <cstdlib>
#include <cstring>

#include "engine/fat/fat_snapshot.h"
#include "engine/fat/tree_walk.h"
#include "engine/volume.h"

namespace {
constexpr uint32_t kRunListGrowth = 1024;

uint64_t ClustersOf(uint32_t size, uint32_t clusterSize) { return (uint64_t(size) + clusterSize - 1) / clusterSize; }

// Smallest byte count from 1 to 4 that holds v as a signed two's-complement number.
uint32_t SignedBytes(int64_t v) {
    for (uint32_t n = 1; n < 4; ++n) {
        int64_t lim = int64_t(1) << (8 * n - 1);
        if (v >= -lim && v < lim) return n;
    }
    return 4;
}
}  // namespace

void CFATSnapshot::RateTree(SNAPSHOT_ENTRY* directory, RateMode mode) {
    if (!directory) return;
    // Files already judged overwritten by a later file keep that chance in the rate pass.
    if (mode == RATE_RATE) JudgeOverwrittenFiles();
    WalkTree(directory, [](SNAPSHOT_ENTRY*) {}, [&](CHILD_LINK& link) {
        SNAPSHOT_ENTRY* e = link.entry;
        bool deleted = IsDeleted(*e);
        if (deleted && tableIncomplete) return;
        switch (mode) {
            case RATE_CLAIM:
                if (deleted) ClaimFile(e);
                break;
            case RATE_RATE:
                if (!deleted) e->chance = CHANCE_EXCELLENT;
                else if (e->chance == CHANCE_UNRATED) RateFile(e);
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
    // Only ranges holding a cluster that two files claim can be overwritten; most volumes
    // have few or none, so the ordering works on those alone.
    size_t shared = 0;
    for (size_t i = 0; i < claimRangeCount; ++i) {
        const CLAIM_RANGE& r = claimRanges[i];
        for (uint32_t c = r.first; c < r.end; ++c) {
            if (((table[c] >> 28) & 3) >= 2) {
                claimRanges[shared++] = r;
                break;
            }
        }
    }
    claimRangeCount = shared;
    if (claimRanges && CountOverwrittenClusters(claimRanges, claimRangeCount)) {
        for (size_t i = 0; i < claimRangeCount; ++i) {
            const CLAIM_RANGE& r = claimRanges[i];
            if (r.overwritten == 0) continue;
            r.file->chance = r.overwritten >= r.end - r.first ? CHANCE_NONE : CHANCE_POOR;
        }
    }
    ReleaseClaimRanges();
}

void CFATSnapshot::ClaimFile(SNAPSHOT_ENTRY* file) {
    uint64_t c = FileFirstCluster(file);
    uint64_t k = ClustersOf(FileSize(file), volume->GetClusterSize());
    while (k > 0 && IsValid(c) && InUse(uint32_t(c))) ++c, --k;
    uint64_t first = c;
    while (k > 0 && IsValid(c)) {
        uint32_t& t = table[c];
        if (t & kFatValueMask) break;
        if (((t >> 28) & 3) < 2) t += kClaimUnit;
        ++c, --k;
    }
    if (IsValid(first)) AddClaimRange(file, uint32_t(first), uint32_t(c));
}

void CFATSnapshot::RateFile(SNAPSHOT_ENTRY* file) {
    uint64_t c = FileFirstCluster(file);
    uint64_t k = ClustersOf(FileSize(file), volume->GetClusterSize());
    uint64_t used = 0;
    while (k > 0 && IsValid(c) && InUse(uint32_t(c))) ++used, ++c, --k;
    if (k == 0 || !IsValid(c)) {
        file->chance = CHANCE_NONE;
        return;
    }
    uint64_t byClaims[3] = {0, 0, 0};
    while (k > 0 && IsValid(c)) {
        if (InUse(uint32_t(c))) {
            ++used;
            break;
        }
        uint32_t claims = (table[c] >> 28) & 3;
        ++byClaims[claims > 2 ? 2 : claims];
        ++c, --k;
    }
    // Clusters past the end of the volume (or of a cut-short image) hold none of the file.
    if (k > 0 && !IsValid(c)) ++used;
    if (byClaims[0] == 0 && byClaims[1] == 0 && byClaims[2] == 0) file->chance = CHANCE_NONE;
    else if (used > 0) file->chance = CHANCE_POOR;
    else if (byClaims[2] > 0) file->chance = CHANCE_GOOD;
    else file->chance = CHANCE_EXCELLENT;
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
            if (next >= endOfChain || !IsValid(next) || taken >= clusters) return 1;
            start = next;
            length = 1;
        }
        ++taken;
        c = next;
    }
}

int32_t CFATSnapshot::DeletedRunList(uint32_t firstCluster, uint64_t k, uint32_t* size) {
    const uint32_t clusterSize = volume->GetClusterSize();
    uint64_t c = firstCluster, start = c, n = 0;
    while (k > 0 && IsValid(c) && InUse(uint32_t(c))) ++c, ++n, --k;
    for (;;) {
        while (k > 0 && IsValid(c) && !InUse(uint32_t(c))) ++c, ++n, --k;
        if (c == firstCluster && k > 0 && !IsValid(c) && c < volumeEnd) {
            // None of the file lies in the image, which ends before its data: it keeps its
            // size, and its run points where the data was, so reading it says it is missing.
            return AppendRun(int64_t(c), int64_t(k));
        }
        if (!AppendRun(int64_t(start), int64_t(n))) return 0;
        if (k == 0) return 1;
        if (!IsValid(c)) {
            uint64_t cut = (c - firstCluster) * clusterSize;
            if (cut < *size) *size = uint32_t(cut);
            return 1;
        }
        while (IsValid(c) && InUse(uint32_t(c))) ++c;
        if (!IsValid(c)) return 1;
        start = c;
        n = 0;
    }
}

int32_t CFATSnapshot::BuildStreams(SNAPSHOT_ENTRY* directory) {
    if (!directory) return 1;
    const uint32_t clusterSize = volume->GetClusterSize();
    int32_t result = 1;
    bool walked = WalkTree(directory, [](SNAPSHOT_ENTRY*) {}, [&](CHILD_LINK& link) {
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
        stream->extents = NewStreamExtent(0, int64_t((uint64_t(size) - 1) / clusterSize), 0, runList,
                                          runListLength, 0);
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
