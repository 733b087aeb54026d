/*
 * Builds the free-cluster index in two passes over the table, one counting runs to size the start
 * and end arrays and one filling them, then answers lookups with a binary search over the
 * ascending run ends.
 */
#include "engine/fat/free_runs.h"

#include <algorithm>
#include <cstdlib>

#include "engine/fat/fat_snapshot.h"

void FreeRuns::Release() {
    std::free(starts_);
    std::free(ends_);
    starts_ = ends_ = nullptr;
    count_ = 0;
    ready_ = false;
}

bool FreeRuns::Build(const uint32_t* table, uint32_t begin, uint32_t end) {
    Release();
    auto isFree = [&](uint32_t c) { return (table[c] & kFatValueMask) == 0; };
    size_t runs = 0;
    for (uint32_t c = begin; c < end; ++c)
        if (isFree(c) && (c == begin || !isFree(c - 1))) ++runs;
    if (runs > 0) {
        starts_ = static_cast<uint32_t*>(std::malloc(runs * sizeof(uint32_t)));
        ends_ = static_cast<uint32_t*>(std::malloc(runs * sizeof(uint32_t)));
        if (!starts_ || !ends_) {
            Release();
            return false;
        }
    }
    for (uint32_t c = begin; c < end;) {
        if (!isFree(c)) {
            ++c;
            continue;
        }
        starts_[count_] = c;
        while (c < end && isFree(c)) ++c;
        ends_[count_++] = c;
    }
    ready_ = true;
    return true;
}

// With runs [5,8) and [12,20), c = 9 finds the run ending at 20 and returns 12 with end 20, while
// c = 6 returns 6 itself with end 8; before Build, count_ is 0, so the answer is false.
bool FreeRuns::NextFree(uint64_t c, uint64_t* first, uint64_t* runEnd) const {
    // The first run that ends after c holds c or starts after it.
    size_t i = size_t(std::upper_bound(ends_, ends_ + count_, c) - ends_);
    if (i == count_) return false;
    *first = std::max<uint64_t>(c, starts_[i]);
    *runEnd = ends_[i];
    return true;
}
