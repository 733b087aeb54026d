#include "engine/ntfs/recovery_rating.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/ntfs/mft_snapshot.h"
#include "engine/snapshot/runs.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/snapshot/stream_size.h"
#include "engine/volume.h"
#include "platform/read_damage.h"
#include "platform/wide_string.h"

namespace ntfs {
namespace {

constexpr uint32_t kBitmapBufferBytes = 262144;

// Calls visit(cluster) for every cluster of the stream's non-sparse runs that the map
// covers, until the stream's size is covered or its runs end. Returns how many clusters
// of the size the runs leave uncovered: data that is nowhere on the volume.
template <typename Visit>
uint64_t WalkClusters(ENTRY_STREAM* stream, const ClusterStateMap& map, uint32_t bytesPerCluster,
                      Visit visit) {
    RunCursor runs(stream);
    // The clusters that hold the size: clusters a run maps beyond them (allocated ahead,
    // or a damaged run list) hold none of the file's data. A compressed stream's data lies
    // in whole compression units, so its last unit is taken whole.
    int64_t toCover = ClustersCovering(stream->size, bytesPerCluster);
    const STREAM_EXTENT* head = stream->extents;
    if (head && (head->flags & EXTENT_COMPRESSED) && head->compressionUnit < 16) {
        const int64_t unit = int64_t(1) << head->compressionUnit;
        toCover = toCover > INT64_MAX - unit ? INT64_MAX : (toCover + unit - 1) / unit * unit;
    }
    const uint64_t mapClusters = map.size * 4;
    // A stream never holds more clusters than the volume has; a damaged run list that
    // repeats the same clusters is not walked for longer than that.
    uint64_t visited = 0;
    DataRun run;
    while (toCover > 0 && runs.Next(&run)) {
        // Damaged run lists may place a run beyond the 64-bit range (the cursor wraps):
        // such a cluster is outside the map and not visited.
        if (!run.sparse && run.length > 0 && run.lcn >= 0 && uint64_t(run.lcn) < mapClusters) {
            const uint64_t first = uint64_t(run.lcn);
            // Only the clusters of the run that the size still needs.
            const uint64_t wanted = std::min<uint64_t>(uint64_t(run.length), uint64_t(toCover));
            const uint64_t last = first + std::min<uint64_t>(wanted, mapClusters - first);
            for (uint64_t c = first; c < last; ++c) visit(c);
            visited += last - first;
            if (visited >= mapClusters) break;
        }
        toCover -= std::min<int64_t>(run.length, toCover);
    }
    return toCover > 0 ? uint64_t(toCover) : 0;
}

bool Walkable(const ENTRY_STREAM* s) { return !s->residentData && s->size > 0; }

}  // namespace

void ExpandBitmap(const uint8_t* bitmap, uint64_t length, uint8_t* out) {
    // Each bit becomes two equal bits: 1 (in use) becomes state 3, 0 (free) state 0.
    static const auto kSpread = [] {
        struct Table {
            uint16_t v[256];
        } t{};
        for (uint32_t b = 0; b < 256; ++b) {
            uint16_t w = 0;
            for (uint32_t j = 0; j < 8; ++j)
                if (b & (1u << j)) w = uint16_t(w | (3u << (2 * j)));
            t.v[b] = w;
        }
        return t;
    }();
    for (uint64_t i = 0; i < length; ++i) {
        uint16_t w = kSpread.v[bitmap[i]];
        out[2 * i] = uint8_t(w);
        out[2 * i + 1] = uint8_t(w >> 8);
    }
}

void ClaimStreamClusters(ENTRY_STREAM* s, ClusterStateMap& map, uint32_t bytesPerCluster) {
    if (!Walkable(s)) return;
    WalkClusters(s, map, bytesPerCluster, [&](uint64_t c) {
        uint32_t state = map.Get(c);
        if (state <= CLUSTER_ONE_CLAIM) map.Set(c, state + 1);
    });
}

void ClaimClusters(const SNAPSHOT_ENTRY& entry, ClusterStateMap& map, uint32_t bytesPerCluster) {
    for (ENTRY_STREAM* s = entry.streams; s; s = s->next) ClaimStreamClusters(s, map, bytesPerCluster);
}

int32_t RateEntry(const SNAPSHOT_ENTRY& entry, const ClusterStateMap& map, uint32_t bytesPerCluster,
                  const uint8_t* overwritten) {
    if (!entry.streams) return CHANCE_NONE;
    uint64_t count[4] = {0, 0, 0, 0};
    bool held = false, unknown = false;
    for (ENTRY_STREAM* s = entry.streams; s; s = s->next) {
        if (!Walkable(s)) {
            held = true;
            continue;
        }
        // Data that cannot be read back counts as overwritten, so such a file is never
        // offered as intact: a compression the reader cannot decode, or a run list that
        // ends before the stream's size.
        uint64_t lost = 0;
        if (!CompressionReadable(s, bytesPerCluster))
            lost = uint64_t(ClustersCovering(s->size, bytesPerCluster));
        else
            lost = WalkClusters(s, map, bytesPerCluster, [&](uint64_t c) {
                if (map.Unknown(c)) unknown = true;
                if (overwritten && (overwritten[c >> 3] & (1u << (c & 7))))
                    ++count[CLUSTER_IN_USE];
                else
                    ++count[map.Get(c)];
            });
        // Several streams near 2^63 clusters may not wrap the count back to 0.
        count[CLUSTER_IN_USE] =
            count[CLUSTER_IN_USE] > UINT64_MAX - lost ? UINT64_MAX : count[CLUSTER_IN_USE] + lost;
    }
    // Whether such a cluster is free is not known: the file is not rated rather than
    // rated on a guess.
    if (unknown) return CHANCE_UNRATED;
    if (count[0] == 0 && count[1] == 0 && count[2] == 0 && !held) return CHANCE_NONE;
    if (count[3] > 0) return CHANCE_POOR;
    if (count[2] > 0) return CHANCE_GOOD;
    return CHANCE_EXCELLENT;
}

void MarkWritten(const SNAPSHOT_ENTRY& entry, const ClusterStateMap& map, uint32_t bytesPerCluster,
                 uint8_t* written) {
    for (ENTRY_STREAM* s = entry.streams; s; s = s->next) {
        if (!Walkable(s)) continue;
        WalkClusters(s, map, bytesPerCluster,
                     [&](uint64_t c) { written[c >> 3] = uint8_t(written[c >> 3] | (1u << (c & 7))); });
    }
}

uint64_t LastWritten(const SNAPSHOT_ENTRY& entry) {
    return std::max(FileTimeToU64(entry.created), FileTimeToU64(entry.modified));
}

void MarkInUseFrom(ClusterStateMap& map, uint64_t first) {
    const uint64_t clusters = map.size * 4;
    uint64_t c = first;
    for (; c < clusters && (c & 3) != 0; ++c) map.Set(c, CLUSTER_IN_USE);
    if (c < clusters) std::memset(map.bytes + (c >> 2), 0xFF, size_t(map.size - (c >> 2)));
}

int32_t ComputeFreeExtents(const ClusterStateMap& map, ExtentList* list) {
    FreeExtentList(list);
    const uint64_t clusters = map.size * 4;
    auto selected = [&](uint64_t c) {
        uint32_t s = map.Get(c);
        return s == CLUSTER_FREE || s == CLUSTER_SHARED;
    };
    // Two scans: count the runs, then record them.
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t runs = 0;
        for (uint64_t c = 0; c < clusters;) {
            // Whole bytes of in-use clusters are skipped at once.
            if ((c & 3) == 0 && map.bytes[c >> 2] == 0xFF) {
                c += 4;
                continue;
            }
            if (!selected(c)) {
                ++c;
                continue;
            }
            uint64_t start = c;
            while (c < clusters && selected(c)) ++c;
            if (pass == 1) {
                list->starts[runs] = start;
                list->lengths[runs] = c - start;
            }
            ++runs;
        }
        if (pass == 0) {
            if (runs == 0) return 1;
            if (runs > UINT32_MAX) return SetStatus(STATUS_NO_MEMORY);
            list->starts = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * runs));
            list->lengths = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * runs));
            if (!list->starts || !list->lengths) {
                FreeExtentList(list);
                return SetStatus(STATUS_NO_MEMORY);
            }
            list->count = uint32_t(runs);
        }
    }
    return 1;
}

}  // namespace ntfs

using namespace ntfs;

namespace {

// The map from the $Bitmap file among the system records; 0 (status set) when it fails.
int32_t BuildClusterStateMap(CMFTSnapshot& snap, ClusterStateMap* map) {
    SNAPSHOT_ENTRY* bitmapFile = nullptr;
    for (int32_t i = 0; i < std::min(snap.recordCount, kSystemRecords) && !bitmapFile; ++i) {
        SNAPSHOT_ENTRY* e = snap.records[i];
        if (e && !e->isDirectory && e->names && platform::WideCompareNoCase(e->names->name, u"$Bitmap") == 0)
            bitmapFile = e;
    }
    if (!bitmapFile) return SetStatus(STATUS_NO_BITMAP);
    ENTRY_STREAM* stream = bitmapFile->streams;
    while (stream && stream->name) stream = stream->next;
    if (!stream) return SetStatus(STATUS_BITMAP_NO_DATA);

    VolumeAccess* volume = snap.volume;
    const uint32_t bytesPerCluster = volume->GetClusterSize();
    // The bitmap has one bit per cluster of the volume: a size from a damaged record never
    // makes the map larger than the volume's clusters need.
    // Nor can it hold more bytes than the device or image has.
    const uint64_t volumeClusters = snap.VolumeClusters();
    uint64_t bitmapBytes =
        std::min<uint64_t>(stream->size > 0 ? uint64_t(stream->size) : 0, (volumeClusters + 7) / 8);
    if (volume->PresentBytes() != 0) bitmapBytes = std::min(bitmapBytes, volume->PresentBytes());
    // The reader hands out a resident bitmap cluster by cluster like any other.
    if (bytesPerCluster == 0 || bitmapBytes == 0) return SetStatus(STATUS_BITMAP_NO_DATA);
    auto* buffer = static_cast<uint8_t*>(std::malloc(kBitmapBufferBytes + bytesPerCluster));
    auto* bytes = static_cast<uint8_t*>(std::calloc(bitmapBytes * 2 + 1, 1));
    if (!buffer || !bytes) {
        std::free(buffer);
        std::free(bytes);
        return SetStatus(STATUS_NO_MEMORY);
    }
    const uint32_t batch = std::max<uint32_t>(1, uint32_t(kBitmapBufferBytes / bytesPerCluster));
    StreamReader reader;
    if (!reader.Open(volume, stream)) {
        std::free(buffer);
        std::free(bytes);
        return 0;
    }
    uint64_t clustersLeft = uint64_t(ClustersCovering(int64_t(bitmapBytes), bytesPerCluster));
    uint64_t bytesLeft = bitmapBytes;
    uint64_t at = 0;
    uint8_t* unknown = nullptr;
    while (bytesLeft > 0) {
        uint32_t k = uint32_t(std::min<uint64_t>(clustersLeft, batch));
        uint64_t n = std::min<uint64_t>(uint64_t(k) * bytesPerCluster, bytesLeft);
        if (k == 0) break;
        platform::ReadDamageWatch damage;
        if (!reader.Read(buffer, k)) {
            std::free(buffer);
            std::free(bytes);
            std::free(unknown);
            return SetStatus(STATUS_BITMAP_READ);
        }
        // Bitmap bytes the disk could not give came back as zeros, which would read as free
        // clusters: their clusters are unknown instead, and in use in the map.
        if (damage.Damaged() && !unknown) unknown = static_cast<uint8_t*>(std::calloc(bitmapBytes, 1));
        if (damage.Damaged() && !unknown) {
            std::free(buffer);
            std::free(bytes);
            return SetStatus(STATUS_NO_MEMORY);
        }
        const uint8_t* filled = buffer + uint64_t(k) * bytesPerCluster;
        for (const platform::DamagedPiece& piece : damage.Pieces()) {
            // A piece outside the buffer (a decoding buffer) does not say where: all of it.
            // One past the bitmap's size, in its last cluster, holds no bits.
            const bool inside = piece.at >= buffer && piece.at < filled;
            const uint64_t b = inside ? uint64_t(piece.at - buffer) : 0;
            const uint64_t e = inside ? std::min<uint64_t>(b + piece.length, n) : n;
            if (b >= e) continue;
            std::memset(buffer + b, 0xFF, size_t(e - b));
            std::memset(unknown + at + b, 0xFF, size_t(e - b));
        }
        ExpandBitmap(buffer, n, bytes + 2 * at);
        at += n;
        bytesLeft -= n;
        clustersLeft -= k;
    }
    std::free(buffer);
    reader.Release();
    map->bytes = bytes;
    map->size = bitmapBytes * 2;
    map->unknown = unknown;
    // Clusters beyond the end of a cut-short image hold nothing any more: as if in use.
    if (volume->PresentBytes() != 0) MarkInUseFrom(*map, volume->PresentBytes() / bytesPerCluster);
    return 1;
}

}  // namespace

namespace {

// A deleted file with the time its data was last written to the volume.
struct DatedFile {
    SNAPSHOT_ENTRY* entry;
    uint64_t written;
    bool listed;  // rated here (unnamed deleted records only claim clusters)
};

// Rates the dated files from the latest written to the earliest. Where two deleted files
// claim the same cluster the later one was written there last, so the earlier one's data
// is gone on those clusters: it rates as overwritten there. Files written at the same time
// do not overwrite each other. False when memory ran out (nothing rated).
bool RateByWriteOrder(DatedFile* files, int64_t count, const ClusterStateMap& map, uint32_t bytesPerCluster) {
    auto* written = static_cast<uint8_t*>(std::calloc(size_t(map.size / 2 + 1), 1));
    if (!written) return false;
    std::sort(files, files + count,
              [](const DatedFile& a, const DatedFile& b) { return a.written > b.written; });
    for (int64_t i = 0; i < count;) {
        int64_t j = i;
        while (j < count && files[j].written == files[i].written) ++j;
        for (int64_t k = i; k < j; ++k)
            if (files[k].listed)
                files[k].entry->chance = RateEntry(*files[k].entry, map, bytesPerCluster, written);
        for (int64_t k = i; k < j; ++k) MarkWritten(*files[k].entry, map, bytesPerCluster, written);
        i = j;
    }
    std::free(written);
    return true;
}

}  // namespace

int32_t CMFTSnapshot::RateDeletedFiles(uint32_t takeOptions, ExtentList** extents) {
    ClusterStateMap map;
    if (!BuildClusterStateMap(*this, &map)) return 0;
    const uint32_t bytesPerCluster = volume->GetClusterSize();
    auto rated = [&](const SNAPSHOT_ENTRY* e) { return e && IsDeleted(*e) && !e->isDirectory; };
    int64_t dated = 0;
    for (int32_t i = 0; i < recordCount; ++i) {
        if (!rated(records[i])) continue;
        ClaimClusters(*records[i], map, bytesPerCluster);
        if (LastWritten(*records[i])) ++dated;
    }
    for (int32_t i = 0; i < unnamedDeleted.count; ++i) {
        ClaimClusters(*unnamedDeleted[i], map, bytesPerCluster);
        if (LastWritten(*unnamedDeleted[i])) ++dated;
    }
    for (int32_t i = 0; i < deletedAttributeLists.count; ++i)
        ClaimStreamClusters(deletedAttributeLists[i], map, bytesPerCluster);

    // Files without a time are rated on the claims alone; dated ones by write order
    // (or, when memory for that runs out, on the claims alone too).
    auto* files = static_cast<DatedFile*>(std::malloc(sizeof(DatedFile) * size_t(dated ? dated : 1)));
    int64_t n = 0;
    for (int32_t i = 0; i < recordCount; ++i) {
        if (!rated(records[i])) continue;
        if (files && LastWritten(*records[i]))
            files[n++] = DatedFile{records[i], LastWritten(*records[i]), true};
        else
            records[i]->chance = RateEntry(*records[i], map, bytesPerCluster);
    }
    for (int32_t i = 0; files && i < unnamedDeleted.count; ++i)
        if (LastWritten(*unnamedDeleted[i]))
            files[n++] = DatedFile{unnamedDeleted[i], LastWritten(*unnamedDeleted[i]), false};
    if (files && !RateByWriteOrder(files, n, map, bytesPerCluster)) {
        for (int64_t k = 0; k < n; ++k)
            if (files[k].listed) files[k].entry->chance = RateEntry(*files[k].entry, map, bytesPerCluster);
    }
    std::free(files);

    if ((takeOptions & SNAP_FREE_EXTENTS) && extents) {
        for (int32_t i = 0; i < recordCount; ++i) {
            SNAPSHOT_ENTRY* e = records[i];
            if (rated(e) && (e->chance == CHANCE_GOOD || e->chance == CHANCE_POOR))
                ClaimClusters(*e, map, bytesPerCluster);
        }
        *extents = ProcessExtentList();
        if (!ComputeFreeExtents(map, *extents)) *extents = nullptr;
    }
    // Files left unrated for an unreadable part of $Bitmap: the last status says why.
    bool unrated = false;
    for (int32_t i = 0; map.unknown && i < recordCount && !unrated; ++i)
        unrated = rated(records[i]) && records[i]->chance == CHANCE_UNRATED;
    std::free(map.bytes);
    std::free(map.unknown);
    if (unrated) SetStatus(STATUS_BITMAP_PART_READ);
    return 1;
}
