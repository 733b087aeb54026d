// RunControl: pause and cancel of one run (a scan, a recovery, a preview read). The user
// interface sets them; the run polls Cancelled() and holds in WaitWhilePaused, which
// sleeps on a condition variable and wakes at once when the user resumes or cancels.
// The flags are atomics, so a signal handler may set `cancel` directly (no lock there);
// a waiter still sees it within its polling interval.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace app {

class RunControl {
public:
    std::atomic<bool> cancel{false};
    std::atomic<bool> pause{false};

    void SetPaused(bool paused);
    void Cancel();
    // Both flags cleared (before a new run).
    void Reset();
    bool Paused() const { return pause.load(std::memory_order_relaxed); }
    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }

    // Holds the calling run while paused and not cancelled (or `stop` holds); `stillPaused`
    // runs once at the start of the hold and then every `interval`. Returns true when the
    // run is to stop (cancelled, or `stop` returned true).
    bool WaitWhilePaused(std::chrono::milliseconds interval, const std::function<void()>& stillPaused = {},
                         const std::function<bool()>& stop = {});

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace app
