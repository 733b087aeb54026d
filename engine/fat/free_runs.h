// The free clusters of the allocation table as sorted runs of consecutive clusters, so that
// following a deleted file's clusters the allocator's way (the next free cluster, stepping
// over clusters in use) costs a binary search per step instead of a walk over every cluster
// in use, which a volume nearly full of live data would make slow for every deleted file.
#pragma once
#include <cstddef>
#include <cstdint>

class FreeRuns {
public:
    FreeRuns() = default;
    ~FreeRuns() { Release(); }
    FreeRuns(const FreeRuns&) = delete;
    FreeRuns& operator=(const FreeRuns&) = delete;

    // Indexes clusters begin .. end-1 of the table; a cluster is free when bits 0-27 of its
    // entry are 0. False when memory runs out (the index is then empty and Ready() false).
    bool Build(const uint32_t* table, uint32_t begin, uint32_t end);
    void Release();
    bool Ready() const { return ready_; }

    // The first free cluster at or after c and the end (exclusive) of its run of free
    // clusters; false when no free cluster follows.
    bool NextFree(uint64_t c, uint64_t* first, uint64_t* runEnd) const;

private:
    uint32_t* starts_ = nullptr;
    uint32_t* ends_ = nullptr;
    size_t count_ = 0;
    bool ready_ = false;
};
