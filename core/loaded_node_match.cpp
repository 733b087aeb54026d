/*
 * Matches nodes from a loaded scan result to entries of a fresh snapshot. The constructor walks
 * the fresh tree with every type and rating allowed. It indexes each result under a key built like
 * the stored fields: folder path and name cut to their field sizes, with the older lost-letter
 * form normalised. Find looks up a loaded node's key and keeps candidates with the same parent
 * reference that pass SameEntry. It gives up when two different entries remain.
 */
#include "core/loaded_node_match.h"

#include <algorithm>
#include <utility>
#include <cstring>

#include "core/file_types.h"
#include "core/scan_result_file.h"

namespace app {
namespace {

// The lost first letter of a deleted FAT 8.3 name is shown as "_"; scan results written
// before showed it as U+00E5. Keys take "_" for a U+00E5 that starts a name or a folder, so
// both forms find the entry (SameEntry still tells entries apart).
std::u16string LostLetterAsUnderscore(std::u16string text) {
    // A U+00E5 is changed only at the start of the key, after a '/', or after the '\0' that
    // separates path from name. One inside a word stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\u00E5' && (i == 0 || text[i - 1] == u'/' || text[i - 1] == u'\0')) text[i] = u'_';
    return text;
}

std::u16string PlaceKey(std::u16string_view folderPath, const WCHAR* name) {
    // Both parts are cut the way the scan result file cuts them, so a fresh key equals the key of
    // the stored text.
    std::u16string key = FitToField(folderPath, kScanResultFolderPathBytes / 2);
    key += u'\0';
    key += FitToField(name ? name : u"", kScanResultNameBytes / 2);
    return LostLetterAsUnderscore(std::move(key));
}

std::u16string StoredName(const WCHAR* name) {
    return name ? FitToField(name, kScanResultNameBytes / 2) : u"";
}

bool SameStream(const ENTRY_STREAM& a, const ENTRY_STREAM& b) {
    if ((a.name == nullptr) != (b.name == nullptr)) return false;
    if (a.name && StoredName(a.name) != StoredName(b.name)) return false;
    if (a.size != b.size) return false;
    if ((a.residentData == nullptr) != (b.residentData == nullptr)) return false;
    if (a.residentData && a.size > 0) {
        // At most kScanResultBlockBytes of resident data are compared.
        size_t n = size_t(std::min<int64_t>(a.size, kScanResultBlockBytes));
        if (std::memcmp(a.residentData, b.residentData, n) != 0) return false;
    }
    if ((a.extents == nullptr) != (b.extents == nullptr)) return false;
    if (a.extents) {
        // Only the first extent's fields are compared.
        const STREAM_EXTENT& x = *a.extents;
        const STREAM_EXTENT& y = *b.extents;
        if (x.firstVcn != y.firstVcn || x.lastVcn != y.lastVcn || x.flags != y.flags ||
            x.compressionUnit != y.compressionUnit)
            return false;
    }
    return true;
}

bool SameTime(const FILETIME& a, const FILETIME& b) { return FileTimeToU64(a) == FileTimeToU64(b); }

}  // namespace

bool SameEntry(const SNAPSHOT_ENTRY& loaded, const SNAPSHOT_ENTRY& fresh) {
    if ((loaded.isDirectory != 0) != (fresh.isDirectory != 0) || loaded.attributes != fresh.attributes)
        return false;
    if (!SameTime(loaded.created, fresh.created) || !SameTime(loaded.accessed, fresh.accessed) ||
        !SameTime(loaded.modified, fresh.modified))
        return false;
    const ENTRY_STREAM* a = loaded.streams;
    const ENTRY_STREAM* b = fresh.streams;
    for (; a && b; a = a->next, b = b->next) {
        if (!SameStream(*a, *b)) return false;
    }
    // Both stream lists must end together: an extra stream on either side fails the match.
    return !a && !b;
}

LoadedNodeMatcher::LoadedNodeMatcher(SNAPSHOT_ENTRY* root, std::u16string_view startFolder) {
    WalkOptions options;
    options.typeSelection = kAllTypes;
    options.allChances = true;
    WalkCallbacks callbacks;
    callbacks.result = [this](FileNodeInfo& node) {
        if (!node.link || !node.link->entry) return;
        byPlace_.emplace(PlaceKey(node.folderPath, node.Name()), node.link);
        candidates_.push_back(node.link);
    };
    int32_t counter = 0;
    WalkResults(root, startFolder, options, callbacks, counter);
}

SNAPSHOT_ENTRY* LoadedNodeMatcher::Find(const FileNodeInfo& loaded) const {
    const SNAPSHOT_ENTRY* want = loaded.Entry();
    if (!want || !loaded.link->name) return nullptr;
    SNAPSHOT_ENTRY* found = nullptr;
    auto [first, last] = byPlace_.equal_range(PlaceKey(loaded.folderPath, loaded.Name()));
    for (auto it = first; it != last; ++it) {
        CHILD_LINK* fresh = it->second;
        // The same path and name under another parent is a different file.
        if (fresh->name->parentRef != loaded.link->name->parentRef || !SameEntry(*want, *fresh->entry))
            continue;
        // The same entry reached through two links counts once.
        if (found && found != fresh->entry) return nullptr;  // two different entries fit: no guess
        found = fresh->entry;
    }
    return found;
}

}  // namespace app
