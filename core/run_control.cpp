/*
 * Pause and cancel flags for one run, set from one thread and awaited on another through a mutex
 * and a condition variable.
 */
#include "core/run_control.h"

namespace app {

void RunControl::SetPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        pause.store(paused);
    }
    changed_.notify_all();
}

void RunControl::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancel.store(true);
    }
    changed_.notify_all();
}

void RunControl::Reset() {
    {
        std::lock_guard lock(mutex_);
        cancel.store(false);
        pause.store(false);
    }
    changed_.notify_all();
}

bool RunControl::WaitWhilePaused(std::chrono::milliseconds interval, const std::function<void()>& stillPaused,
                                 const std::function<bool()>& stop) {
    auto stopping = [&] { return Cancelled() || (stop && stop()); };
    std::unique_lock lock(mutex_);
    while (Paused() && !stopping()) {
        if (stillPaused) {
            // The lock is released while `stillPaused` runs, so a callback that calls SetPaused or
            // Cancel does not block on `mutex_`.
            lock.unlock();
            stillPaused();
            lock.lock();
        }
        // A flag stored without Cancel or SetPaused (a signal handler) is seen at the next tick.
        changed_.wait_for(lock, interval, [&] { return !Paused() || stopping(); });
    }
    lock.unlock();
    // The stop test is made again after the hold ends, so a resume returns false and a cancel
    // returns true.
    return stopping();
}

}  // namespace app
