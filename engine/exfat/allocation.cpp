// The FAT and the allocation bitmap of an exFAT volume. The bitmap is the truth of which
// clusters are in use; the FAT only links the clusters of fragmented files and folders,
// and may keep stale chains of deleted ones.
#include <algorithm>
#include <cstring>

#include "engine/exfat/exfat_layout.h"
#include "engine/exfat/exfat_snapshot.h"
#include "engine/volume.h"
#include "platform/read_damage.h"

namespace {
constexpr uint32_t kReadSectors = 128;
}  // namespace

int32_t CExFatSnapshot::LoadFat() {
    const uint32_t bps = volume->BytesPerSector();
    const uint64_t entries = uint64_t(volume->clusterCount) + 2;
    // Only clusters the image holds are valid: a cut-short copy, or a boot sector that claims
    // more than the volume has, never makes the tables outgrow the bytes present.
    uint64_t end = entries;
    const uint64_t present = volume->PresentBytes();
    if (present != 0) {
        const uint64_t heapStart = uint64_t(volume->firstDataSector) * bps;
        const uint64_t clusters = present > heapStart ? (present - heapStart) / volume->GetClusterSize() : 0;
        end = std::min(end, clusters + 2);
    }
    validEnd = uint32_t(end);
    // The FAT entries of the valid clusters, read from the first FAT.
    const uint64_t fatBytes = validEnd * uint64_t(4);
    const uint64_t fatSectors = (fatBytes + bps - 1) / bps;
    const uint64_t fatStart = volume->exfat.fatOffset;
    if (present != 0 && (fatStart + fatSectors) * bps > present) return SetStatus(STATUS_FAT_READ);
    fat.assign(validEnd, 0);
    std::vector<uint8_t> buffer(size_t(kReadSectors) * bps);
    uint64_t done = 0;
    while (done < fatSectors) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kReadSectors, fatSectors - done));
        if (!volume->ReadSectors(buffer.data(), fatStart + done, n)) {
            if (progress->IsCancelled()) return 0;
            return SetStatusWithSystemError(STATUS_FAT_READ);
        }
        const uint64_t firstEntry = done * bps / 4;
        const uint64_t count = std::min<uint64_t>(uint64_t(n) * bps / 4, validEnd - firstEntry);
        for (uint64_t i = 0; i < count; ++i) fat[size_t(firstEntry + i)] = LoadLe32(&buffer[size_t(i) * 4]);
        done += n;
        if (progress->IsCancelled()) return 0;
    }
    marks.assign(validEnd, 0);
    return 1;
}

bool CExFatSnapshot::InUse(uint32_t c) const {
    if (bitmapMissing) return false;
    const uint64_t bit = uint64_t(c) - 2;
    return bit / 8 < bitmap.size() && (bitmap[size_t(bit / 8)] >> (bit % 8)) & 1;
}

bool CExFatSnapshot::Unknown(uint32_t c) const {
    const uint64_t bit = uint64_t(c) - 2;
    return bit / 8 < bitmapUnknown.size() && (bitmapUnknown[size_t(bit / 8)] >> (bit % 8)) & 1;
}

void CExFatSnapshot::FollowChain(uint32_t first, uint64_t limit, std::vector<RUN>& runs) const {
    runs.clear();
    // A chain without a loop visits each cluster at most once, so `limit` also ends loops.
    limit = std::min<uint64_t>(limit, validEnd);
    uint32_t c = first;
    for (uint64_t taken = 0; taken < limit && IsValid(c); ++taken) {
        if (!runs.empty() && runs.back().first + runs.back().length == c)
            ++runs.back().length;
        else
            runs.push_back(RUN{c, 1});
        const uint32_t next = fat[c];
        if (next == kExFatEndOfChain || next == kExFatBadCluster) break;
        c = next;
    }
}

bool CExFatSnapshot::IntactChain(uint32_t first, uint64_t clusters, std::vector<RUN>& runs) const {
    runs.clear();
    if (clusters == 0 || clusters >= validEnd) return false;
    uint32_t c = first;
    for (uint64_t taken = 1;; ++taken) {
        if (!IsValid(c)) break;
        if (!runs.empty() && runs.back().first + runs.back().length == c)
            ++runs.back().length;
        else
            runs.push_back(RUN{c, 1});
        const uint32_t next = fat[c];
        if (taken == clusters) {
            if (next == kExFatEndOfChain) return true;
            break;
        }
        c = next;
    }
    runs.clear();
    return false;
}

int32_t CExFatSnapshot::LoadBitmap(const uint8_t* rootData, size_t bytes) {
    // The root's bitmap entry; a volume with two FATs has one per FAT, the active FAT's counts.
    const uint32_t activeFat = volume->exfat.volumeFlags & 1;
    const uint8_t* chosen = nullptr;
    for (size_t at = 0; at + kExFatEntryBytes <= bytes; at += kExFatEntryBytes) {
        const uint8_t type = rootData[at];
        if (type == EXFAT_ENTRY_END) break;
        if (type != EXFAT_ENTRY_BITMAP) continue;
        const auto& e = ExFatView<exfat_bitmap_entry>(rootData + at);
        if (!chosen || (e.bitmap_flags[0] & 1) == activeFat) chosen = rootData + at;
        if ((e.bitmap_flags[0] & 1) == activeFat) break;
    }
    if (!chosen) return SetStatus(STATUS_NO_BITMAP);
    const auto& e = ExFatView<exfat_bitmap_entry>(chosen);
    const uint32_t first = LoadLe32(e.first_cluster);
    const uint64_t length = LoadLe64(e.data_length);
    const uint32_t clusterBytes = volume->GetClusterSize();
    const uint64_t needed = (uint64_t(volume->clusterCount) + 7) / 8;
    if (length < needed) return SetStatus(STATUS_NO_BITMAP);
    const uint64_t clusters = (needed + clusterBytes - 1) / clusterBytes;
    std::vector<RUN> runs;
    if (!IntactChain(first, clusters, runs)) {
        // The bitmap is written contiguously by every formatter; a damaged chain does not hide it.
        if (!IsValid(first) || !IsValid(uint64_t(first) + clusters - 1))
            return SetStatus(STATUS_BITMAP_NO_DATA);
        runs.assign(1, RUN{first, uint32_t(clusters)});
    }
    std::vector<uint8_t> data(size_t(clusters) * clusterBytes);
    size_t at = 0;
    platform::ReadDamageWatch damage;
    for (const RUN& r : runs) {
        if (!volume->ReadClusters(&data[at], r.first, r.length))
            return SetStatusWithSystemError(STATUS_BITMAP_READ);
        at += size_t(r.length) * clusterBytes;
    }
    // Bytes the disk could not give came back as zeros, which read as free clusters: their
    // clusters are unknown too, so that no file on them is rated and they are no free space.
    // Folders and data are still looked for there.
    if (damage.Damaged()) bitmapUnknown.assign(size_t(needed), 0);
    for (const platform::DamagedPiece& piece : damage.Pieces()) {
        const bool inside = piece.at >= data.data() && piece.at < data.data() + data.size();
        const size_t from = inside ? size_t(piece.at - data.data()) : 0;
        const size_t to = inside ? std::min<size_t>(from + piece.length, size_t(needed)) : size_t(needed);
        for (size_t i = from; i < to; ++i) bitmapUnknown[i] = 0xFF;
    }
    data.resize(size_t(needed));
    bitmap.swap(data);
    return 1;
}

void CExFatSnapshot::CountClusters() {
    freeCount = usedCount = 0;
    for (uint32_t c = 2; c < validEnd; ++c) (InUse(c) ? usedCount : freeCount) += 1;
}

int32_t CExFatSnapshot::ComputeFreeExtents() {
    ExtentList* list = ProcessExtentList();
    FreeExtentList(list);
    // A free cluster no deleted file rated Good or Poor may hold (claim count 0 or 2 after
    // the re-claim pass), as on FAT.
    auto selected = [&](uint32_t c) {
        const uint32_t claims = (marks[c] & MARK_CLAIMS) >> 1;
        return !InUse(c) && claims != 1 && !Unknown(c);
    };
    uint32_t count = 0;
    for (uint32_t c = 2; c < validEnd; ++c)
        if (selected(c) && (c == 2 || !selected(c - 1))) ++count;
    if (count == 0) return 1;
    auto* starts = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * count));
    auto* lengths = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * count));
    if (!starts || !lengths) {
        std::free(starts);
        std::free(lengths);
        return SetStatus(STATUS_NO_MEMORY);
    }
    uint32_t n = 0;
    for (uint32_t c = 2; c < validEnd; ++c) {
        if (!selected(c)) continue;
        if (c == 2 || !selected(c - 1)) {
            starts[n] = c;
            lengths[n++] = 0;
        }
        ++lengths[n - 1];
    }
    list->count = count;
    list->starts = starts;
    list->lengths = lengths;
    return 1;
}
