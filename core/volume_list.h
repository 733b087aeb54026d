// The machine's volumes as a front end shows them: the engine's listing (EnumerateVolumes)
// copied into plain UTF-8 records, the engine's array released at once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "engine/interface.h"

namespace app {

struct ListedVolume {
    std::string device;                  // the device node ("/dev/sdb1")
    std::string mountPoint;              // first mount point with its trailing "/"; empty when not mounted
    std::string fileSystem;              // "NTFS", "FAT32", ...; empty when unknown
    std::string label;                   // empty when none or unknown
    uint32_t driveType = 0;              // 2 removable, 3 fixed
    std::optional<uint64_t> totalBytes;  // empty when unknown
    std::optional<uint64_t> freeBytes;   // empty when unknown
};

// "removable", "fixed" or "other".
const char* DriveTypeWord(uint32_t driveType);

// The listing; false with the system's text in `error` when the engine could not build it.
bool ListVolumes(const UndeleteApi* api, std::vector<ListedVolume>& volumes, std::string& error);

}  // namespace app
