// Data runs and recovery chance of exFAT files: which clusters hold each file's data, how
// many deleted files claim each free cluster, the chance that follows (the rules and words of
// FAT), and the run list in mapping-pairs form that the stream reader walks.
#include <algorithm>
#include <cstdlib>

#include "engine/exfat/exfat_snapshot.h"
#include "engine/fat/claim_chance.h"
#include "engine/volume.h"

namespace {

uint64_t ClustersOf(uint64_t bytes, uint32_t clusterSize) {
    return bytes == 0 ? 0 : (bytes - 1) / clusterSize + 1;
}

// Smallest byte count from 1 to 8 that holds v as a signed two's-complement number.
uint32_t SignedBytes(int64_t v) {
    for (uint32_t n = 1; n < 8; ++n) {
        const int64_t lim = int64_t(1) << (8 * n - 1);
        if (v >= -lim && v < lim) return n;
    }
    return 8;
}

// Appends one run to a mapping-pairs list; a start of 0 makes a sparse run (zeros).
void AppendRun(std::vector<uint8_t>& out, int64_t& previousStart, int64_t start, int64_t length) {
    const uint32_t l = SignedBytes(length);
    uint32_t f = 0;
    int64_t delta = 0;
    if (start != 0) {
        delta = start - previousStart;
        previousStart = start;
        f = SignedBytes(delta);
    }
    out.push_back(uint8_t(f * 16 + l));
    for (uint32_t i = 0; i < l; ++i) out.push_back(uint8_t(uint64_t(length) >> (8 * i)));
    for (uint32_t i = 0; i < f; ++i) out.push_back(uint8_t(uint64_t(delta) >> (8 * i)));
}

}  // namespace

void CExFatSnapshot::DataRuns(const FILE_DATA& file, std::vector<RUN>& runs, bool rating) const {
    runs.clear();
    const uint64_t k = ClustersOf(file.dataLength, volume->GetClusterSize());
    if (k == 0 || !IsValid(file.firstCluster)) return;
    const uint64_t end = std::min<uint64_t>(uint64_t(file.firstCluster) + k, validEnd);
    // One contiguous run: exact for a file the FAT never chained.
    if (file.noFatChain) {
        runs.assign(1, RUN{file.firstCluster, uint32_t(end - file.firstCluster)});
        return;
    }
    if (!IsDeleted(*file.entry)) return FollowChain(file.firstCluster, k, runs);
    if (IntactChain(file.firstCluster, k, runs)) return;
    // A deleted file whose chain the FAT no longer holds (drivers clear it): rated over the
    // clusters from its first on, as on FAT; read from those clusters, stepping over the ones
    // live files hold now, as FAT hands out clusters in rising order.
    if (rating) {
        runs.assign(1, RUN{file.firstCluster, uint32_t(end - file.firstCluster)});
        return;
    }
    uint64_t c = file.firstCluster, left = k;
    auto take = [&](uint64_t cluster) {
        if (!runs.empty() && uint64_t(runs.back().first) + runs.back().length == cluster)
            ++runs.back().length;
        else
            runs.push_back(RUN{uint32_t(cluster), 1});
        --left;
    };
    while (left > 0 && IsValid(c) && InUse(uint32_t(c))) take(c++);
    while (left > 0 && IsValid(c)) {
        if (!InUse(uint32_t(c))) take(c);
        ++c;
    }
}

void CExFatSnapshot::ClaimFile(const FILE_DATA& file, std::vector<RUN>& runs) {
    DataRuns(file, runs, true);
    bool leading = true;
    for (const RUN& r : runs) {
        uint32_t c = r.first;
        const uint32_t end = r.first + r.length;
        // Clusters in use at the file's start are skipped; the first one after free data ends it.
        if (leading)
            while (c < end && InUse(c)) ++c;
        if (c == end) continue;
        leading = false;
        const uint32_t from = c;
        while (c < end && !InUse(c)) {
            if ((marks[c] & MARK_CLAIMS) < 2 * MARK_CLAIM_UNIT) marks[c] += MARK_CLAIM_UNIT;
            ++c;
        }
        const uint64_t written = LastWritten(file.entry);
        if (written != 0 && c > from) claimRanges.push_back(CLAIM_RANGE{from, c, written, file.entry, 0});
        if (c < end) return;
    }
}

void CExFatSnapshot::RateFile(const FILE_DATA& file, std::vector<RUN>& runs) {
    DataRuns(file, runs, true);
    const uint64_t k = ClustersOf(file.dataLength, volume->GetClusterSize());
    uint64_t covered = 0, used = 0, byClaims[3] = {0, 0, 0};
    bool leading = true, interrupted = false;
    for (const RUN& r : runs) {
        for (uint32_t c = r.first; c < r.first + r.length && !interrupted; ++c) {
            ++covered;
            if (InUse(c)) {
                ++used;
                if (!leading) interrupted = true;
                continue;
            }
            leading = false;
            ++byClaims[std::min((marks[c] & MARK_CLAIMS) >> 1, 2)];
        }
    }
    // Clusters past the end of the volume (or of a cut-short image) hold none of the file.
    if (covered < k && !interrupted) ++used;
    SNAPSHOT_ENTRY* e = file.entry;
    e->chance = ChanceFromClaims(byClaims, used);
}

void CExFatSnapshot::JudgeOverwrittenFiles() {
    // Only ranges holding a cluster two files claim can be overwritten.
    std::vector<CLAIM_RANGE> shared;
    for (const CLAIM_RANGE& r : claimRanges) {
        for (uint32_t c = r.first; c < r.end; ++c) {
            if ((marks[c] & MARK_CLAIMS) >= 2 * MARK_CLAIM_UNIT) {
                shared.push_back(r);
                break;
            }
        }
    }
    claimRanges.clear();
    if (shared.empty() || !CountOverwrittenClusters(shared.data(), shared.size())) return;
    // A fragmented file claims one range per fragment: it is judged on all of them.
    std::sort(shared.begin(), shared.end(),
              [](const CLAIM_RANGE& a, const CLAIM_RANGE& b) { return a.file < b.file; });
    for (size_t i = 0; i < shared.size();) {
        size_t j = i;
        uint64_t claimed = 0, overwritten = 0;
        for (; j < shared.size() && shared[j].file == shared[i].file; ++j) {
            claimed += shared[j].end - shared[j].first;
            overwritten += shared[j].overwritten;
        }
        if (overwritten > 0) shared[i].file->chance = overwritten >= claimed ? CHANCE_NONE : CHANCE_POOR;
        i = j;
    }
}

void CExFatSnapshot::RateFiles(bool reclaim) {
    std::vector<RUN> runs;
    if (reclaim) {
        for (const FILE_DATA& f : files)
            if (IsDeleted(*f.entry) && (f.entry->chance == CHANCE_GOOD || f.entry->chance == CHANCE_POOR))
                ClaimFile(f, runs);
        claimRanges.clear();
        return;
    }
    for (const FILE_DATA& f : files)
        if (IsDeleted(*f.entry)) ClaimFile(f, runs);
    // Files a later deleted file wrote over keep that judgement.
    JudgeOverwrittenFiles();
    // Whether the clusters of a file on unknown bitmap bits are free is not known: such a
    // file is not rated at all, whatever the claims said.
    auto touchesUnknown = [&](const FILE_DATA& f) {
        if (bitmapUnknown.empty()) return false;
        DataRuns(f, runs, true);
        for (const RUN& r : runs)
            for (uint32_t c = r.first; c < r.first + r.length; ++c)
                if (Unknown(c)) return true;
        return false;
    };
    for (const FILE_DATA& f : files) {
        if (!IsDeleted(*f.entry))
            f.entry->chance = CHANCE_EXCELLENT;
        else if (touchesUnknown(f))
            f.entry->chance = CHANCE_UNRATED;
        else if (f.entry->chance == CHANCE_UNRATED)
            RateFile(f, runs);
    }
}

int32_t CExFatSnapshot::BuildStream(const FILE_DATA& file, std::vector<RUN>& runs) {
    const uint32_t clusterSize = volume->GetClusterSize();
    DataRuns(file, runs, false);
    int64_t size = int64_t(std::min<uint64_t>(file.dataLength, INT64_MAX));
    uint64_t covered = 0;
    for (const RUN& r : runs) covered += r.length;
    // A file running past the end of the volume keeps what lies inside it.
    if (covered < ClustersOf(uint64_t(size), clusterSize)) size = int64_t(covered * clusterSize);
    // Clusters wholly past the valid data length were never written: they read as zeros.
    const uint64_t valid = ClustersOf(std::min(file.validDataLength, uint64_t(size)), clusterSize);
    runList.clear();
    int64_t previous = 0;
    uint64_t vcn = 0;
    for (const RUN& r : runs) {
        const uint64_t written = vcn < valid ? std::min<uint64_t>(r.length, valid - vcn) : 0;
        if (written) AppendRun(runList, previous, int64_t(r.first), int64_t(written));
        if (written < r.length) AppendRun(runList, previous, 0, int64_t(r.length - written));
        vcn += r.length;
    }
    ENTRY_STREAM* stream = NewEntryStream(nullptr);
    if (!stream) return SetStatus(STATUS_NO_MEMORY);
    stream->size = size;
    if (size > 0) {
        stream->extents = NewStreamExtent(0, int64_t((uint64_t(size) - 1) / clusterSize), 0, runList.data(),
                                          uint32_t(runList.size()), 0);
        if (!stream->extents) {
            FreeEntryStream(stream);
            return SetStatus(STATUS_NO_MEMORY);
        }
    }
    file.entry->streams = stream;
    return 1;
}

int32_t CExFatSnapshot::BuildStreams() {
    std::vector<RUN> runs;
    for (const FILE_DATA& f : files)
        if (!f.entry->streams && !BuildStream(f, runs)) return 0;
    return 1;
}
