// The scan result file: a finished scan's result nodes, with the snapshot records they point
// at, written to disk so the results can be loaded again later without a new scan.
//
// A flat sequence of fixed-size little-endian fields and presence flags, with no signature,
// version or length field: a 260-byte header (the volume path, UTF-16LE, terminated inside
// the field), then one record per node up to the end of the file. Only the first extent of
// each stream is kept (its numbers, not its run list), so a loaded stream's data can be read
// from the file alone only when it is resident and at most 260 bytes long.
//
// A recycled node (core/recycle_bin.h) keeps its original name and deletion time as an extra
// first name of its link, tagged in the short-name field; files without such names load as
// they always did.
//
// The file comes from disk like any volume: the loader checks every field against the end of
// the data and stops cleanly at a record that is cut short.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/results_walk.h"

namespace app {

inline constexpr size_t kScanResultHeaderBytes = 260;      // the volume path
inline constexpr size_t kScanResultFolderPathBytes = 520;  // a node's folder path
inline constexpr size_t kScanResultNameBytes = 260;        // names, stream names
inline constexpr size_t kScanResultBlockBytes = 260;       // resident data, the extent block
// Folder path, number, row, chance, saved and the link flag.
inline constexpr size_t kScanResultFixedRecordBytes = 537;

// The first `units` - 1 characters of `text` at most (and never half a surrogate pair): what
// a field of `units` UTF-16 units keeps of it.
std::u16string FitToField(std::u16string_view text, size_t units);

// The header and one record per node, in the order given.
std::vector<uint8_t> EncodeScanResult(std::u16string_view volumePath,
                                      const std::vector<const FileNodeInfo*>& nodes);
// One node record.
void AppendScanResultRecord(std::vector<uint8_t>& out, const FileNodeInfo& node);

// A loaded scan result: the volume path of the header and one node per whole record, each
// with its own CHILD_LINK, ENTRY_NAME chain and SNAPSHOT_ENTRY (no children), owned here.
class LoadedScanResult {
public:
    LoadedScanResult() = default;
    ~LoadedScanResult();
    LoadedScanResult(const LoadedScanResult&) = delete;
    LoadedScanResult& operator=(const LoadedScanResult&) = delete;

    std::u16string volumePath;
    std::vector<FileNodeInfo> nodes;  // file order; links point at records owned here
    bool cutShort = false;            // the data ended inside a record (that record is not here)
    size_t bytesUsed = 0;             // the header and the whole records

    // True when `entry` is one of the records this result owns.
    bool Owns(const SNAPSHOT_ENTRY* entry) const;

    // Takes ownership of a record made by the loader.
    void Adopt(CHILD_LINK* link);

private:
    std::vector<CHILD_LINK*> links_;
};

// Decodes `size` bytes. Never reads outside them; fewer than 260 bytes give no header (an
// empty volume path) and no node.
std::unique_ptr<LoadedScanResult> DecodeScanResult(const uint8_t* data, size_t size);

// True when the contents of a loaded entry cannot come from the file alone: some stream has
// data that is not resident or is longer than the 260 bytes the file keeps of it.
bool NeedsVolumeData(const SNAPSHOT_ENTRY* loaded);

// Writes the file `fileName` in the folder open as `folderFd` (shown as `folderShown` in
// messages); false with the reason in `error`. The bytes go to a new private file (mode
// 0600, O_CREAT | O_EXCL | O_NOFOLLOW: never an existing file or a link) under a temporary
// name, which is renamed to `fileName` once complete, replacing a file of that name (a
// link there is replaced, not followed); an incomplete file is removed.
bool WriteScanResultFileAt(int folderFd, const std::string& folderShown, const std::string& fileName,
                           std::u16string_view volumePath, const std::vector<const FileNodeInfo*>& nodes,
                           std::string& error);
// The same at `path` (its folder must exist).
bool WriteScanResultFile(const std::string& path, std::u16string_view volumePath,
                         const std::vector<const FileNodeInfo*>& nodes, std::string& error);
// Export: `fileName` in `folder` (relative to the current directory; made with mode 0700
// when missing, refused when it is a link), refused when the folder lies on
// `scannedVolume` (the volume as named for the scan; the rule recovery uses), checked
// before and after the folder is opened.
bool ExportScanResultFile(const std::string& folder, const std::string& fileName,
                          const std::string& scannedVolume, std::u16string_view volumePath,
                          const std::vector<const FileNodeInfo*>& nodes, std::string& error);
// Reads and decodes the file at `path`; null with the reason in `error` when it cannot be
// read. Only a regular file is read (a FIFO or device is refused without waiting); a file
// larger than `maxBytes` is refused. The result's cutShort says the file ended inside a
// record.
std::unique_ptr<LoadedScanResult> ReadScanResultFile(const std::string& path, std::string& error,
                                                     uint64_t maxBytes = uint64_t(1) << 31);

}  // namespace app
