// Directory decoding: which raw entries become snapshot entries, their names, attributes
// and times, and the directories made ahead of decoding so their clusters can be queued.
#include <cstdlib>
#include <cstring>

#include "engine/fat/fat_snapshot.h"
#include "engine/fat/long_name.h"
#include "engine/volume.h"
#include "platform/filetime.h"

namespace {

// Converts the DOS date and time to a local FILETIME, then to UTC. If either conversion fails, the
// result is the zero FILETIME, so a bad date shows as an unset time and does not stop the decode.
FILETIME DosToUtc(uint16_t date, uint16_t time) {
    FILETIME local{0, 0}, utc{0, 0};
    if (!platform::DosDateTimeToFileTime(date, time, &local)) return utc;
    if (!platform::LocalFileTimeToFileTime(&local, &utc)) return FILETIME{0, 0};
    return utc;
}

}  // namespace

// Releases what a failed build pass made: files are freed; directories go back to the
// walk's table of made directories, which releases them with the rest of the walk.
static void ReleaseBuilt(TDirectArray<CFATSnapshot::MADE_DIR>& made, CHILD_LINK* links, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SNAPSHOT_ENTRY* e = links[i].entry;
        if (!e->isDirectory) {
            FreeSnapshotEntry(e);
            continue;
        }
        // Clearing linked hands the directory back to ReleaseWalkState, which releases each made
        // directory whose linked flag is 0, so it is not released here as well.
        for (int32_t m = 0; m < made.count; ++m)
            if (made[m].entry == e) made[m].linked = 0;
    }
    std::free(links);
}

// Skips dot names, long-name parts and volume labels. Skips a directory whose first cluster is out
// of range, or a deleted directory whose first cluster the table shows in use. Skips a live file
// unless it sits in a deleted directory or SNAP_LIVE_FILES is set. Other entries are kept unless
// their name is empty.
bool CFATSnapshot::SkipEntry(const uint8_t* e, bool deletedContext) const {
    if (RawIsDotName(e)) return true;
    if (RawIsLongName(e) || (RawAttributes(e) & DIRATTR_VOLUME)) return true;
    if (RawIsDirectory(e)) {
        uint32_t c = fat->FirstCluster(e);
        if (!IsValid(c)) return true;
        if (RawIsDeleted(e) && InUse(c)) return true;
    } else if (!RawIsDeleted(e) && !deletedContext && !(options & SNAP_LIVE_FILES)) {
        return true;
    }
    // A name of one character followed by zero bytes is no name at all.
    return e[DIRENT_NAME + 1] == 0 && e[DIRENT_NAME + 2] == 0;
}

// Makes the directory's snapshot entry before its parent is decoded and adds it to made. The raw
// entry's size field is overwritten with index + 1, which DecodeDirectory reads back; example:
// made index 3 stores 4. A stored 0 therefore never names a made directory.
int32_t CFATSnapshot::TieNewDirectory(uint8_t* raw, uint32_t* index) {
    SNAPSHOT_ENTRY* entry = NewSnapshotEntry();
    if (!entry) return SetStatus(STATUS_NO_MEMORY);
    entry->isDirectory = 1;
    MADE_DIR m{entry, nullptr, 0, 0, 0};
    int32_t i = made.Add(m);
    if (i < 0) {
        FreeSnapshotEntry(entry);
        return SetStatus(STATUS_NO_MEMORY);
    }
    StoreLe32(raw + DIRENT_SIZE, uint32_t(i) + 1);
    *index = uint32_t(i);
    return 1;
}

// Makes every subdirectory's entry and queues its clusters before the parent is decoded. A live
// subdirectory has its chain followed in the table by QueueChain. A deleted one, or any one inside
// a deleted parent, queues only its first cluster, and only when the table shows that cluster
// free.
int32_t CFATSnapshot::PrepareSubdirectories(uint8_t* data, size_t bytes, bool deletedContext) {
    for (size_t p = 0; p + kDirEntrySize <= bytes; p += kDirEntrySize) {
        uint8_t* e = data + p;
        if (e[0] == DIRENT_END) break;
        if (!RawIsDirectory(e) || SkipEntry(e, false)) continue;
        uint32_t index = 0;
        if (!TieNewDirectory(e, &index)) return 0;
        uint32_t c = fat->FirstCluster(e);
        if (RawIsDeleted(e) || deletedContext) {
            if (!InUse(c) && !QueueDeletedDirectory(c, index)) return 0;
        } else if (c != 0) {
            if (!QueueChain(index, c)) return 0;
        }
    }
    return 1;
}

// Works in two passes. The first finds the end marker, counts the entries to keep and credits live
// clusters to progress. The second builds one CHILD_LINK per kept entry. On success a non-root
// directory with nothing built gets a null array and a count of 0.
int32_t CFATSnapshot::DecodeDirectory(const uint8_t* data, size_t bytes, bool deletedContext, bool isRoot,
                                      CHILD_LINK** children, int32_t* childCount) {
    *children = nullptr;
    *childCount = 0;
    // Null data, as for a directory with no clusters, decodes as having no entries.
    if (!data) bytes = 0;

    size_t end = 0;  // bytes of entries before the end marker
    int32_t kept = 0;
    for (; end + kDirEntrySize <= bytes; end += kDirEntrySize) {
        const uint8_t* e = data + end;
        if (e[0] == DIRENT_END) break;
        if (!SkipEntry(e, deletedContext)) ++kept;
        if (!deletedContext && !RawIsLongName(e) && !RawIsDeleted(e) && !RawIsDotName(e)) {
            // Credit the entry's clusters to progress; the credit never passes the used count,
            // so a looping chain in a damaged table costs nothing more.
            uint32_t c = fat->FirstCluster(e);
            while (liveCredit < usedCount && IsValid(c) && !fat->EndsChain(c)) {
                ++liveCredit;
                ++progressDone;
                c = table[c] & kFatValueMask;
            }
        }
    }

    // The root gets two extra slots and records its slot count in rootCapacity. Example: a root
    // with 5 kept entries gets 7 slots; a non-root with 0 returns here without allocating.
    int32_t slots = kept + (isRoot ? 2 : 0);
    if (isRoot) rootCapacity = slots;
    if (slots == 0) return 1;
    auto* links = static_cast<CHILD_LINK*>(std::calloc(size_t(slots), sizeof(CHILD_LINK)));
    if (!links) return SetStatus(STATUS_NO_MEMORY);

    int32_t built = 0;
    WCHAR longName[kMaxLongNameUnits + 1];
    WCHAR wide[kShortNameUnits];
    for (size_t p = 0; p < end; p += kDirEntrySize) {
        const uint8_t* e = data + p;
        if (SkipEntry(e, deletedContext)) continue;
        uint8_t firstByte = 0;
        // GatherLongName reads the long-name parts before position p and may give back the first
        // byte of a deleted short name.
        size_t longLength = GatherLongName(data, p, longName, &firstByte);
        // An entry whose short name decodes empty is dropped here even though the first pass
        // counted it, so built can end below slots.
        if (ShortNameWide(e, firstByte, codePage, wide) == 0) continue;
        bool isDir = RawIsDirectory(e);
        SNAPSHOT_ENTRY* entry = nullptr;
        uint32_t madeIndex = 0;
        if (isDir) {
            // The directory made ahead for this raw entry; an entry without one is left out.
            uint32_t tie = RawSize(e);
            // The tie must name a made directory that is not yet linked, so one directory entry
            // never gets two owning arrays.
            if (tie == 0 || tie > uint32_t(made.count) || made[int32_t(tie - 1)].linked) continue;
            madeIndex = tie - 1;
            entry = made[int32_t(madeIndex)].entry;
        } else {
            entry = NewSnapshotEntry();
            if (!entry) {
                ReleaseBuilt(made, links, built);
                return SetStatus(STATUS_NO_MEMORY);
            }
        }
        ENTRY_NAME* name = longLength > 0 ? NewEntryName(longName, wide, 0) : NewEntryName(wide, nullptr, 0);
        if (!name) {
            // This entry is not in links yet. A file is freed here; a directory stays unlinked in
            // made for the walk's release.
            if (!isDir) FreeSnapshotEntry(entry);
            ReleaseBuilt(made, links, built);
            return SetStatus(STATUS_NO_MEMORY);
        }
        entry->names = name;
        if (isDir) made[int32_t(madeIndex)].linked = 1;
        links[built].name = name;
        links[built].entry = entry;
        ++built;

        uint8_t attr = RawAttributes(e);
        entry->isDirectory = isDir ? 1 : 0;
        entry->attributes = (isDir ? uint32_t(FILE_ATTR_DIRECTORY) : 0u) |
                            (attr & (DIRATTR_READONLY | DIRATTR_HIDDEN | DIRATTR_SYSTEM | DIRATTR_ARCHIVE));
        if (deletedContext || RawIsDeleted(e)) entry->attributes |= ENTRY_DELETED;
        entry->created = DosToUtc(LoadLe16(e + DIRENT_CREATED_DATE), LoadLe16(e + DIRENT_CREATED_TIME));
        entry->modified = DosToUtc(LoadLe16(e + DIRENT_WRITTEN_DATE), LoadLe16(e + DIRENT_WRITTEN_TIME));
        // The access time is copied from the write time; no separate access field is decoded.
        entry->accessed = entry->modified;
        // Files carry their first cluster and size in children and childCount until their stream
        // is built.
        if (!isDir) SetFileData(entry, fat->FirstCluster(e), RawSize(e));
    }
    // The root keeps its array even when nothing was built, matching rootCapacity. Any other empty
    // directory gets no array.
    if (built == 0 && !isRoot) {
        std::free(links);
        return 1;
    }
    *children = links;
    *childCount = built;
    return 1;
}
