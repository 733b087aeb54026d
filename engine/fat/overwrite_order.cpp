// Counting overwritten clusters in O(n log n) over n claimed ranges: the range ends cut the
// cluster numbers into segments; a sweep with a max-heap gives each segment the latest time
// of the ranges covering it; then, taking ranges from the latest to the earliest, a Fenwick
// tree over the segments sums the lengths of those whose latest time is later than the range's.
#include "engine/fat/overwrite_order.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Segment {
    uint32_t start;
    uint32_t length;
    uint64_t latest;  // latest `written` of the ranges covering the segment, 0 when none
    uint32_t index;   // position in cluster order
};

struct Active {
    uint64_t written;
    uint32_t end;
};

bool EarlierActive(const Active& a, const Active& b) { return a.written < b.written; }

// Frees every pointer it was given when it goes out of scope.
struct Scratch {
    void* blocks[4] = {};
    ~Scratch() {
        for (void* p : blocks) std::free(p);
    }
};

}  // namespace

uint64_t LastWritten(const SNAPSHOT_ENTRY* file) {
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return std::max(ticks(file->created), ticks(file->modified));
}

bool CountOverwrittenClusters(CLAIM_RANGE* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) ranges[i].overwritten = 0;
    if (count < 2) return true;
    Scratch scratch;
    auto* points = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * count * 2));
    auto* segments = static_cast<Segment*>(std::malloc(sizeof(Segment) * count * 2));
    auto* heap = static_cast<Active*>(std::malloc(sizeof(Active) * count));
    auto* tree = static_cast<uint64_t*>(std::calloc(count * 2 + 1, sizeof(uint64_t)));
    scratch.blocks[0] = points, scratch.blocks[1] = segments, scratch.blocks[2] = heap,
    scratch.blocks[3] = tree;
    if (!points || !segments || !heap || !tree) return false;

    for (size_t i = 0; i < count; ++i) points[2 * i] = ranges[i].first, points[2 * i + 1] = ranges[i].end;
    std::sort(points, points + 2 * count);
    size_t pointCount = size_t(std::unique(points, points + 2 * count) - points);
    auto pointIndex = [&](uint32_t cluster) {
        return size_t(std::lower_bound(points, points + pointCount, cluster) - points);
    };

    // Latest time per segment: ranges enter the heap at their start and leave once ended.
    std::sort(ranges, ranges + count,
              [](const CLAIM_RANGE& a, const CLAIM_RANGE& b) { return a.first < b.first; });
    size_t segmentCount = 0, next = 0, active = 0;
    for (size_t p = 0; p + 1 < pointCount; ++p) {
        uint32_t at = points[p];
        while (next < count && ranges[next].first <= at) {
            heap[active++] = Active{ranges[next].written, ranges[next].end};
            std::push_heap(heap, heap + active, EarlierActive);
            ++next;
        }
        while (active > 0 && heap[0].end <= at) std::pop_heap(heap, heap + active--, EarlierActive);
        segments[segmentCount] = Segment{at, points[p + 1] - at, active ? heap[0].written : 0, uint32_t(p)};
        ++segmentCount;
    }

    // From the latest range to the earliest, add the segments later than it, then sum its own.
    std::sort(segments, segments + segmentCount,
              [](const Segment& a, const Segment& b) { return a.latest > b.latest; });
    std::sort(ranges, ranges + count,
              [](const CLAIM_RANGE& a, const CLAIM_RANGE& b) { return a.written > b.written; });
    auto add = [&](size_t i, uint64_t v) {
        for (++i; i <= segmentCount; i += i & (~i + 1)) tree[i] += v;
    };
    auto sum = [&](size_t i) {  // segments 0 .. i-1
        uint64_t s = 0;
        for (; i > 0; i -= i & (~i + 1)) s += tree[i];
        return s;
    };
    size_t added = 0;
    for (size_t r = 0; r < count; ++r) {
        CLAIM_RANGE& range = ranges[r];
        while (added < segmentCount && segments[added].latest > range.written) {
            add(segments[added].index, segments[added].length);
            ++added;
        }
        uint64_t later = sum(pointIndex(range.end)) - sum(pointIndex(range.first));
        range.overwritten = uint32_t(later);
    }
    return true;
}
