// Descriptors handed to the process for device paths it may not open itself (a block
// device opened read-only by udisks2 on the user's behalf). DeviceFile::Open consults this
// registry before open(2), so the engine keeps opening volumes through its own table while
// the read comes from the descriptor it was given. Only read-only descriptors are taken.
#pragma once
#include <string>

namespace platform {

// Takes ownership of `fd` as the open file of `path` (an earlier one for that path is
// closed). Refused (false, `fd` closed) when `fd` is not open read-only or `path` is empty.
bool RegisterDeviceDescriptor(const std::string& path, int fd);

// A new close-on-exec duplicate of the descriptor registered for `path` (matched as
// written, or by its canonical path), or -1 when there is none. A descriptor whose path now
// names another device or file (a stick replaced under the same name) is forgotten.
int DuplicateDeviceDescriptor(const std::string& path);

// Closes and forgets the descriptor registered for `path`, if any.
void ForgetDeviceDescriptor(const std::string& path);

}  // namespace platform
