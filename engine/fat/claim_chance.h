// The rating rule FAT and exFAT share: a deleted file's chance from the count of its
// clusters that hold none of it (`used`: live data, or past the volume's end) and from its
// free clusters counted by how many deleted files claim each (0, 1, 2 or more).
#pragma once
#include <cstdint>

#include "engine/snapshot/records.h"

inline int32_t ChanceFromClaims(const uint64_t (&byClaims)[3], uint64_t used) {
    if (byClaims[0] == 0 && byClaims[1] == 0 && byClaims[2] == 0) return CHANCE_NONE;
    if (used > 0) return CHANCE_POOR;
    if (byClaims[2] > 0) return CHANCE_GOOD;
    return CHANCE_EXCELLENT;
}
