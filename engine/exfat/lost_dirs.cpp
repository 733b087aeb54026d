// Lost folders: deleted folders whose parent's entry is gone cannot be reached from the root.
// The search reads every free cluster no folder took, keeps those holding an entry set that
// passes its checksum, and hangs each run of such clusters that no other found folder points
// to under the root as a made-up folder (whose name the front ends leave out of paths), its
// contents deleted, as on FAT.
#include <algorithm>
#include <vector>

#include "engine/exfat/exfat_snapshot.h"
#include "engine/volume.h"
#include "platform/wide_string.h"

namespace {
constexpr uint32_t kScanBytes = 256 * 1024;
constexpr uint64_t kFreeClusterWeight = 15;  // progress: a free cluster read weighs 15 used ones

// Whether a cluster holds at least one whole entry set that passes its checksum.
bool HoldsEntrySet(const uint8_t* data, size_t bytes) {
    ExFatEntrySet set;
    for (size_t at = 0; at + kExFatEntryBytes <= bytes; at += kExFatEntryBytes) {
        const uint8_t type = data[at];
        if (type != EXFAT_ENTRY_FILE && type != EXFAT_ENTRY_FILE_DELETED) continue;
        if (DecodeExFatEntrySet(data + at, bytes - at, &set) == ExFatSetResult::Ok) return true;
    }
    return false;
}
}  // namespace

int32_t CExFatSnapshot::ScanFreeClusters() {
    const uint32_t clusterBytes = volume->GetClusterSize();
    const uint32_t runLimit = std::max<uint32_t>(1, kScanBytes / clusterBytes);
    std::vector<uint8_t> buffer(size_t(runLimit) * clusterBytes);
    std::vector<uint32_t> found;  // rising cluster numbers
    auto candidate = [&](uint32_t c) { return !InUse(c) && !(marks[c] & MARK_DIRECTORY); };
    for (uint32_t c = 2; c < validEnd;) {
        while (c < validEnd && !candidate(c)) ++c;
        if (c >= validEnd) break;
        uint32_t n = 1;
        while (c + n < validEnd && n < runLimit && candidate(c + n)) ++n;
        if (!volume->ReadClusters(buffer.data(), c, n)) return SetStatusWithSystemError(STATUS_CLUSTER_READ);
        const size_t before = found.size();
        for (uint32_t i = 0; i < n; ++i)
            if (HoldsEntrySet(&buffer[size_t(i) * clusterBytes], clusterBytes)) found.push_back(c + i);
        if (found.size() > before)
            progress->ReportFormatted(found.size() == 1 ? MSG_DIR_CLUSTERS_ONE : MSG_DIR_CLUSTERS_MANY,
                                      uint32_t(found.size()));
        progressDone += kFreeClusterWeight * n;
        ReportProgress();
        if (progress->IsCancelled()) return 0;
        c += n;
    }
    if (found.empty()) return 1;

    // Found clusters that follow each other are one folder (exFAT hands out clusters in
    // rising order). A folder that a set in another found folder points to is that set's
    // subfolder and is read through it; the others are the tops of lost trees.
    struct Chain {
        uint32_t first;
        uint32_t length;
        bool referenced;
    };
    std::vector<Chain> chains;
    for (uint32_t c : found) {
        if (!chains.empty() && chains.back().first + chains.back().length == c)
            ++chains.back().length;
        else
            chains.push_back(Chain{c, 1, false});
    }
    auto chainAt = [&](uint32_t cluster) -> Chain* {
        auto it = std::lower_bound(chains.begin(), chains.end(), cluster,
                                   [](const Chain& ch, uint32_t c) { return ch.first < c; });
        return it != chains.end() && it->first == cluster ? &*it : nullptr;
    };
    std::vector<uint8_t> data;
    ExFatEntrySet set;
    for (const Chain& ch : chains) {
        data.resize(size_t(ch.length) * clusterBytes);
        if (!volume->ReadClusters(data.data(), ch.first, ch.length)) continue;
        for (size_t at = 0; at + kExFatEntryBytes <= data.size(); at += kExFatEntryBytes) {
            if (DecodeExFatEntrySet(&data[at], data.size() - at, &set) != ExFatSetResult::Ok) continue;
            if (!set.IsDirectory() || set.firstCluster == ch.first) continue;
            if (Chain* sub = chainAt(set.firstCluster)) sub->referenced = true;
        }
        if (progress->IsCancelled()) return 0;
    }

    // Tops first; then whatever a reference promised but no folder read (its entry was damaged).
    for (int pass = 0; pass < 2; ++pass) {
        for (const Chain& ch : chains) {
            if ((pass == 0 && ch.referenced) || (marks[ch.first] & MARK_DIRECTORY)) continue;
            WCHAR name[100];
            const long long arg = ch.first;
            platform::FormatWide(name, 100, LoadEngineString(MSG_LOST_FOLDER), &arg, 1);
            SNAPSHOT_ENTRY* folder = AddFolder(root, name, 1);
            if (!folder) return 0;
            pending.clear();
            pending.push_back(
                PENDING_DIR{folder, ch.first, true, uint64_t(ch.length) * clusterBytes, true, false});
            for (size_t next = 0; next < pending.size(); ++next) {
                const PENDING_DIR dir = pending[next];
                if (!ReadDirectory(dir, data) || !DecodeDirectory(dir, data.data(), data.size())) return 0;
            }
            pending.clear();
            if (progress->IsCancelled()) return 0;
        }
    }
    return 1;
}
