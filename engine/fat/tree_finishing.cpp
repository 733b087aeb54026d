// Finishing the tree of a FAT or exFAT snapshot: dropping what the options ask to drop,
// numbering deleted files that share a name, and the made-up folders (lost folders found in
// free space, the folder that lists every deleted file).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/fat/fat_tree_snapshot.h"
#include "engine/fat/tree_walk.h"
#include "platform/filetime.h"
#include "platform/wide_string.h"

namespace {

// Entries without a name record, or whose record has no name, sort and compare as an empty name,
// so they come first and are all equal to one another.
const WCHAR* FirstName(const SNAPSHOT_ENTRY* e) { return e->names && e->names->name ? e->names->name : u""; }

// UTF-16 units compared as numbers.
int CompareUnits(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) ++a, ++b;
    // The first pair of units that differ, or a unit against the terminator, decides the order,
    // with no case folding or locale: "B" sorts before "a".
    return int(*a) - int(*b);
}

// The order both std::sort calls use; since std::sort is not stable, equal names end up in no set
// order among themselves.
bool LinkLess(const CHILD_LINK& a, const CHILD_LINK& b) {
    return CompareUnits(FirstName(a.entry), FirstName(b.entry)) < 0;
}

// "report (2).doc" for a three-character extension, else "archive.tar.gz (1)"; built at
// its full length.
WCHAR* NumberedName(const WCHAR* text, int number) {
    size_t len = platform::WideLength(text);
    WCHAR digits[16];
    size_t d = 0;
    char tmp[16];
    int tn = 0;
    unsigned v = unsigned(number);
    // Digits come out least significant first into tmp and are copied back reversed, so 12 becomes
    // " (12)".
    do tmp[tn++] = char('0' + v % 10), v /= 10;
    while (v);
    digits[d++] = ' ';
    digits[d++] = '(';
    while (tn) digits[d++] = WCHAR(tmp[--tn]);
    digits[d++] = ')';
    size_t cut = len;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = text; *p; ++p)
        if (*p == '.') dot = p;
    // Only the last dot counts, and only when exactly three units follow it. For "report.doc" and
    // 2: len 10, the dot at 6 equals len - 4, cut is 6, giving "report (2).doc". For
    // "archive.tar.gz" the last dot is at 11, not 10, so the number goes at the end.
    if (dot && len >= 4 && size_t(dot - text) == len - 4) cut = len - 4;
    // Room for the name, the suffix and the terminator; the caller owns the block and frees it
    // with std::free, as the old names are freed.
    auto* out = static_cast<WCHAR*>(std::malloc((len + d + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    std::memcpy(out, text, cut * sizeof(WCHAR));
    std::memcpy(out + cut, digits, d * sizeof(WCHAR));
    std::memcpy(out + cut + d, text + cut, (len - cut) * sizeof(WCHAR));
    out[len + d] = 0;
    return out;
}

}  // namespace

// Files and deleted folders always stay; a live folder stays only if it still has children after
// its own children were compacted, so a live folder holding only empty live folders goes too.
bool CFatTreeSnapshot::DropLiveDirectoriesWithoutDeleted(SNAPSHOT_ENTRY* directory) {
    return CompactTree(directory, [](const CHILD_LINK& link, bool empty) {
        if (!link.entry->isDirectory || !empty || IsDeleted(*link.entry)) return true;
        ReleaseFatTree(link.entry);
        return false;
    });
}

// Only files whose built stream has size 0 go; files with no stream yet, and all folders, stay.
void CFatTreeSnapshot::DropEmptyFiles(SNAPSHOT_ENTRY* directory) {
    CompactTree(directory, [](const CHILD_LINK& link, bool) {
        if (link.entry->isDirectory || !link.entry->streams || link.entry->streams->size != 0) return true;
        FreeSnapshotEntry(link.entry);
        return false;
    });
}

// Any folder, live or deleted, left without children is released with what it holds.
bool CFatTreeSnapshot::PruneEmptyDirectories(SNAPSHOT_ENTRY* directory) {
    return CompactTree(directory, [](const CHILD_LINK& link, bool empty) {
        if (!link.entry->isDirectory || !empty) return true;
        ReleaseFatTree(link.entry);
        return false;
    });
}

// Per folder, children are sorted by name and runs of equal names found. Only deleted entries in a
// run get numbered, from 1 in sorted order; live ones keep their names. A live "a.txt" with two
// deleted ones leaves "a.txt", "a (1).txt", "a (2).txt".
int32_t CFatTreeSnapshot::NumberDuplicateNames(SNAPSHOT_ENTRY* directory) {
    int32_t ok = 1;
    auto numberFolder = [&ok](SNAPSHOT_ENTRY* dir) {
        CHILD_LINK* links = dir->children;
        int32_t n = dir->childCount;
        if (n > 0) std::sort(links, links + n, LinkLess);
        for (int32_t i = 0; i < n && ok;) {
            int32_t j = i + 1;
            while (j < n && CompareUnits(FirstName(links[i].entry), FirstName(links[j].entry)) == 0) ++j;
            if (j - i >= 2) {
                int number = 1;
                for (int32_t m = i; m < j; ++m) {
                    SNAPSHOT_ENTRY* e = links[m].entry;
                    if (!IsDeleted(*e) || !e->names) continue;
                    WCHAR* numbered = NumberedName(e->names->name, number++);
                    if (!numbered) {
                        // Setting ok to 0 also ends the run loop of every folder visited after
                        // this one.
                        ok = SetStatus(STATUS_NO_MEMORY);
                        break;
                    }
                    std::free(e->names->name);
                    e->names->name = numbered;
                }
            }
            i = j;
        }
    };
    if (!WalkTree(directory, numberFolder, [](CHILD_LINK&) {})) ok = SetStatus(STATUS_NO_MEMORY);
    return ok;
}

// Drops come before numbering, so removed entries take no number; numbering comes before the
// deleted-files folder, which then lists the numbered names.
void CFatTreeSnapshot::FinishTree() {
    if (options & SNAP_DROP_EMPTY) DropEmptyFiles(root);
    if (options & SNAP_PRUNE_DIRS) PruneEmptyDirectories(root);
    NumberDuplicateNames(root);
    AddDeletedFilesFolder();
}

int32_t CFatTreeSnapshot::ReserveRootRoom(int32_t extra) {
    int32_t want = root->childCount + extra;
    // A null array always gets allocated, since realloc of null allocates.
    if (want <= rootCapacity && root->children) return 1;
    void* p = std::realloc(root->children, sizeof(CHILD_LINK) * size_t(want));
    if (!p) return SetStatus(STATUS_NO_MEMORY);
    root->children = static_cast<CHILD_LINK*>(p);
    rootCapacity = want;
    return 1;
}

// Only the root's array is grown here; any other parent must already have room for one more link.
SNAPSHOT_ENTRY* CFatTreeSnapshot::AddFolder(SNAPSHOT_ENTRY* parent, const WCHAR* name, int32_t isDirectory) {
    // The root's array was sized with room to spare; grow it should a caller need more.
    if (parent == root && (parent->childCount >= rootCapacity || !parent->children) && !ReserveRootRoom(2))
        return nullptr;
    SNAPSHOT_ENTRY* e = NewSnapshotEntry();
    if (!e) {
        SetStatus(STATUS_NO_MEMORY);
        return nullptr;
    }
    e->isDirectory = isDirectory;
    e->attributes = isDirectory ? uint32_t(FILE_ATTR_DIRECTORY) : 0u;
    e->names = NewEntryName(name, nullptr, 0);
    if (!e->names) {
        FreeSnapshotEntry(e);
        SetStatus(STATUS_NO_MEMORY);
        return nullptr;
    }
    FILETIME now;
    platform::GetSystemTimeAsFileTime(&now);
    e->created = e->accessed = e->modified = now;
    // The link shares the entry's name record rather than holding its own.
    parent->children[parent->childCount].name = e->names;
    parent->children[parent->childCount].entry = e;
    ++parent->childCount;
    return e;
}

int32_t CFatTreeSnapshot::AddDeletedFilesFolder() {
    SNAPSHOT_ENTRY* folder = AddFolder(root, LoadEngineString(MSG_DELETED_FOLDER), 1);
    if (!folder) return 0;
    // Set once the folder exists, even when filling it fails below.
    deletedFolderAdded = 1;
    // Every deleted file below the root, in tree order; the new folder holds nothing yet.
    auto noFolderStep = [](SNAPSHOT_ENTRY*) {};
    int32_t count = 0;
    // The new folder has no children array yet, so this walk and the next skip it.
    if (!WalkTree(root, noFolderStep, [&](CHILD_LINK& link) { count += IsDeleted(*link.entry) ? 1 : 0; }))
        return SetStatus(STATUS_NO_MEMORY);
    if (count == 0) return 1;
    auto* links = static_cast<CHILD_LINK*>(std::malloc(sizeof(CHILD_LINK) * size_t(count)));
    if (!links) return SetStatus(STATUS_NO_MEMORY);
    int32_t filled = 0;
    WalkTree(root, noFolderStep, [&](CHILD_LINK& link) {
        // The two walks see the same tree; the bound keeps a second walk that finds more from
        // writing past the array.
        if (IsDeleted(*link.entry) && filled < count) links[filled++] = link;
    });
    // Equal names are listed once (each file stays listed in its own folder).
    std::sort(links, links + filled, LinkLess);
    int32_t kept = 0;
    for (int32_t i = 0; i < filled; ++i) {
        if (kept > 0 && CompareUnits(FirstName(links[i].entry), FirstName(links[kept - 1].entry)) == 0)
            continue;
        links[kept++] = links[i];
    }
    folder->children = links;
    folder->childCount = kept;
    if (kept < filled && kept > 0) {
        void* p = std::realloc(links, sizeof(CHILD_LINK) * size_t(kept));
        // On failure the folder keeps the larger array, which is still valid.
        if (!p) return SetStatus(STATUS_NO_MEMORY);
        folder->children = static_cast<CHILD_LINK*>(p);
    }
    return 1;
}
