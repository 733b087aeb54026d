#include "platform/unreadable_ranges.h"

#include <algorithm>

namespace platform {

void UnreadableRanges::Add(uint64_t begin, uint64_t end) {
    if (end <= begin) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first range that could touch [begin, end): the last one starting at or before it.
    auto it = ranges_.upper_bound(begin);
    if (it != ranges_.begin()) {
        auto before = std::prev(it);
        if (before->second >= begin) it = before;
    }
    while (it != ranges_.end() && it->first <= end) {
        begin = std::min(begin, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(begin, end);
    any_.store(true, std::memory_order_release);
}

bool UnreadableRanges::Touches(uint64_t begin, uint64_t length) const {
    if (!Any() || length == 0) return false;
    const uint64_t end = begin + length < begin ? UINT64_MAX : begin + length;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ranges_.lower_bound(end);  // first range starting at or after the end
    if (it == ranges_.begin()) return false;
    --it;
    return it->second > begin;
}

std::vector<ByteRange> UnreadableRanges::Within(uint64_t begin, uint64_t length) const {
    std::vector<ByteRange> parts;
    if (!Any() || length == 0) return parts;
    const uint64_t end = begin + length < begin ? UINT64_MAX : begin + length;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ranges_.upper_bound(begin);
    if (it != ranges_.begin()) --it;
    for (; it != ranges_.end() && it->first < end; ++it) {
        const uint64_t b = std::max(begin, it->first), e = std::min(end, it->second);
        if (b < e) parts.push_back({b, e});
    }
    return parts;
}

std::vector<ByteRange> UnreadableRanges::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ByteRange> all;
    all.reserve(ranges_.size());
    for (const auto& [b, e] : ranges_) all.push_back({b, e});
    return all;
}

uint64_t UnreadableRanges::TotalBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t total = 0;
    for (const auto& [b, e] : ranges_) total += e - b;
    return total;
}

void UnreadableRanges::NoteLostRecord(uint64_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::lower_bound(lostRecords_.begin(), lostRecords_.end(), number);
    if (it == lostRecords_.end() || *it != number) lostRecords_.insert(it, number);
}

void UnreadableRanges::ForgetLostRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    lostRecords_.clear();
}

std::vector<uint64_t> UnreadableRanges::LostRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lostRecords_;
}

void AddRange(std::vector<ByteRange>& ranges, ByteRange range) {
    if (range.end <= range.begin) return;
    auto it = std::lower_bound(ranges.begin(), ranges.end(), range.begin,
                               [](const ByteRange& r, uint64_t b) { return r.end < b; });
    while (it != ranges.end() && it->begin <= range.end) {
        range.begin = std::min(range.begin, it->begin);
        range.end = std::max(range.end, it->end);
        it = ranges.erase(it);
    }
    ranges.insert(it, range);
}

}  // namespace platform
