// VolumeAccess: the engine's one way to the disk. Opens a volume device or raw image
// read-only, keeps its boot sector, recognises NTFS, FAT or exFAT, derives the FAT or
// exFAT geometry and reads whole sectors or clusters by number.
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/exfat/boot_region.h"
#include "engine/fat_boot_sector.h"
#include "engine/little_endian.h"
#include "engine/ntfs/ntfs_boot_sector.h"
#include "platform/device_file.h"
#include "platform/win_types.h"

enum FileSystemKind : uint32_t { FS_NONE = 0, FS_FAT = 1, FS_NTFS = 2, FS_EXFAT = 3 };
enum FatType : uint32_t { FAT_12 = 0, FAT_16 = 1, FAT_32 = 2 };

// Largest cluster accepted from a boot sector (NTFS allows up to 2 MiB, exFAT 32 MiB).
inline constexpr uint64_t kMaxClusterBytes = 2u * 1024 * 1024;
inline constexpr uint64_t kMaxExFatClusterBytes = 32u * 1024 * 1024;

// Longest device name a volume root may turn into (prefix included).
inline constexpr size_t kMaxDeviceName = 260;

class VolumeAccess {
public:
    uint8_t bootSector[512] = {};
    uint32_t kind = FS_NONE;
    uint32_t fatType = FAT_12;
    uint32_t bytesPerCluster = 0;
    uint32_t rootDirFirstSector = 0;
    uint32_t rootDirSectors = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t totalSectors = 0;
    uint32_t firstDataSector = 0;
    uint32_t dataSectors = 0;
    uint32_t clusterCount = 0;
    uint8_t ntfsVersion[2] = {0, 0};
    platform::DeviceFile* device = nullptr;  // null whenever the volume is not open
    // exFAT (kind 3): the boot sector's geometry and what the two boot regions' checksums
    // say. firstDataSector, clusterCount and sectorsPerFat above hold the heap offset, the
    // cluster count and the FAT length, so clusters are read as on FAT (2 = first).
    ExFatGeometry exfat;
    ExFatBootRegions exfatBoot;

    VolumeAccess() = default;
    ~VolumeAccess() { CloseVolume(); }
    VolumeAccess(const VolumeAccess&) = delete;
    VolumeAccess& operator=(const VolumeAccess&) = delete;

    // Opens `path` (UTF-16): a path ending in "/" names a mounted volume's root and
    // opens the block device mounted there; any other path is opened as passed.
    // Records status 14, 15 or 24 on failure and leaves the object not opened.
    int32_t OpenVolume(const WCHAR* path);
    void CloseVolume();
    bool IsOpen() const { return device != nullptr; }
    uint32_t GetClusterSize() const { return bytesPerCluster; }

    // Read exactly count whole sectors / clusters; no status is recorded.
    int32_t ReadSectors(void* buffer, uint64_t firstSector, uint32_t count);
    int32_t ReadClusters(void* buffer, uint64_t firstCluster, uint32_t count);

    // Boot-sector fields, read in place (little-endian). exFAT keeps its sizes as shifts.
    uint16_t BytesPerSector() const {
        return kind == FS_EXFAT ? uint16_t(exfat.BytesPerSector()) : LoadLe16(Fat().sector_size);
    }
    // Sectors per cluster. On NTFS a byte above 0x80 stores a power of two (clusters of
    // 128 KiB and more): 2^(256 - value) sectors; a power beyond 2^16 gives 0 (unusable).
    uint32_t SectorsPerCluster() const;
    uint16_t ReservedSectors() const { return LoadLe16(Fat().reserved); }
    uint8_t NumberOfFats() const { return Fat().fats[0]; }
    uint16_t RootEntries() const { return LoadLe16(Fat().dir_entries); }
    uint16_t TotalSectors16() const { return LoadLe16(Fat().sectors); }
    uint16_t SectorsPerFat16() const { return LoadLe16(Fat().fat_length); }
    uint32_t TotalSectors32() const { return LoadLe32(Fat().total_sect); }
    uint32_t SectorsPerFat32() const { return LoadLe32(Fat().fat32_length); }
    uint32_t RootCluster() const { return LoadLe32(Fat().root_cluster); }
    // The boot sector as FAT lays it out (engine/fat_boot_sector.h); NTFS lays out the
    // sector size and cluster fields alike.
    const fat_boot_sector& Fat() const { return *reinterpret_cast<const fat_boot_sector*>(bootSector); }
    // The boot sector's fields as NTFS lays it out (engine/ntfs/ntfs_boot_sector.h).
    NtfsBootFields Ntfs() const { return DecodeNtfsBootSector(bootSector); }
    // The OEM name says NTFS ("NTFS" and four blanks).
    bool HasNtfsName() const { return ::HasNtfsName(bootSector); }

    // Bytes of the device or image actually present from the volume's start (0 when
    // unknown). A copy of a failing disk is often shorter than its file system says.
    uint64_t PresentBytes() const { return presentBytes_; }
    // Whether `count` clusters from `first` lie wholly within the present bytes (true when
    // the size is unknown).
    bool ClustersPresent(uint64_t first, uint64_t count) const;

private:
    uint64_t presentBytes_ = 0;
    int32_t OpenExFat();
    void DeriveFatGeometry();
};
