// The record the Windows Recycle Bin keeps beside each recycled file or folder: "$I" + six
// characters + the extension, holding the original path, size and deletion time. Two public
// layouts: version 1 (Vista to 8: version, size, time, 260 UTF-16 units of path) and
// version 2 (Windows 10 and later: version, size, time, a path length in characters with its
// terminator, then the path). The bytes come from a volume and are untrusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/win_types.h"

namespace app {

inline constexpr size_t kRecycleInfoHeaderBytes = 24;  // version, size, deletion time
inline constexpr size_t kRecycleInfoV1Bytes = kRecycleInfoHeaderBytes + 520;
// The longest path Windows takes is 32,767 characters and the terminator; a version 2
// record is never longer than that.
inline constexpr size_t kRecycleInfoMaxPathUnits = 32768;
inline constexpr size_t kRecycleInfoMaxBytes = kRecycleInfoHeaderBytes + 4 + 2 * kRecycleInfoMaxPathUnits;

struct RecycleInfo {
    uint32_t version = 0;   // 1 or 2
    uint64_t size = 0;      // the original size in bytes, as the record says
    FILETIME deleted{};     // when it went to the bin (UTC)
    std::u16string folder;  // the original folder, components joined and ended with "/", without
                            // the drive ("Users/ann/Documents/"); empty for the top folder
    std::u16string name;    // the original name, safe to write as one path component
};

// Decodes one record. False when the bytes are no record: shorter than their layout, an
// unknown version, a path length of 0 or beyond the bytes or the longest path, or a path
// that names no file. The path loses its drive ("C:"), "\\?\" and UNC prefixes and empty
// and "." components; ".", "..", "/" and control characters within a component are made
// safe the way every written name is, so the place can never leave the volume's folder.
bool DecodeRecycleInfo(const uint8_t* data, size_t size, RecycleInfo& info);

// Splits an original Windows path into `folder` and `name` as DecodeRecycleInfo does;
// false when no name is left.
bool SplitOriginalPath(std::u16string_view path, std::u16string& folder, std::u16string& name);

}  // namespace app
