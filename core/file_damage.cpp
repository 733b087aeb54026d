/*
 * Maps the volume's known unreadable byte ranges onto files. For each non-resident stream it walks
 * the data runs and turns each run's clusters into volume bytes. It asks the range list for the
 * unreadable pieces inside, then converts them back to stream offsets, widened to whole
 * compression units when the stream is compressed. FindFileDamage gathers this per stream,
 * LostRangesText formats it, and RateDamagedFiles applies it to each deleted file under a root.
 */
#include "core/file_damage.h"

#include <algorithm>

#include "core/snapshot_files.h"
#include "engine/read_health.h"
#include "engine/snapshot/records.h"
#include "engine/snapshot/runs.h"
#include "platform/wide_string.h"

namespace app {
namespace {

// Clamps to UINT64_MAX instead of wrapping, so an overflowing run start lands past the stream end
// and stops the walk.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) { return b && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

void FindStreamDamage(const VolumeAccess* volume, const platform::UnreadableRanges& ranges,
                      const ENTRY_STREAM* s, uint64_t clusterBytes, std::vector<platform::ByteRange>& lost) {
    if (s->residentData || !s->extents || s->size <= 0) return;
    const uint64_t size = uint64_t(s->size);
    uint64_t unitBytes = 0;  // compressed: a touched unit is lost whole
    // The last compressed extent sets the unit, and the < 16 bound keeps the shift in range. E.g.
    // 4096-byte clusters with unit 4 give 65536-byte units.
    for (const STREAM_EXTENT* e = s->extents; e; e = e->next)
        if ((e->flags & EXTENT_COMPRESSED) && e->compressionUnit < 16)
            unitBytes = clusterBytes << e->compressionUnit;
    RunCursor runs(s);
    DataRun run;
    while (runs.Next(&run)) {
        const uint64_t runStart = SaturatingProduct(uint64_t(run.firstVcn), clusterBytes);
        if (runStart >= size) break;
        // Sparse or unallocated runs have no bytes on the volume that could be lost.
        if (run.sparse || run.length <= 0 || run.lcn < 0) continue;
        uint64_t volumeStart = 0;
        if (!ClusterByteOffset(volume, uint64_t(run.lcn), volumeStart)) continue;
        const uint64_t runBytes =
            std::min(SaturatingProduct(uint64_t(run.length), clusterBytes), size - runStart);
        for (const platform::ByteRange& piece : ranges.Within(volumeStart, runBytes)) {
            // Converts volume offsets back to stream offsets. E.g. a run at stream byte 8192 that
            // starts at volume byte 1,000,000, with piece [1,000,512, 1,001,024), gives [8704,
            // 9216).
            uint64_t b = runStart + (piece.begin - volumeStart), e = runStart + (piece.end - volumeStart);
            if (unitBytes) {
                // With 65536-byte units that range widens to [0, 65536), capped at the stream
                // size.
                b = b / unitBytes * unitBytes;
                e = std::min(SaturatingProduct((e - 1) / unitBytes + 1, unitBytes), size);
            }
            platform::AddRange(lost, {b, std::min(e, size)});
        }
    }
}

}  // namespace

FileDamage FindFileDamage(const VolumeAccess* volume, const SNAPSHOT_ENTRY* entry) {
    FileDamage damage;
    const platform::UnreadableRanges* ranges = UnreadableRangesOf(volume);
    if (!entry || !ranges || !ranges->Any()) return damage;
    const uint64_t clusterBytes = ClusterBytes(volume);
    // Without a cluster size nothing can be mapped, so no damage is reported.
    if (clusterBytes == 0) return damage;
    for (const ENTRY_STREAM* s = entry->streams; s; s = s->next) {
        StreamDamage sd;
        sd.stream = s;
        FindStreamDamage(volume, *ranges, s, clusterBytes, sd.lost);
        if (sd.lost.empty()) continue;
        for (const platform::ByteRange& r : sd.lost) damage.lostBytes += r.Length();
        damage.streams.push_back(std::move(sd));
    }
    return damage;
}

std::string LostRangesText(const FileDamage& damage, size_t limit) {
    std::string text;
    size_t shown = 0, total = 0;
    for (const StreamDamage& sd : damage.streams) {
        for (const platform::ByteRange& r : sd.lost) {
            ++total;
            // Ranges past the limit are only counted, for the "and N more" tail.
            if (shown == limit) continue;
            text += shown++ ? ", " : "bytes ";
            text += std::to_string(r.begin) + "-" + std::to_string(r.end - 1);
            if (sd.stream && sd.stream->name) text += " of stream " + platform::Utf8FromWide(sd.stream->name);
        }
    }
    if (total > shown) text += " and " + std::to_string(total - shown) + " more";
    return text;
}

int64_t RateDamagedFiles(const VolumeAccess* volume, SNAPSHOT_ENTRY* root, uint64_t* lostBytes) {
    const platform::UnreadableRanges* ranges = UnreadableRangesOf(volume);
    if (!root || !ranges || !ranges->Any()) return 0;
    int64_t marked = 0;
    ForEachFileOnce(root, [&](SNAPSHOT_ENTRY* e) {
        if (!IsDeleted(*e)) return;
        const FileDamage damage = FindFileDamage(volume, e);
        if (!damage.Any()) return;
        // Excellent or Good cannot stand; None and unrated say more already.
        if (e->chance == CHANCE_EXCELLENT || e->chance == CHANCE_GOOD) e->chance = CHANCE_POOR;
        ++marked;
        if (lostBytes) *lostBytes += damage.lostBytes;
    });
    return marked;
}

}  // namespace app
