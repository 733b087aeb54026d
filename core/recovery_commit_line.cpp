/*
 * Commits caller-owned items of a linked queue strictly from the head, while the head is ready and
 * mayCommit_ agrees. Append and MarkReady advance the line on the caller's thread, and WaitDone
 * lets a waiter commit when nobody else is. Stop drains pending readiness before forgetting the
 * list. naming_ keeps Advance to one thread, though commit_ runs unlocked.
 */
#include "core/recovery_commit_line.h"

#include <utility>

namespace app {

CommitLine::CommitLine(std::function<bool()> mayCommit, std::function<void(Item&)> commit)
    : mayCommit_(std::move(mayCommit)), commit_(std::move(commit)) {}

void CommitLine::Append(Item* item, bool ready, bool nameNow) {
    std::unique_lock<std::mutex> lock(mutex_);
    item->next = nullptr;
    item->ready = ready;
    item->done = false;
    if (tail_)
        tail_->next = item;
    else
        head_ = item;
    tail_ = item;
    if (!ready) ++unready_;
    if (nameNow) Advance(lock);
}

void CommitLine::MarkReady(Item* item) {
    std::unique_lock<std::mutex> lock(mutex_);
    item->ready = true;
    // This pairs with the increment in Append; Stop waits for the count to reach zero.
    --unready_;
    Advance(lock);
    if (stopping_) changed_.notify_all();
}

bool CommitLine::Done(const Item* item) {
    std::lock_guard<std::mutex> lock(mutex_);
    return item->done;
}

bool CommitLine::WaitDone(const Item* item, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    awaited_ = item;
    while (!item->done) {
        // Nobody else is naming what is ready: this thread does.
        if (!naming_ && head_ && head_->ready && mayCommit_()) {
            Advance(lock);
            continue;
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    awaited_ = nullptr;
    return item->done;
}

void CommitLine::Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    // Once no item can still be marked ready and no commit_ runs, the owner may free the items.
    changed_.wait(lock, [this] { return unready_ == 0 && !naming_; });
    stopping_ = false;
    head_ = tail_ = nullptr;
}

void CommitLine::Advance(std::unique_lock<std::mutex>& lock) {
    if (naming_) return;
    naming_ = true;
    while (head_ && head_->ready && mayCommit_()) {
        Item* item = head_;
        // Unlocked so other threads can Append or MarkReady meanwhile; naming_ keeps them out of
        // this loop.
        lock.unlock();
        commit_(*item);
        lock.lock();
        head_ = item->next;
        if (!head_) tail_ = nullptr;
        // Last touch: once done, the item may be taken away by its owner.
        item->done = true;
        if (item == awaited_) changed_.notify_all();
    }
    naming_ = false;
    // A waiter may have left the naming to this thread.
    if (awaited_ || stopping_) changed_.notify_all();
}

}  // namespace app
