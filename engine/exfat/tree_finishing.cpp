// Finishing the exFAT tree as FAT finishes its own: dropping what the options ask to drop,
// numbering deleted files that share a name in one folder, and the made-up folders (lost
// folders found in free space, the folder that lists every deleted file).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/exfat/exfat_snapshot.h"
#include "engine/fat/fat_snapshot.h"
#include "engine/fat/tree_walk.h"
#include "platform/filetime.h"
#include "platform/wide_string.h"

namespace {

// Entries without a name list compare as the empty name, so they sort first and all such siblings
// compare equal to each other.
const WCHAR* FirstName(const SNAPSHOT_ENTRY* e) { return e->names && e->names->name ? e->names->name : u""; }

// UTF-16 units compared as numbers.
int CompareUnits(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) ++a, ++b;
    return int(*a) - int(*b);
}

bool LinkLess(const CHILD_LINK& a, const CHILD_LINK& b) {
    return CompareUnits(FirstName(a.entry), FirstName(b.entry)) < 0;
}

// "report (2).doc" for a three-character extension, else "archive.tar.gz (1)".
WCHAR* NumberedName(const WCHAR* text, int number) {
    const size_t len = platform::WideLength(text);
    char digits[24];
    // d counts the characters written: " (2)" gives 4. The digits are ASCII and widen one to one
    // into UTF-16 units.
    const int d = std::snprintf(digits, sizeof digits, " (%d)", number);
    size_t cut = len;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = text; *p; ++p)
        if (*p == '.') dot = p;
    if (dot && len >= 4 && size_t(dot - text) == len - 4) cut = len - 4;
    auto* out = static_cast<WCHAR*>(std::malloc((len + size_t(d) + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    std::memcpy(out, text, cut * sizeof(WCHAR));
    for (int i = 0; i < d; ++i) out[cut + size_t(i)] = WCHAR(digits[i]);
    std::memcpy(out + cut + d, text + cut, (len - cut) * sizeof(WCHAR));
    out[len + size_t(d)] = 0;
    return out;
}

}  // namespace

// The callback frees a dropped link's entry and its subtree and answers false; true keeps the
// link. Only directories flagged empty that are not deleted are dropped.
void CExFatSnapshot::DropLiveDirectoriesWithoutDeleted() {
    CompactTree(root, [](const CHILD_LINK& link, bool empty) {
        if (!link.entry->isDirectory || !empty || IsDeleted(*link.entry)) return true;
        ReleaseFatTree(link.entry);
        return false;
    });
}

// Only files whose stream exists and has size 0 go; a file with no stream stays.
void CExFatSnapshot::DropEmptyFiles() {
    CompactTree(root, [](const CHILD_LINK& link, bool) {
        if (link.entry->isDirectory || !link.entry->streams || link.entry->streams->size != 0) return true;
        FreeSnapshotEntry(link.entry);
        return false;
    });
}

// Unlike the drop above, deleted directories flagged empty go too.
void CExFatSnapshot::PruneEmptyDirectories() {
    CompactTree(root, [](const CHILD_LINK& link, bool empty) {
        if (!link.entry->isDirectory || !empty) return true;
        ReleaseFatTree(link.entry);
        return false;
    });
}

// Sorts each folder's children and walks each run of equal names. Within a run of two or more,
// only deleted entries are renumbered from 1; live ones keep their names. With one live "a.txt"
// and two deleted ones, the deleted ones become "a (1).txt" and "a (2).txt". std::sort is not
// stable, so which deleted file gets 1 is not fixed.
int32_t CExFatSnapshot::NumberDuplicateNames() {
    int32_t ok = 1;
    auto numberFolder = [&ok](SNAPSHOT_ENTRY* dir) {
        CHILD_LINK* links = dir->children;
        const int32_t n = dir->childCount;
        if (n > 0) std::sort(links, links + n, LinkLess);
        for (int32_t i = 0; i < n && ok;) {
            int32_t j = i + 1;
            while (j < n && CompareUnits(FirstName(links[i].entry), FirstName(links[j].entry)) == 0) ++j;
            int number = 1;
            for (int32_t m = i; j - i >= 2 && m < j; ++m) {
                SNAPSHOT_ENTRY* e = links[m].entry;
                if (!IsDeleted(*e) || !e->names) continue;
                WCHAR* numbered = NumberedName(e->names->name, number++);
                if (!numbered) {
                    ok = SetStatus(STATUS_NO_MEMORY);
                    break;
                }
                // The old name is released with std::free, so entry names must come from malloc.
                std::free(e->names->name);
                e->names->name = numbered;
            }
            i = j;
        }
    };
    if (!WalkTree(root, numberFolder, [](CHILD_LINK&) {})) ok = SetStatus(STATUS_NO_MEMORY);
    return ok;
}

// Only root's array is grown here, to count + 2 slots when full or absent. Any other parent must
// already have room for one more link.
SNAPSHOT_ENTRY* CExFatSnapshot::AddFolder(SNAPSHOT_ENTRY* parent, const WCHAR* name, int32_t isDirectory) {
    if (parent == root && (parent->childCount >= rootCapacity || !parent->children)) {
        const int32_t want = parent->childCount + 2;
        void* p = std::realloc(parent->children, sizeof(CHILD_LINK) * size_t(want));
        if (!p) {
            SetStatus(STATUS_NO_MEMORY);
            return nullptr;
        }
        parent->children = static_cast<CHILD_LINK*>(p);
        rootCapacity = want;
    }
    SNAPSHOT_ENTRY* e = NewSnapshotEntry();
    if (!e || !(e->names = NewEntryName(name, nullptr, 0))) {
        FreeSnapshotEntry(e);
        SetStatus(STATUS_NO_MEMORY);
        return nullptr;
    }
    e->isDirectory = isDirectory;
    e->attributes = isDirectory ? uint32_t(FILE_ATTR_DIRECTORY) : 0u;
    FILETIME now;
    platform::GetSystemTimeAsFileTime(&now);
    e->created = e->accessed = e->modified = now;
    // The link shares the entry's name list; nothing is copied.
    parent->children[parent->childCount] = CHILD_LINK{e->names, e};
    ++parent->childCount;
    return e;
}

// The new folder is live, so the counting walk never counts it. Its children are the same entries
// still linked in their own folders, not copies.
int32_t CExFatSnapshot::AddDeletedFilesFolder() {
    SNAPSHOT_ENTRY* folder = AddFolder(root, LoadEngineString(MSG_DELETED_FOLDER), 1);
    if (!folder) return 0;
    deletedFolderAdded = 1;
    auto noFolderStep = [](SNAPSHOT_ENTRY*) {};
    int32_t count = 0;
    if (!WalkTree(root, noFolderStep, [&](CHILD_LINK& link) { count += IsDeleted(*link.entry) ? 1 : 0; }))
        return SetStatus(STATUS_NO_MEMORY);
    if (count == 0) return 1;
    auto* links = static_cast<CHILD_LINK*>(std::malloc(sizeof(CHILD_LINK) * size_t(count)));
    if (!links) return SetStatus(STATUS_NO_MEMORY);
    int32_t filled = 0;
    // The filled < count guard keeps the second walk inside the buffer sized by the first.
    WalkTree(root, noFolderStep, [&](CHILD_LINK& link) {
        if (IsDeleted(*link.entry) && filled < count) links[filled++] = link;
    });
    // Equal names are listed once, as on FAT (each file stays listed in its own folder).
    std::sort(links, links + filled, LinkLess);
    // After sorting, the first link of each run of equal names is kept and the rest are skipped.
    int32_t kept = 0;
    for (int32_t i = 0; i < filled; ++i) {
        if (kept > 0 && CompareUnits(FirstName(links[i].entry), FirstName(links[kept - 1].entry)) == 0)
            continue;
        links[kept++] = links[i];
    }
    folder->children = links;
    folder->childCount = kept;
    return 1;
}
