// WriterPool: a few threads that run the file writing of a recovery while the job's own
// thread reads the volume on. Tasks start in the order they were given; the job waits for
// the one it needs next. Making files is mostly the kernel's work, and several threads
// creating files at once keep the disk and the processors busier than one.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class WriterPool {
public:
    explicit WriterPool(unsigned threads);
    // Runs the tasks still queued, then ends the threads.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    // Queues a task; it may wait until more are queued or WaitUntil is called.
    void Submit(std::function<void()> task);
    // Returns once `ready` holds; it is tested again after each task ends.
    void WaitUntil(const std::function<bool()>& ready);
    // Wakes the threads for the tasks queued so far (before waiting for one of them).
    void Wake();

    // Threads for a recovery on this machine: at least 2, at most 4.
    static unsigned DefaultThreads();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace app
