#include "engine/snapshot/runs.h"

#include "engine/little_endian.h"
#include "engine/snapshot/stream_size.h"
#include "platform/win_types.h"

namespace {
int64_t WrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
}  // namespace

void RunCursor::Reset(const ENTRY_STREAM* stream) {
    extent_ = stream && !stream->residentData ? stream->extents : nullptr;
    cursor_ = extent_ ? extent_->runList : nullptr;
    lcn_ = vcn_ = delta_ = 0;
    error_ = 0;
}

bool RunCursor::Next(DataRun* run) {
    if (!extent_) return Fail(ERROR_BUFFER_OVERFLOW_CODE);
    const uint8_t* end = extent_->runList + extent_->runListLength;
    if (!cursor_ || cursor_ >= end) return Fail(ERROR_BUFFER_OVERFLOW_CODE);
    while (*cursor_ == 0) {
        // This extent's runs end; only an extent that continues right after it goes on.
        const STREAM_EXTENT* next = extent_->next;
        if (!next || next->firstVcn != WrapAdd(extent_->lastVcn, 1))
            return Fail(ERROR_CLUSTERLOG_CORRUPT_CODE);
        extent_ = next;
        cursor_ = next->runList;
        lcn_ = 0;
        end = next->runList + next->runListLength;
        if (!cursor_ || cursor_ >= end) return Fail(ERROR_BUFFER_OVERFLOW_CODE);
    }
    const uint32_t header = *cursor_++;
    const uint32_t lengthBytes = header & 0xF, deltaBytes = header >> 4;
    // Fields wider than 64 bits do not occur; such a header is as malformed as a short one.
    if (lengthBytes > 8 || deltaBytes > 8 || uint64_t(end - cursor_) < lengthBytes + deltaBytes)
        return Fail(ERROR_BUFFER_OVERFLOW_CODE);
    const uint64_t length = LoadLeUnsigned(cursor_, lengthBytes);
    cursor_ += lengthBytes;
    // A run length is never negative.
    if (length > uint64_t(INT64_MAX)) return Fail(ERROR_BUFFER_OVERFLOW_CODE);
    delta_ = LoadLeSigned(cursor_, deltaBytes);
    cursor_ += deltaBytes;
    // A zero delta (none stored, or all its bytes zero) is a sparse run; it leaves the
    // cluster the next delta counts from where it was.
    run->sparse = delta_ == 0;
    if (!run->sparse) lcn_ = WrapAdd(lcn_, delta_);
    run->lcn = run->sparse ? kSparseLcn : lcn_;
    run->length = int64_t(length);
    run->firstVcn = vcn_;
    vcn_ = AddSaturating(vcn_, int64_t(length));
    error_ = 0;
    return true;
}
