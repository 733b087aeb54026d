// The byte ranges of a volume that could not be read (sectors a failing disk gave up on,
// areas a ddrescue map marks as not rescued). Kept merged and sorted for the rest of the
// run, so that everything read later can tell whether it touched one of them. Safe to use
// from several threads (a scan and a preview may read the same volume).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;  // one past the last byte
    uint64_t Length() const { return end - begin; }
    bool operator==(const ByteRange&) const = default;
};

class UnreadableRanges {
public:
    // Adds [begin, end), merging it with the ranges it touches or adjoins.
    void Add(uint64_t begin, uint64_t end);
    // Whether any range is known: the one cheap check on every read.
    bool Any() const { return any_.load(std::memory_order_acquire); }
    // Whether [begin, begin + length) overlaps an unreadable range.
    bool Touches(uint64_t begin, uint64_t length) const;
    // The parts of [begin, begin + length) that are unreadable, in order.
    std::vector<ByteRange> Within(uint64_t begin, uint64_t length) const;
    std::vector<ByteRange> All() const;
    uint64_t TotalBytes() const;

    // Table records (numbered by the reader's file system) that lay on unreadable bytes and
    // were lost with them, kept sorted and once each; a new read of the table starts over.
    void NoteLostRecord(uint64_t number);
    void ForgetLostRecords();
    std::vector<uint64_t> LostRecords() const;

private:
    mutable std::mutex mutex_;
    std::map<uint64_t, uint64_t> ranges_;  // begin -> end, disjoint and not adjoining
    std::vector<uint64_t> lostRecords_;
    std::atomic<bool> any_{false};
};

// Merges `range` into a sorted list of disjoint ranges.
void AddRange(std::vector<ByteRange>& ranges, ByteRange range);

}  // namespace platform
