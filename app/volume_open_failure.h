// What the status line says when a scan cannot open or read its volume: the system's
// reason and, where one helps, what to do (run as root, join the group owning the device,
// scan the image file behind a mount point ...), instead of the engine's bare status. A
// block device this user may not read can be opened read-only through udisks2 instead.
#pragma once

#include <QString>
#include <string>

#include "engine/interface.h"

// The engine's last open failed because this user may not read the file or device.
bool IsAccessDenied(const UndeleteApi* api);

// Asks udisks2 for read-only access to the device behind `enginePath` (a block device or
// mount point; not an image file). True when the engine can now open it; otherwise
// `hint` may say what to do. User-interface thread (the desktop may ask for a password).
bool RequestReadAccess(const std::u16string& enginePath, QString& hint);

// "Cannot open /dev/sdb1: Permission denied. Run as root, or join the group "disk" that
// owns /dev/sdb1." `hint` replaces the hint worked out from the engine's status.
QString OpenFailureText(const UndeleteApi* api, const std::u16string& enginePath, const QString& hint = {});
// "Cannot scan disk.img: not an NTFS, FAT or exFAT volume."
QString ScanFailureText(const UndeleteApi* api, const std::u16string& enginePath);

// The file or device of an engine path: "disk.img@1048576+2097152" gives "disk.img".
std::string PathWithoutWindow(const std::string& enginePath);
