// The machine's volumes as the application receives them: one flat VolumeDetails per
// listed volume, from the entry points EnumerateVolumes and FreeVolumeList.
#pragma once
#include <cstdint>
#include <string>
#include "platform/volume_discovery.h"
#include "platform/win_types.h"

inline constexpr int kMountPathChars = 260;
inline constexpr int kVolumeNameChars = 100;
inline constexpr int kFileSystemNameChars = 50;
inline constexpr int kVolumeLabelChars = 100;
inline constexpr uint64_t kUnknownSize = ~uint64_t(0);

// One listed volume. Strings are UTF-16 and zero-terminated; every record starts zero-filled.
struct VolumeDetails {
    WCHAR mountPath[kMountPathChars];            // first mount point with its trailing "/", or empty
    WCHAR volumeName[kVolumeNameChars];          // the device node ("/dev/sdb1")
    WCHAR fileSystemName[kFileSystemNameChars];  // "NTFS", "FAT32", ... or empty when unknown
    WCHAR volumeLabel[kVolumeLabelChars];        // empty when none or unknown
    uint32_t driveType;                          // 2 removable, 3 fixed
    uint64_t totalBytes;                         // all bits set when unknown
    uint64_t freeBytes;                          // all bits set when unknown
};

// Where the listing looks (sysfs, mountinfo, device nodes); tests point it at fixtures.
using ListingSources = platform::ListingSources;

// Listing of the machine's volumes; the caller releases the array with FreeVolumeList.
// The count is set to the number of records, the status to 0 or the listing's code.
VolumeDetails* EnumerateVolumes(uint16_t* count, uint32_t* status);
// The same from the given sources.
VolumeDetails* EnumerateVolumesFrom(const ListingSources& sources, uint16_t* count, uint32_t* status);
void FreeVolumeList(VolumeDetails* list);
