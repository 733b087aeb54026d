// Areas of an image or device known to be unreadable before anything is read: a ddrescue
// map given by the user. They are registered for the file (by its identity, so any path
// to it counts) and every volume opened on it starts with them in its unreadable list,
// read as zeros without touching the disk.
#pragma once
#include <string>
#include <vector>
#include "platform/unreadable_ranges.h"

namespace platform {

// Registers `areas` (byte positions in the whole file or device) for the file at `path`;
// false with the last error set when the path cannot be examined.
bool RegisterKnownBadAreas(const std::string& path, const std::vector<ByteRange>& areas);
void ClearKnownBadAreas();

// The areas registered for the open file `fd`; empty when none.
std::vector<ByteRange> KnownBadAreasFor(int fd);

}  // namespace platform
