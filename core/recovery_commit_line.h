// The line of files a recovery has written, or is writing, that are still to be named:
// they are named strictly in the order of the list, so numbered names come out as in a
// one-by-one run, but on whichever thread finishes the write that makes the head of the
// line ready (a writer thread most of the time), so the job's own thread keeps reading
// the volume instead of naming files. One thread at a time names; the others leave the
// line to it. Naming stops while the run may not name (paused, cancelled, abandoned) and
// goes on when someone asks again.
#pragma once
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace app {

class CommitLine {
public:
    struct Item {
        Item* next = nullptr;  // the next item of the line
        bool ready = false;    // written (or known to fail): it may be named
        bool done = false;     // named (or its failure settled): `commit` has run on it
    };

    // `mayCommit` is asked before each item is named, on any thread; `commit` names one
    // item (outside the line's lock).
    CommitLine(std::function<bool()> mayCommit, std::function<void(Item&)> commit);
    CommitLine(const CommitLine&) = delete;
    CommitLine& operator=(const CommitLine&) = delete;

    // Adds an item at the end (the job's thread). A ready item is named as soon as the
    // items before it are (with `nameNow` the calling thread names what it can at once);
    // an item added not ready must be marked ready once, from any thread.
    void Append(Item* item, bool ready, bool nameNow = false);
    // The item is written (any thread): then the calling thread names the ready items at
    // the head of the line, unless another thread is on it.
    void MarkReady(Item* item);
    // Whether `item` is done.
    bool Done(const Item* item);
    // Waits until `item` is done, naming on the calling thread when no other does;
    // false when `timeout` passed first (the caller then looks at pause and cancel).
    // One thread waits at a time (the job's).
    bool WaitDone(const Item* item, std::chrono::milliseconds timeout);
    // Waits until every item added not ready has been marked ready and no thread is
    // naming, then forgets the line: the items are the caller's again and may go. Call it
    // once `mayCommit` says no for good, or when every item is done.
    void Stop();

private:
    // Names the ready items at the head; the lock is held on entry and on return.
    void Advance(std::unique_lock<std::mutex>& lock);

    std::function<bool()> mayCommit_;
    std::function<void(Item&)> commit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Item* head_ = nullptr;  // the first item not done
    Item* tail_ = nullptr;  // the last item added while some is not done
    bool naming_ = false;   // a thread is in Advance
    size_t unready_ = 0;    // items added not ready and not marked ready yet
    // Who waits, and for what: a done item wakes only the waiter that wants it.
    const Item* awaited_ = nullptr;
    bool stopping_ = false;
};

}  // namespace app
