// How hard a failing read is retried, and the flag that stops it. A dying disk can take
// seconds for each sector it cannot read, so each failed sector is tried a bounded number
// of times and the retrying of one opened volume has a bounded total time; after that
// every failed sector is tried once. A front end points the cancel flag at its own stop
// flag (set from a signal handler or another thread): a read then gives up between
// sectors with ERROR_CANCELLED.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

struct ReadRetryPolicy {
    uint32_t attemptsPerSector = 3;
    uint32_t retryBudgetMs = 120000;  // total time spent re-trying per opened volume
    uint32_t chunkBytes = 65536;      // a failed read is first re-read in pieces of this size
};

ReadRetryPolicy CurrentReadRetryPolicy();
void SetReadRetryPolicy(const ReadRetryPolicy& policy);

// The stop flag polled between sector retries (none by default). The flag must outlive
// every read; a null pointer removes it.
void SetReadCancelFlag(const std::atomic<bool>* flag);
bool ReadCancelled();

}  // namespace platform
