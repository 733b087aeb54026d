// The runs of a stream: the mapping-pairs run lists of its extents decoded into
// {first VCN, LCN, length, sparse}, in stream order. This is the one decoder of the
// mapping-pairs form; the stream reader, the NTFS rating, the recovered-file writer and
// anything else that needs to know where a stream's clusters lie iterate it. FAT snapshots
// describe their files in the same form, so their runs come out of it too.
#pragma once
#include <cstdint>
#include "engine/snapshot/records.h"

// The LCN of a sparse run: it holds no clusters and reads as zeros.
inline constexpr int64_t kSparseLcn = -1;

struct DataRun {
    int64_t firstVcn;  // cluster index within the stream of the run's first cluster
    int64_t lcn;       // its volume cluster (FAT: its FAT cluster number); kSparseLcn when sparse
    int64_t length;    // clusters, never negative
    bool sparse;
};

// Decodes a stream's runs one at a time. An extent continues the stream only when its
// firstVcn is the previous extent's lastVcn + 1; each extent's first delta is taken from
// cluster 0. Extents are looked up when the previous run list ends, so extents added to
// the stream while it is read (the master file table's own) are used. Damaged cluster
// arithmetic wraps in 64 bits instead of overflowing: such a cluster is not on the volume.
class RunCursor {
public:
    RunCursor() = default;
    explicit RunCursor(const ENTRY_STREAM* stream) { Reset(stream); }

    // Starts over at the first run of `stream` (null or resident: no runs).
    void Reset(const ENTRY_STREAM* stream);
    // The next run. False at the end of the runs or at a malformed run list; Error() then
    // says which, as a system error code.
    bool Next(DataRun* run);
    // Why the last Next returned false: ERROR_BUFFER_OVERFLOW_CODE (the run list runs out
    // of bytes, a header announces more bytes than remain or fields wider than 64 bits, a
    // negative length), ERROR_CLUSTERLOG_CORRUPT_CODE (the runs end and no extent
    // continues them). 0 while runs are delivered.
    uint32_t Error() const { return error_; }
    // The cluster delta of the last run as stored (0 for a sparse run), and its extent.
    int64_t Delta() const { return delta_; }
    const STREAM_EXTENT* Extent() const { return extent_; }
    // The VCN after the last run delivered: the clusters the runs so far cover.
    int64_t NextVcn() const { return vcn_; }

private:
    bool Fail(uint32_t code) {
        error_ = code;
        return false;
    }
    const STREAM_EXTENT* extent_ = nullptr;
    const uint8_t* cursor_ = nullptr;
    int64_t lcn_ = 0;  // first cluster of the last real run in this extent
    int64_t vcn_ = 0;
    int64_t delta_ = 0;
    uint32_t error_ = 0;
};
