/*
 * Copies the engine's volume array into ListedVolume records. Each wide string is converted to
 * UTF-8 and each unknown size marker becomes an empty optional. The array is freed on both the
 * success and the failure path.
 */
#include "core/volume_list.h"

#include "engine/enumeration.h"
#include "platform/last_error.h"
#include "platform/wide_string.h"

namespace app {

// Every drive type other than removable and fixed reads as "other".
const char* DriveTypeWord(uint32_t driveType) {
    return driveType == DRIVE_TYPE_REMOVABLE ? "removable"
           : driveType == DRIVE_TYPE_FIXED   ? "fixed"
                                             : "other";
}

bool ListVolumes(const UndeleteApi* api, std::vector<ListedVolume>& volumes, std::string& error) {
    volumes.clear();
    if (!api) {
        error = "the recovery engine is not available on this system";
        return false;
    }
    uint16_t count = 0;
    uint32_t status = 0;
    VolumeDetails* list = api->EnumerateVolumes(&count, &status);
    // A nonzero status fails the whole listing with the system's text, and the array is still
    // freed.
    if (status != 0) {
        error = platform::SystemErrorText(status);
        api->FreeVolumeList(list);
        return false;
    }
    // Only kUnknownSize becomes an empty optional; every other value, 0 included, is kept.
    auto size = [](uint64_t bytes) {
        return bytes == kUnknownSize ? std::nullopt : std::optional<uint64_t>(bytes);
    };
    for (uint16_t i = 0; i < count; ++i) {
        const VolumeDetails& v = list[i];
        ListedVolume out;
        out.device = platform::Utf8FromWide(v.volumeName);
        out.mountPoint = platform::Utf8FromWide(v.mountPath);
        out.fileSystem = platform::Utf8FromWide(v.fileSystemName);
        out.label = platform::Utf8FromWide(v.volumeLabel);
        out.driveType = v.driveType;
        out.totalBytes = size(v.totalBytes);
        out.freeBytes = size(v.freeBytes);
        volumes.push_back(std::move(out));
    }
    api->FreeVolumeList(list);
    return true;
}

}  // namespace app
