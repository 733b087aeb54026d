// What a finished scan could not see. A snapshot that could not rate its deleted files
// (a damaged cluster bitmap, one beyond the end of a cut-short image) leaves them at
// chance 0, "unrated", and the engine's last status says why; a copy of a failing disk
// is often shorter than its file system says, and a dying disk gives up some sectors (read
// as zeros, see platform/device_file.h). A front end tells the user each and does not
// report such a scan as complete, however few files it offers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/interface.h"
#include "platform/unreadable_ranges.h"

namespace app {

struct ScanCompleteness {
    int64_t unratedFiles = 0;   // deleted files the rating never reached (chance 0)
    uint32_t ratingStatus = 0;  // the engine's status that stopped the rating (when unrated)
    std::u16string ratingReason;
    uint64_t missingBytes = 0;                    // bytes of the volume beyond the end of the device or image
    uint64_t unreadableBytes = 0;                 // bytes the disk could not give (or a ddrescue map names)
    std::vector<platform::ByteRange> unreadable;  // where, from the volume's start, merged
    std::vector<uint64_t> lostRecords;            // table records (NTFS: MFT record numbers) lost there
    int64_t damagedFiles = 0;                     // deleted files with data there (rated Poor for it)
    uint64_t damagedFileBytes = 0;                // the bytes of theirs that are lost

    bool Complete() const { return unratedFiles == 0 && missingBytes == 0 && unreadableBytes == 0; }
};

// Deleted files (not folders) below `root` whose chance is 0, each counted once however
// many folders list it.
int64_t CountUnratedFiles(const SNAPSHOT_ENTRY* root);

// Bytes the volume at `enginePath` (see volume_location.h) says it has beyond what the
// device or image holds; 0 when it is whole or cannot be told.
uint64_t MissingVolumeBytes(const UndeleteApi* api, const std::string& enginePath);

// Both facts for a snapshot just taken: call right after TakeSnapshot succeeded, while the
// engine's last status still is the take's.
// `volume`, when given, adds what it could not read so far.
ScanCompleteness CheckScanCompleteness(const UndeleteApi* api, const SNAPSHOT_ENTRY* root,
                                       const std::string& enginePath, const VolumeAccess* volume = nullptr);

// Adds the unreadable parts the open `volume` has met so far (reads go on after a scan:
// recovery and preview may find more).
void AddUnreadableParts(ScanCompleteness& completeness, const VolumeAccess* volume);

}  // namespace app
