// The folders of an exFAT volume, read from the root down: live folders through their
// chains (or their one contiguous run), deleted folders through their clusters for as long
// as those are free. Each folder's entry sets become its children.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/exfat/entry_times.h"
#include "engine/exfat/exfat_snapshot.h"
#include "engine/volume.h"
#include "platform/last_error.h"

namespace {
// Largest folder exFAT allows (256 MiB of entries).
constexpr uint64_t kMaxDirectoryBytes = 256ull * 1024 * 1024;
// Windows attribute bits an entry set carries over.
constexpr uint32_t kKeptAttributes =
    FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_SYSTEM | FILE_ATTR_ARCHIVE;
}  // namespace

void CExFatSnapshot::ReportProgress() {
    if (progressTotal == 0) return;
    const uint64_t done = std::min(progressDone, progressTotal);
    progress->SetProgress(uint32_t((done * 1000 + progressTotal / 2) / progressTotal));
}

int32_t CExFatSnapshot::ReadDirectory(const PENDING_DIR& dir, std::vector<uint8_t>& data) {
    data.clear();
    const uint32_t clusterBytes = volume->GetClusterSize();
    uint64_t clusters =
        dir.isRoot ? kMaxDirectoryBytes / clusterBytes
                   : (std::min(dir.dataLength, kMaxDirectoryBytes) + clusterBytes - 1) / clusterBytes;
    if (clusters == 0) clusters = 1;
    std::vector<RUN> runs;
    if (dir.isRoot) {
        FollowChain(dir.firstCluster, clusters, runs);
    } else if (dir.noFatChain) {
        if (IsValid(dir.firstCluster)) runs.assign(1, RUN{dir.firstCluster, uint32_t(clusters)});
    } else if (!IntactChain(dir.firstCluster, clusters, runs)) {
        if (dir.deleted) {
            if (IsValid(dir.firstCluster)) runs.assign(1, RUN{dir.firstCluster, uint32_t(clusters)});
        } else {
            FollowChain(dir.firstCluster, clusters, runs);
        }
    }
    // Each cluster joins one folder only, so folders that point into each other, or at
    // themselves, end. A deleted folder ends at its first cluster now in use.
    for (const RUN& r : runs) {
        uint32_t n = 0;
        while (n < r.length) {
            const uint64_t c = uint64_t(r.first) + n;
            if (!IsValid(c) || (marks[c] & MARK_DIRECTORY) || (dir.deleted && InUse(uint32_t(c)))) break;
            marks[c] |= MARK_DIRECTORY;
            ++n;
        }
        if (n > 0) {
            const size_t at = data.size();
            data.resize(at + size_t(n) * clusterBytes);
            if (!volume->ReadClusters(&data[at], r.first, n)) {
                data.resize(at);
                // A deleted folder that cannot be read holds nothing we can show; a live one
                // fails the take, as on FAT.
                if (dir.deleted) return 1;
                return SetStatusWithSystemError(STATUS_CLUSTER_READ);
            }
            progressDone += dir.deleted ? 0 : n;
        }
        if (n < r.length) break;
    }
    return 1;
}

SNAPSHOT_ENTRY* CExFatSnapshot::MakeEntry(const ExFatEntrySet& set, bool deletedContext) {
    SNAPSHOT_ENTRY* e = NewSnapshotEntry();
    if (!e) return nullptr;
    e->names = NewEntryName(reinterpret_cast<const WCHAR*>(set.name), nullptr, 0);
    if (!e->names) {
        FreeSnapshotEntry(e);
        return nullptr;
    }
    e->isDirectory = set.IsDirectory() ? 1 : 0;
    e->attributes =
        (set.attributes & kKeptAttributes) | (set.IsDirectory() ? uint32_t(FILE_ATTR_DIRECTORY) : 0u);
    if (set.deleted || deletedContext) e->attributes |= ENTRY_DELETED;
    e->created = ExFatTimeToFileTime(set.createTimestamp, set.create10ms, set.createUtcOffset);
    e->modified = ExFatTimeToFileTime(set.modifiedTimestamp, set.modified10ms, set.modifiedUtcOffset);
    e->accessed = ExFatTimeToFileTime(set.accessedTimestamp, 0, set.accessedUtcOffset);
    return e;
}

int32_t CExFatSnapshot::DecodeDirectory(const PENDING_DIR& dir, const uint8_t* data, size_t bytes) {
    const size_t entries = bytes / kExFatEntryBytes;
    const bool liveFiles = (options & SNAP_LIVE_FILES) != 0;
    // First the sets this folder keeps, then one array of links for them.
    std::vector<CHILD_LINK> links;
    ExFatEntrySet set;
    auto release = [&]() {
        for (CHILD_LINK& l : links) FreeSnapshotEntry(l.entry);
        return SetStatus(STATUS_NO_MEMORY);
    };
    for (size_t i = 0; i < entries;) {
        const uint8_t* at = data + i * kExFatEntryBytes;
        // The end marker ends a live folder; a deleted one may have been reused past it, so
        // its entries are read to the end of its clusters.
        if (at[0] == EXFAT_ENTRY_END && !dir.deleted) break;
        const ExFatSetResult r = DecodeExFatEntrySet(at, bytes - i * kExFatEntryBytes, &set);
        if (r == ExFatSetResult::Cut) break;
        if (r == ExFatSetResult::NotASet) {
            ++i;
            continue;
        }
        i += set.entryCount;
        const bool deleted = set.deleted || dir.deleted;
        if (set.IsDirectory()) {
            // A deleted folder whose first cluster a live file took holds nothing of its own.
            if (!IsValid(set.firstCluster) || (deleted && InUse(set.firstCluster))) continue;
        } else if (!deleted && !liveFiles) {
            continue;
        }
        SNAPSHOT_ENTRY* e = MakeEntry(set, dir.deleted);
        if (!e) return release();
        links.push_back(CHILD_LINK{e->names, e});
        if (set.IsDirectory())
            pending.push_back(
                PENDING_DIR{e, set.firstCluster, set.NoFatChain(), set.dataLength, deleted, false});
        else
            files.push_back(
                FILE_DATA{e, set.firstCluster, set.NoFatChain(), set.dataLength, set.validDataLength});
    }
    // The root keeps room for the folders the take adds to it (lost folders, deleted files).
    const size_t room = links.size() + (dir.isRoot ? 2 : 0);
    if (room == 0) return 1;
    auto* array = static_cast<CHILD_LINK*>(std::calloc(room, sizeof(CHILD_LINK)));
    if (!array) return release();
    if (!links.empty()) std::memcpy(array, links.data(), links.size() * sizeof(CHILD_LINK));
    dir.entry->children = array;
    dir.entry->childCount = int32_t(links.size());
    if (dir.isRoot) rootCapacity = int32_t(room);
    return 1;
}

int32_t CExFatSnapshot::WalkDirectories() {
    root = NewSnapshotEntry();
    if (!root) return SetStatus(STATUS_NO_MEMORY);
    root->isDirectory = 1;
    root->attributes = FILE_ATTR_DIRECTORY;
    pending.push_back(PENDING_DIR{root, volume->exfat.rootCluster, false, 0, false, true});
    std::vector<uint8_t> data;
    // Folders are read in the order they are found; the list grows as they are decoded.
    for (size_t next = 0; next < pending.size(); ++next) {
        const PENDING_DIR dir = pending[next];
        if (!ReadDirectory(dir, data)) return 0;
        // A root that lies outside the volume (or past the end of a cut-short image) leaves
        // nothing to read.
        if (dir.isRoot && data.empty()) {
            platform::SetLastError(ERROR_HANDLE_EOF_CODE);
            return SetStatusWithSystemError(STATUS_CLUSTER_READ);
        }
        if (dir.isRoot && !bitmapMissing && bitmap.empty()) {
            // The root holds the allocation bitmap's entry; without it nothing can be rated.
            if (!LoadBitmap(data.data(), data.size())) {
                uint32_t code = 0;
                GetLastStatus(&code, nullptr);
                bitmapMissing = true;
                bitmapStatus = code;
            }
            CountClusters();
            progressTotal = usedCount + ((options & SNAP_DEEP_SCAN) ? 15ull * freeCount : 0);
        }
        if (!DecodeDirectory(dir, data.data(), data.size())) return 0;
        ReportProgress();
        if (progress->IsCancelled()) return 0;
    }
    pending.clear();
    return 1;
}
