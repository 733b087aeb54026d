// Finds the entries of a loaded scan result again in a fresh snapshot of the same volume.
// A scan result file keeps only the first extent of each stream, so the data of a loaded
// node is read through its entry in a new snapshot. An entry matches when its folder path,
// its name (with the parent reference), the names and sizes of its streams, its times and
// the numbers of each stream's first extent are those stored. A node that matches nothing,
// or more than one different entry, is not found: its bytes are never guessed.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/results_walk.h"

namespace app {

// The reason a loaded node has no entry in the fresh snapshot.
inline constexpr char kNotFoundAgain[] = "could not be found again on the volume";

class LoadedNodeMatcher {
public:
    // Indexes every deleted entry below `root` (whatever its rating or type) under the folder
    // paths the results walk gives it from `startFolder`, the start the loaded result's
    // folder paths began with.
    LoadedNodeMatcher(SNAPSHOT_ENTRY* root, std::u16string_view startFolder);

    // The fresh entry of a loaded node, or null.
    SNAPSHOT_ENTRY* Find(const FileNodeInfo& loaded) const;

    size_t IndexedCount() const { return candidates_.size(); }

private:
    std::unordered_multimap<std::u16string, CHILD_LINK*> byPlace_;  // folder path and name, as stored
    std::vector<CHILD_LINK*> candidates_;
};

// True when the fresh entry is the one the loaded entry describes (names aside).
bool SameEntry(const SNAPSHOT_ENTRY& loaded, const SNAPSHOT_ENTRY& fresh);

}  // namespace app
