#include "core/file_damage.h"

#include <algorithm>
#include <unordered_set>

#include "engine/read_health.h"
#include "engine/snapshot/records.h"
#include "platform/wide_string.h"

namespace app {
namespace {

uint64_t SaturatingProduct(uint64_t a, uint64_t b) { return b && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

struct Run {
    int64_t firstVcn = 0;
    int64_t lcn = 0;
    int64_t length = 0;
    bool sparse = false;
};

// The stream's runs in order, the way the stream reader takes them: an extent continues
// only the one right before it, each extent's deltas start from cluster 0, delta 0 is
// sparse. Stops at the first malformed run.
class RunWalk {
public:
    explicit RunWalk(const ENTRY_STREAM* s) : extent_(s->extents), cursor_(extent_ ? extent_->runList : nullptr) {}
    bool Next(Run* run) {
        if (!extent_ || !cursor_) return false;
        const uint8_t* end = extent_->runList + extent_->runListLength;
        if (cursor_ >= end) return false;
        while (*cursor_ == 0) {
            const STREAM_EXTENT* next = extent_->next;
            if (!next || next->firstVcn != int64_t(uint64_t(extent_->lastVcn) + 1) || !next->runList) return false;
            extent_ = next;
            cursor_ = next->runList;
            lcn_ = 0;
            end = next->runList + next->runListLength;
            if (cursor_ >= end) return false;
        }
        const uint32_t header = *cursor_++;
        const uint32_t lengthBytes = header & 0xF, deltaBytes = header >> 4;
        if (lengthBytes > 8 || deltaBytes > 8 || uint64_t(end - cursor_) < lengthBytes + deltaBytes) return false;
        uint64_t len = 0, delta = 0;
        for (uint32_t i = 0; i < lengthBytes; ++i) len |= uint64_t(cursor_[i]) << (8 * i);
        cursor_ += lengthBytes;
        for (uint32_t i = 0; i < deltaBytes; ++i) delta |= uint64_t(cursor_[i]) << (8 * i);
        if (deltaBytes && deltaBytes < 8 && (cursor_[deltaBytes - 1] & 0x80)) delta |= ~uint64_t(0) << (8 * deltaBytes);
        cursor_ += deltaBytes;
        if (len > uint64_t(INT64_MAX)) return false;
        lcn_ = int64_t(uint64_t(lcn_) + delta);
        run->firstVcn = vcn_;
        run->lcn = lcn_;
        run->length = int64_t(len);
        run->sparse = delta == 0;
        vcn_ = int64_t(uint64_t(vcn_) + len);
        return true;
    }

private:
    const STREAM_EXTENT* extent_;
    const uint8_t* cursor_;
    int64_t lcn_ = 0;
    int64_t vcn_ = 0;
};

void FindStreamDamage(const VolumeAccess* volume, const platform::UnreadableRanges& ranges, const ENTRY_STREAM* s,
                      uint64_t clusterBytes, std::vector<platform::ByteRange>& lost) {
    if (s->residentData || !s->extents || s->size <= 0) return;
    const uint64_t size = uint64_t(s->size);
    uint64_t unitBytes = 0;  // compressed: a touched unit is lost whole
    for (const STREAM_EXTENT* e = s->extents; e; e = e->next)
        if ((e->flags & EXTENT_COMPRESSED) && e->compressionUnit < 16)
            unitBytes = clusterBytes << e->compressionUnit;
    RunWalk runs(s);
    Run run;
    while (runs.Next(&run)) {
        const uint64_t runStart = SaturatingProduct(uint64_t(run.firstVcn), clusterBytes);
        if (runStart >= size) break;
        if (run.sparse || run.length <= 0 || run.lcn < 0) continue;
        uint64_t volumeStart = 0;
        if (!ClusterByteOffset(volume, uint64_t(run.lcn), volumeStart)) continue;
        const uint64_t runBytes = std::min(SaturatingProduct(uint64_t(run.length), clusterBytes), size - runStart);
        for (const platform::ByteRange& piece : ranges.Within(volumeStart, runBytes)) {
            uint64_t b = runStart + (piece.begin - volumeStart), e = runStart + (piece.end - volumeStart);
            if (unitBytes) {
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
    std::unordered_set<const SNAPSHOT_ENTRY*> seen{root};
    std::vector<SNAPSHOT_ENTRY*> folders{root};
    int64_t marked = 0;
    // An explicit stack: a damaged volume can make folder chains of any depth.
    while (!folders.empty()) {
        SNAPSHOT_ENTRY* dir = folders.back();
        folders.pop_back();
        if (!dir->children || dir->children == CHILDREN_MARK) continue;
        for (int32_t i = 0; i < dir->childCount; ++i) {
            SNAPSHOT_ENTRY* e = dir->children[i].entry;
            if (!e || !seen.insert(e).second) continue;
            if (e->isDirectory) {
                folders.push_back(e);
                continue;
            }
            if (!IsDeleted(*e)) continue;
            const FileDamage damage = FindFileDamage(volume, e);
            if (!damage.Any()) continue;
            // Excellent or Good cannot stand; None and unrated say more already.
            if (e->chance == CHANCE_EXCELLENT || e->chance == CHANCE_GOOD) e->chance = CHANCE_POOR;
            ++marked;
            if (lostBytes) *lostBytes += damage.lostBytes;
        }
    }
    return marked;
}

}  // namespace app
