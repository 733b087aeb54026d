// Which deleted files were written over by a later deleted file. Two deleted files that claim
// the same free cluster cannot both hold their data there: the one written later holds it, so
// the earlier one has lost those clusters. Each file claims one range of consecutive free
// clusters; this counts, per range, the clusters that a range of a later-written file covers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/snapshot/records.h"

struct CLAIM_RANGE {
    uint32_t first;    // first claimed cluster
    uint32_t end;      // one past the last claimed cluster
    uint64_t written;  // when the file's data was last written (FILETIME ticks), never 0
    SNAPSHOT_ENTRY* file;
    uint32_t overwritten;  // out: clusters also claimed by a file with a later `written`
};

// When a file's data was last written: the later of its creation and modification times;
// 0 when neither is known.
uint64_t LastWritten(const SNAPSHOT_ENTRY* file);

// Fills `overwritten` of every range. Equal times overwrite nothing. The order of `ranges`
// changes. False, with every count left 0, when memory runs out.
bool CountOverwrittenClusters(CLAIM_RANGE* ranges, size_t count);
