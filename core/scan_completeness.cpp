/*
 * Gathers, for a snapshot just taken, what the scan could not see: deleted files left unrated,
 * volume bytes missing from a short device or image, and byte ranges the disk could not read.
 * CheckScanCompleteness fills these in one pass, while AddUnreadableParts can be called again
 * later as reads find more.
 */
#include "core/scan_completeness.h"

#include <memory>

#include "core/snapshot_files.h"
#include "core/volume_description.h"
#include "engine/read_health.h"
#include "platform/device_file.h"

namespace app {

int64_t CountUnratedFiles(const SNAPSHOT_ENTRY* root) {
    int64_t unrated = 0;
    // ForEachFileOnce visits each file once, so a file listed in several folders is counted once.
    ForEachFileOnce(root, [&unrated](const SNAPSHOT_ENTRY* e) {
        if (IsDeleted(*e) && e->chance == CHANCE_UNRATED) ++unrated;
    });
    return unrated;
}

uint64_t MissingVolumeBytes(const UndeleteApi* api, const std::string& enginePath) {
    VolumeDescription description;
    std::string error;
    if (!DescribeVolume(api, enginePath, description, error) || description.volumeBytes == 0) return 0;
    std::string device = enginePath;
    // A path ending in "/" is a mount point, so the device mounted there is opened in its place.
    if (!device.empty() && device.back() == '/') device = platform::DeviceForMountPoint(device);
    std::unique_ptr<platform::DeviceFile> file(device.empty() ? nullptr : platform::DeviceFile::Open(device));
    const uint64_t present = file ? file->Size() : 0;
    // A size of 0 means the device could not be measured, and it is then reported as whole, not as
    // missing everything.
    if (present == 0 || present >= description.volumeBytes) return 0;
    return description.volumeBytes - present;
}

void AddUnreadableParts(ScanCompleteness& completeness, const VolumeAccess* volume) {
    const platform::UnreadableRanges* ranges = UnreadableRangesOf(volume);
    if (!ranges) return;
    completeness.unreadable = ranges->All();
    completeness.lostRecords = ranges->LostRecords();
    completeness.unreadableBytes = 0;
    // The ranges are said to be merged, so their summed lengths count no byte twice.
    for (const platform::ByteRange& r : completeness.unreadable) completeness.unreadableBytes += r.Length();
}

ScanCompleteness CheckScanCompleteness(const UndeleteApi* api, const SNAPSHOT_ENTRY* root,
                                       const std::string& enginePath, const VolumeAccess* volume) {
    ScanCompleteness result;
    result.unratedFiles = CountUnratedFiles(root);
    // The engine's last status is read only when files are unrated, because only then does it give
    // the reason the rating stopped.
    if (result.unratedFiles > 0 && api) {
        const WCHAR* text = nullptr;
        api->GetLastStatus(&result.ratingStatus, &text);
        if (text) result.ratingReason = text;
    }
    result.missingBytes = MissingVolumeBytes(api, enginePath);
    AddUnreadableParts(result, volume);
    return result;
}

}  // namespace app
