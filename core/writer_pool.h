// WriterPool: a few threads that run the file writing of a recovery while the job's own
// thread reads the volume on. Tasks start in the order they were given. Making files is
// mostly the kernel's work, and several threads creating files at once keep the disk and
// the processors busier than one.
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

    // Queues a task and wakes a thread for it. A task should be worth a wake-up: several
    // small files, not one.
    void Submit(std::function<void()> task);

    // Threads for a recovery on this machine: at least 2, at most 4.
    static unsigned DefaultThreads();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace app
