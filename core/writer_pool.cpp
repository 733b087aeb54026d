/*
 * Runs submitted tasks on a fixed set of threads that take them in submission order from one deque
 * guarded by mutex_; Submit wakes one thread, the destructor wakes all.
 */
#include "core/writer_pool.h"

#include <algorithm>

namespace app {

WriterPool::WriterPool(unsigned threads) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Work(); });
}

WriterPool::~WriterPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned WriterPool::DefaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

void WriterPool::Submit(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    queued_.notify_one();
}

void WriterPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            // Only an ending pool with an empty queue lets a thread return, so tasks still queued
            // run before join.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace app
