// Stream sizes and what follows from them: the clusters a size covers, and sums of sizes,
// which saturate at 2^63 - 1 instead of wrapping. Sizes come from the volume, so any of
// them may be as large as the field allows.
#pragma once
#include <cstdint>
#include "engine/snapshot/records.h"

inline constexpr int64_t kLargestStreamSum = INT64_MAX;

// a + b for sizes or counts that are not negative (a negative one counts as 0), at most
// 2^63 - 1: 2^63 - 1 + 2^63 - 1 + 3 stays 2^63 - 1.
inline int64_t AddSaturating(int64_t a, int64_t b) {
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    return a > kLargestStreamSum - b ? kLargestStreamSum : a + b;
}

// Clusters that hold `size` bytes; 0 for a size of 0 or less. The rounding cannot overflow
// even for a size near 2^63.
inline int64_t ClustersCovering(int64_t size, uint32_t bytesPerCluster) {
    if (size <= 0 || bytesPerCluster == 0) return 0;
    return int64_t((uint64_t(size) - 1) / bytesPerCluster + 1);
}

// The sum of an entry's stream sizes (negative sizes count as 0), saturated.
inline int64_t TotalStreamBytes(const SNAPSHOT_ENTRY* entry) {
    int64_t total = 0;
    for (const ENTRY_STREAM* s = entry ? entry->streams : nullptr; s; s = s->next)
        total = AddSaturating(total, s->size);
    return total;
}
