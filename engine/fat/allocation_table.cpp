// The allocation table in memory: loading the first FAT copy, the bounds of valid cluster
// numbers, counting free and used clusters, and the list of free extents.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fat/fat_snapshot.h"
#include "engine/volume.h"
#include "platform/read_damage.h"

FatGeometry CFATSnapshot::Geometry() const { return FatGeometry{fat, volume->GetClusterSize(), validEnd}; }

uint64_t CFATSnapshot::SectorsPresent() const {
    uint64_t bytes = volume->PresentBytes();
    uint32_t bps = volume->BytesPerSector();
    if (bytes == 0 || bps == 0) return UINT64_MAX;  // size unknown: trust the boot sector
    return bytes / bps;
}

void CFATSnapshot::SetBounds() {
    uint64_t end = uint64_t(volume->clusterCount) + 2;
    volumeEnd = uint32_t(std::min<uint64_t>(end, tableCount));
    // A cut-short image holds only the clusters before its end; the others count as beyond
    // the volume, so nothing is read from them and data there is rated as gone.
    uint64_t sectors = SectorsPresent();
    uint32_t spc = volume->SectorsPerCluster();
    if (sectors != UINT64_MAX && spc != 0) {
        uint64_t present = sectors > volume->firstDataSector ? (sectors - volume->firstDataSector) / spc : 0;
        end = std::min(end, present + 2);
    }
    validEnd = uint32_t(std::min<uint64_t>(end, tableCount));
    scanEnd = uint32_t(std::min<uint64_t>({volume->clusterCount, tableCount, validEnd}));
}

// Replaces the sectors of `buffer` (n sectors of the first table from `sector`) that
// `damage` saw lost with the second table's, where it has them; false when some sector
// could be taken from neither.
bool CFATSnapshot::MendFromSecondCopy(uint8_t* buffer, uint64_t sector, uint32_t n,
                                      const platform::ReadDamageWatch& damage) {
    const size_t bps = volume->BytesPerSector();
    const size_t bytes = size_t(n) * bps;
    std::vector<uint8_t> copy(bytes);
    platform::ReadDamageWatch second;
    if (volume->NumberOfFats() < 2 || !volume->ReadSectors(copy.data(), sector + volume->sectorsPerFat, n))
        return false;
    auto lostIn = [&](const platform::ReadDamageWatch& watch, const uint8_t* base, size_t at) {
        for (const platform::DamagedPiece& p : watch.Pieces())
            if (p.at >= base && p.at < base + bytes && size_t(p.at - base) < at + bps &&
                at < size_t(p.at - base) + p.length)
                return true;
        return false;
    };
    bool whole = true;
    for (size_t at = 0; at < bytes; at += bps) {
        if (!lostIn(damage, buffer, at)) continue;
        if (lostIn(second, copy.data(), at))
            whole = false;
        else
            std::memcpy(buffer + at, copy.data() + at, bps);
    }
    return whole;
}

int32_t CFATSnapshot::LoadAllocationTable() {
    uint32_t bps = volume->BytesPerSector();
    uint64_t fatBytes = uint64_t(volume->sectorsPerFat) * bps;
    // A FAT larger than the volume cannot be read; say so before allocating for it.
    if (bps == 0 || fatBytes > uint64_t(volume->totalSectors) * bps) return SetStatus(STATUS_FAT_READ);
    // Read only the sectors of the FAT that describe clusters of the volume, and only when
    // the image holds them all (a cut-short copy of a disk may end inside its table; the
    // folders after it are missing then too): the table in memory never outgrows the FAT
    // bytes present, whatever the boot sector claims.
    uint64_t sectors = volume->sectorsPerFat;
    const uint64_t reserved = volume->ReservedSectors();
    uint64_t count = std::min(fat->EntriesIn(sectors * bps), uint64_t(volume->clusterCount) + 2) + 1;
    sectors = std::min(sectors, (fat->BytesFor(count - 1) + bps - 1) / bps + 1);
    const uint64_t present = SectorsPresent();
    if (sectors == 0 || count > 0x10000002u || (present != UINT64_MAX && reserved + sectors > present))
        return SetStatus(STATUS_FAT_READ);
    tableCount = uint32_t(count);
    table = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * count));
    if (!table) return SetStatus(STATUS_NO_MEMORY);
    table[count - 1] = 0;

    uint32_t bufferSectors = fat->readSectors;
    // Two spare bytes so a FAT12 piece whose length is not a multiple of 3 can finish its group.
    auto* buffer = static_cast<uint8_t*>(std::calloc(size_t(bufferSectors) * bps + 2, 1));
    if (!buffer) {
        std::free(table);
        table = nullptr;
        return SetStatus(STATUS_NO_MEMORY);
    }

    uint32_t filled = 0;
    uint32_t limit = tableCount - 1;
    uint64_t sector = reserved;
    uint32_t left = uint32_t(sectors);
    bool ok = true, anyRead = false;
    tableIncomplete = false;
    while (left > 0) {
        uint32_t n = std::min(left, bufferSectors);
        // A piece the first copy cannot give is taken from the second; when neither can, its
        // entries read as free and the deleted files are left unrated (see Take). A failing
        // disk gives up single sectors (read as zeros): each of those is taken from the
        // second copy where that copy can give it.
        platform::ReadDamageWatch damage;
        bool read = volume->ReadSectors(buffer, sector, n);
        if (read && damage.Damaged()) tableIncomplete |= !MendFromSecondCopy(buffer, sector, n, damage);
        if (!read)
            read =
                volume->NumberOfFats() >= 2 && volume->ReadSectors(buffer, sector + volume->sectorsPerFat, n);
        if (progress->IsCancelled()) {
            ok = false;
            break;
        }
        if (read) {
            anyRead = true;
        } else {
            std::memset(buffer, 0, size_t(n) * bps);
            tableIncomplete = true;
        }
        size_t bytes = size_t(n) * bps;
        filled += uint32_t(fat->decode(buffer, bytes, table + filled, limit - filled));
        sector += n;
        left -= n;
    }
    std::free(buffer);
    while (filled < limit) table[filled++] = 0;
    if (ok && !anyRead) ok = false;
    if (!ok) {
        std::free(table);
        table = nullptr;
        if (progress->IsCancelled()) return 0;
        return SetStatus(STATUS_FAT_READ);
    }
    SetBounds();
    return 1;
}

void CFATSnapshot::CountClusters() {
    freeCount = usedCount = 0;
    for (uint32_t c = 2; c < scanEnd; ++c) {
        if (table[c] == 0)
            ++freeCount;
        else
            ++usedCount;
    }
}

int32_t CFATSnapshot::ComputeFreeExtents() {
    ExtentList* list = ProcessExtentList();
    FreeExtentList(list);
    auto selected = [&](uint32_t c) {
        uint32_t claims = (table[c] >> 28) & 3;
        return (table[c] & kFatValueMask) == 0 && (claims == 0 || claims == 2);
    };
    uint32_t extents = 0;
    for (uint32_t c = 2; c < scanEnd; ++c)
        if (selected(c) && (c == 2 || !selected(c - 1))) ++extents;
    if (extents == 0) return 1;
    list->starts = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * extents));
    list->lengths = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * extents));
    if (!list->starts || !list->lengths) {
        FreeExtentList(list);
        return SetStatus(STATUS_NO_MEMORY);
    }
    uint32_t i = 0;
    for (uint32_t c = 2; c < scanEnd;) {
        if (!selected(c)) {
            ++c;
            continue;
        }
        uint32_t start = c;
        while (c < scanEnd && selected(c)) ++c;
        list->starts[i] = start;
        list->lengths[i] = c - start;
        ++i;
    }
    list->count = extents;
    return 1;
}
