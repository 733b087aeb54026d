// Walks of a FAT snapshot's folder tree on an explicit stack instead of the call stack: a
// crafted volume can nest folders tens of thousands of levels deep, and one call frame per
// level would overflow the thread's stack. Used by rating, stream building, pruning,
// numbering and release.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "engine/snapshot/records.h"

// The folders being walked, innermost last, each with the index of the child it is at.
class TreeStack {
public:
    struct Frame {
        SNAPSHOT_ENTRY* dir;
        int32_t index;
        int32_t kept;
    };

    TreeStack() = default;
    ~TreeStack() { std::free(frames_); }
    TreeStack(const TreeStack&) = delete;
    TreeStack& operator=(const TreeStack&) = delete;

    // False when memory for one more level is exhausted.
    bool Push(SNAPSHOT_ENTRY* dir) {
        if (count_ == capacity_) {
            size_t grown = capacity_ ? capacity_ * 2 : 64;
            void* p = std::realloc(frames_, grown * sizeof(Frame));
            if (!p) return false;
            frames_ = static_cast<Frame*>(p);
            capacity_ = grown;
        }
        frames_[count_++] = Frame{dir, 0, 0};
        return true;
    }
    void Pop() { --count_; }
    bool Empty() const { return count_ == 0; }
    // Valid until the next Push.
    Frame& Top() { return frames_[count_ - 1]; }

private:
    Frame* frames_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

// Children of a directory that holds a real array (not the marker of one being built).
inline bool HasChildArray(const SNAPSHOT_ENTRY* e) {
    return e->isDirectory && e->children && e->children != CHILDREN_MARK;
}

// Visits the folders below and including `top` in the order recursion would: enter(dir) when
// a folder is reached, before what it holds; then file(link) for each file child in array
// order, going into each child folder where it stands. enter may reorder the folder's
// children. False when memory ran out and some folders were not visited.
template <typename Enter, typename File>
bool WalkTree(SNAPSHOT_ENTRY* top, Enter enter, File file) {
    if (!top || !HasChildArray(top)) return true;
    TreeStack stack;
    if (!stack.Push(top)) return false;
    enter(top);
    bool complete = true;
    while (!stack.Empty()) {
        TreeStack::Frame& f = stack.Top();
        if (!f.dir->children || f.index >= f.dir->childCount) {
            stack.Pop();
            continue;
        }
        CHILD_LINK& link = f.dir->children[f.index++];
        SNAPSHOT_ENTRY* e = link.entry;
        if (!e) continue;
        if (!e->isDirectory) {
            file(link);
            continue;
        }
        if (!HasChildArray(e)) continue;
        if (!stack.Push(e)) {
            complete = false;
            continue;
        }
        enter(e);
    }
    return complete;
}

// Rebuilds every folder's children array from the bottom up, as a recursion that handles a
// child folder before deciding about it would: keep(link, empty) says whether the child
// stays, where empty tells whether a child folder ended up without children (false for
// files). A child not kept must be released by keep. Returns whether `top` ended up empty.
// When memory runs out, the folders that could not be entered are kept as they are.
template <typename Keep>
bool CompactTree(SNAPSHOT_ENTRY* top, Keep keep) {
    if (!top || !HasChildArray(top)) return true;
    TreeStack stack;
    if (!stack.Push(top)) return false;
    bool returning = false;  // the innermost folder just finished; `empty` is its result
    bool empty = false;
    while (!stack.Empty()) {
        TreeStack::Frame& f = stack.Top();
        CHILD_LINK* links = f.dir->children;
        if (returning) {
            returning = false;
            if (keep(links[f.index], empty)) links[f.kept++] = links[f.index];
            ++f.index;
            continue;
        }
        if (f.index >= f.dir->childCount) {
            f.dir->childCount = f.kept;
            empty = f.kept == 0;
            stack.Pop();
            returning = true;
            continue;
        }
        CHILD_LINK link = links[f.index];
        if (link.entry->isDirectory) {
            if (!HasChildArray(link.entry)) {
                empty = true;
                returning = true;
            } else if (!stack.Push(link.entry)) {
                empty = false;
                returning = true;
            }
            continue;
        }
        if (keep(link, false)) links[f.kept++] = link;
        ++f.index;
    }
    return empty;
}
