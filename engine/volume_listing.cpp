#include "engine/volume_listing.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "platform/volume_discovery.h"
#include "platform/wide_string.h"

namespace {

// Copies `text` into a fixed field only when it fits whole; a cut path would name
// another place, so a text that does not fit leaves the field empty.
void CopyWhole(WCHAR* field, size_t capacity, const std::u16string& text) {
    if (text.size() + 1 > capacity) {
        field[0] = 0;
        return;
    }
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

// Copies at most capacity-1 characters, not splitting a surrogate pair.
void CopyCut(WCHAR* field, size_t capacity, const std::u16string& text) {
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

void FillRecord(const platform::SystemVolume& volume, VolumeDetails& record) {
    std::memset(&record, 0, sizeof record);
    record.driveType = volume.driveType;
    CopyWhole(record.volumeName, kVolumeNameChars, platform::WideFromUtf8(volume.devicePath));
    if (!volume.mountPoint.empty()) {
        // The mount path is shown as a root: with its trailing "/".
        std::string path = volume.mountPoint;
        if (path.back() != '/') path += '/';
        CopyWhole(record.mountPath, kMountPathChars, platform::WideFromUtf8(path));
    }

    record.totalBytes = kUnknownSize;
    record.freeBytes = kUnknownSize;
    // A floppy drive is never read: no medium is needed to list it.
    if (volume.device.floppy) return;

    platform::VolumeInformation info = platform::QueryVolumeInformation(volume);
    if (info.found) {
        CopyCut(record.fileSystemName, kFileSystemNameChars, info.fileSystemName);
        CopyCut(record.volumeLabel, kVolumeLabelChars, info.label);
    }
    platform::VolumeSpace space = platform::QueryVolumeSpace(volume);
    if (space.totalKnown && space.totalBytes != kUnknownSize) record.totalBytes = space.totalBytes;
    if (space.freeKnown && space.freeBytes != kUnknownSize) record.freeBytes = space.freeBytes;
}

}  // namespace

uint32_t BuildVolumeListing(const ListingSources& sources, VolumeListing& listing) {
    std::vector<platform::SystemVolume> volumes;
    errno = 0;
    if (!platform::EnumerateSystemVolumes(sources, volumes)) {
        uint32_t code = platform::ErrnoToWinError(errno);
        return code ? code : ERROR_FILE_NOT_FOUND_CODE;
    }
    for (const platform::SystemVolume& volume : volumes) {
        // Only fixed and removable volumes are listed.
        if (volume.driveType != DRIVE_TYPE_REMOVABLE && volume.driveType != DRIVE_TYPE_FIXED) continue;
        VolumeDetails record;
        FillRecord(volume, record);
        if (listing.Add(record) < 0) {
            platform::SetLastError(ERROR_NOT_ENOUGH_MEMORY_CODE);
            listing.error = ARRAY_OK;
            return ERROR_NOT_ENOUGH_MEMORY_CODE;
        }
    }
    return 0;
}
