#include "engine/volume.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "engine/exfat/exfat_layout.h"
#include "engine/status.h"
#include "platform/last_error.h"
#include "platform/wide_string.h"

int32_t VolumeAccess::OpenVolume(const WCHAR* path) {
    CloseVolume();
    kind = FS_NONE;
    std::string name = platform::Utf8FromWide(path);
    if (name.empty()) {
        platform::SetLastError(ERROR_PATH_NOT_FOUND_CODE);
        return SetStatusWithSystemError(STATUS_OPEN_FAILED);
    }
    if (name.back() == '/') {
        // A volume root: the block device mounted there.
        if (name.size() > kMaxDeviceName) {
            platform::SetLastError(ERROR_FILENAME_EXCED_RANGE_CODE);
            return SetStatusWithSystemError(STATUS_OPEN_FAILED);
        }
        name = platform::DeviceForMountPoint(name);
        if (name.empty()) return SetStatusWithSystemError(STATUS_OPEN_FAILED);
        if (name.size() > kMaxDeviceName) {
            platform::SetLastError(ERROR_FILENAME_EXCED_RANGE_CODE);
            return SetStatusWithSystemError(STATUS_OPEN_FAILED);
        }
    }
    device = platform::DeviceFile::Open(name);
    if (!device) return SetStatusWithSystemError(STATUS_OPEN_FAILED);

    // Bytes per sector is preset to 512 so that sector 0 can be read.
    StoreLe16(bootSector + offsetof(fat_boot_sector, sector_size), 512);
    if (!ReadSectors(bootSector, 0, 1)) {
        SetStatusWithSystemError(STATUS_BOOT_READ);
        CloseVolume();
        return 0;
    }
    presentBytes_ = device->Size();
    // A cluster size no volume uses (a damaged boot sector) is 0: nothing is read by cluster.
    const uint64_t clusterBytes = uint64_t(SectorsPerCluster()) * BytesPerSector();
    bytesPerCluster = clusterBytes <= kMaxClusterBytes ? uint32_t(clusterBytes) : 0;

    if (HasNtfsName()) {
        kind = FS_NTFS;
        return 1;
    }
    if (HasExFatName(bootSector)) return OpenExFat();
    if (!PassesFatBootChecks(bootSector)) {
        CloseVolume();
        return SetStatus(STATUS_UNKNOWN_FS);
    }
    DeriveFatGeometry();
    kind = FS_FAT;
    return 1;
}

uint32_t VolumeAccess::SectorsPerCluster() const {
    if (kind == FS_EXFAT) return exfat.SectorsPerCluster();
    const uint8_t value = Fat().sec_per_clus[0];
    return HasNtfsName() ? NtfsSectorsPerCluster(value) : value;
}

int32_t VolumeAccess::OpenExFat() {
    if (!DecodeExFatBootSector(bootSector, &exfat)) {
        CloseVolume();
        return SetStatus(STATUS_UNKNOWN_FS);
    }
    kind = FS_EXFAT;
    const uint64_t clusterBytes = exfat.BytesPerCluster();
    bytesPerCluster = clusterBytes <= kMaxExFatClusterBytes ? uint32_t(clusterBytes) : 0;
    sectorsPerFat = exfat.fatLength;
    totalSectors = exfat.volumeLength > UINT32_MAX ? UINT32_MAX : uint32_t(exfat.volumeLength);
    firstDataSector = exfat.clusterHeapOffset;
    clusterCount = exfat.clusterCount;
    dataSectors =
        uint32_t(std::min<uint64_t>(uint64_t(clusterCount) << exfat.sectorsPerClusterShift, UINT32_MAX));
    rootDirFirstSector = 0;
    rootDirSectors = 0;
    // Both boot regions are checked; a checksum that disagrees is told, not refused: the
    // boot sector's fields were sane, and a damaged volume is what people recover from.
    const uint32_t sectorBytes = exfat.BytesPerSector();
    const size_t regionBytes = size_t(sectorBytes) * kExFatBootRegionSectors;
    exfatBoot = ExFatBootRegions{};
    if (uint8_t* regions = static_cast<uint8_t*>(std::malloc(2 * regionBytes))) {
        if (ReadSectors(regions, 0, 2 * kExFatBootRegionSectors))
            exfatBoot = CheckExFatBootRegions(regions, 2 * regionBytes, sectorBytes);
        else if (ReadSectors(regions, 0, kExFatBootRegionSectors))
            exfatBoot = CheckExFatBootRegions(regions, regionBytes, sectorBytes);
        std::free(regions);
    }
    return 1;
}

bool VolumeAccess::ClustersPresent(uint64_t first, uint64_t count) const {
    if (presentBytes_ == 0) return true;
    const uint64_t clusterBytes = bytesPerCluster;
    if (clusterBytes == 0) return false;
    const uint64_t presentClusters = presentBytes_ / clusterBytes;
    return first <= presentClusters && count <= presentClusters - first;
}

void VolumeAccess::DeriveFatGeometry() {
    const FatBootGeometry g = DecodeFatBootSector(bootSector);
    rootDirSectors = g.rootDirSectors;
    sectorsPerFat = g.sectorsPerFat;
    totalSectors = g.totalSectors;
    firstDataSector = g.firstDataSector;
    dataSectors = g.dataSectors;
    clusterCount = g.clusterCount;
    fatType = g.fatType == 0 ? FAT_12 : (g.fatType == 1 ? FAT_16 : FAT_32);
    rootDirFirstSector = g.rootDirFirstSector;
}

void VolumeAccess::CloseVolume() {
    delete device;
    device = nullptr;
    presentBytes_ = 0;
}

int32_t VolumeAccess::ReadSectors(void* buffer, uint64_t firstSector, uint32_t count) {
    if (!device) {
        platform::SetLastError(ERROR_INVALID_HANDLE_CODE);
        return 0;
    }
    uint64_t bps = BytesPerSector();
    uint64_t offset = firstSector * bps;
    if (bps && offset / bps != firstSector) {
        platform::SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return 0;
    }
    return device->ReadAt(buffer, size_t(count) * bps, offset) ? 1 : 0;
}

int32_t VolumeAccess::ReadClusters(void* buffer, uint64_t firstCluster, uint32_t count) {
    // A volume whose cluster size was refused at open reads no clusters.
    if (bytesPerCluster == 0) {
        platform::SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return 0;
    }
    const uint64_t spc = SectorsPerCluster();
    const uint64_t sectors = uint64_t(count) * spc;
    // Cluster numbers come from the volume: a product that leaves 64 bits (or a count
    // beyond 32 bits of sectors) reads nothing rather than the wrong place.
    // NTFS numbers clusters from the volume's start; FAT and exFAT from 2 at the data area.
    const uint64_t base = kind == FS_NTFS ? firstCluster : firstCluster - 2;
    if (sectors > UINT32_MAX || (spc && base > (UINT64_MAX - firstDataSector) / spc)) {
        platform::SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return 0;
    }
    const uint64_t first = kind == FS_NTFS ? base * spc : base * spc + firstDataSector;
    return ReadSectors(buffer, first, uint32_t(sectors));
}
