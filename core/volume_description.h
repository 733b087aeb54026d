// What an opened volume is: its file system and geometry, for a front end's "info" view.
// The engine recognises the volume (OpenVolume) and gives its cluster size through the
// table; the remaining facts are read from the boot sector the engine accepted.
#pragma once
#include <cstdint>
#include <string>
#include "engine/interface.h"

namespace app {

struct VolumeDescription {
    std::string fileSystem;  // "NTFS", "FAT12", "FAT16", "FAT32" or "exFAT"
    uint32_t bytesPerSector = 0;
    uint32_t bytesPerCluster = 0;
    uint64_t volumeBytes = 0;  // as the boot sector gives it
    uint64_t clusters = 0;     // FAT, exFAT: clusters of the data area; NTFS: volume bytes / cluster size
    // exFAT: what the checksums of the main and the backup boot region say; empty when both
    // match (the volume is read either way).
    std::string bootRegionWarning;
};

// Opens `enginePath` (see volume_location.h) through the table and describes it. False
// when the engine cannot open or recognise it (its last status says why) or the boot
// sector cannot be read again (the system's text in `error`).
bool DescribeVolume(const UndeleteApi* api, const std::string& enginePath, VolumeDescription& out,
                    std::string& error);

// The file system the engine recognises at `enginePath`, or empty.
std::string FileSystemAt(const UndeleteApi* api, const std::string& enginePath);

}  // namespace app
