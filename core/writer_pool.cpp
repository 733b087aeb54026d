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
    // Sleeping threads are woken for a handful of tasks at once, not for each: a wake-up
    // costs about as much as writing a small file. Four at a time kept the writers busiest
    // on 80,000 small files (16 left them idle, one each cost more than it gave). WaitUntil
    // and Wake wake them for the rest.
    constexpr size_t kWakeBatch = 4;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        wake = tasks_.size() % kWakeBatch == 0;
    }
    if (wake) queued_.notify_all();
}

void WriterPool::WaitUntil(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready()) return;
    if (!tasks_.empty()) queued_.notify_all();
    done_.wait(lock, ready);
}

void WriterPool::Wake() {
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        any = !tasks_.empty();
    }
    if (any) queued_.notify_all();
}

void WriterPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        // Taken and released so a waiter that has just tested its condition is waiting
        // before the notice goes out.
        { std::lock_guard<std::mutex> lock(mutex_); }
        done_.notify_all();
    }
}

}  // namespace app
