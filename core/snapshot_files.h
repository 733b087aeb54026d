// Every file of a snapshot's folder tree, each once: the walk the scan's counts, the damage
// finding and the fuzz targets share. A damaged volume may list a folder under several
// parents and nest folders to any depth, so the walk keeps its own stack and enters each
// folder once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/snapshot/records.h"

namespace app {

// Calls file(entry) for every file entry below `root` (Entry is SNAPSHOT_ENTRY or its const
// form), entering at most `maxFolders` folders, root included.
template <typename Entry, typename File>
void ForEachFileOnce(Entry* root, File file, size_t maxFolders = SIZE_MAX) {
    if (!root) return;
    std::unordered_set<const SNAPSHOT_ENTRY*> seen{root};
    std::vector<Entry*> folders{root};
    for (size_t entered = 0; !folders.empty() && entered < maxFolders; ++entered) {
        Entry* dir = folders.back();
        folders.pop_back();
        if (!dir->children || dir->children == CHILDREN_MARK) continue;
        for (int32_t i = 0; i < dir->childCount; ++i) {
            Entry* e = dir->children[i].entry;
            if (!e || !seen.insert(e).second) continue;
            if (e->isDirectory)
                folders.push_back(e);
            else
                file(e);
        }
    }
}

}  // namespace app
