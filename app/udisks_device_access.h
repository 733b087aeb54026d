// Read-only access to a block device the user may not open, through udisks2: asks
// org.freedesktop.UDisks2 on the system bus for the device's block object and calls
// Block.OpenDevice with mode "r" (udisks2 asks polkit, which shows the desktop's password
// prompt). The descriptor it returns is registered with the platform layer, so the engine's
// ordinary open of the same path then reads through it; the volume is still never written.
// The system bus is the one libdbus finds (DBUS_SYSTEM_BUS_ADDRESS names another).
#pragma once
#include <QString>

struct UDisksOpenResult {
    bool ok = false;
    QString message;  // on failure: the status text saying why and how to get access
};

// `devicePath` is the path the engine is asked to open: a block device ("/dev/sdb1"), a
// mount point ending in "/" (the device mounted there is used), optionally with the
// "@OFFSET+LENGTH" window of a volume inside it. Blocks until udisks2 answers; call it on
// the user-interface thread (events keep being processed while polkit asks).
UDisksOpenResult OpenDeviceReadOnlyThroughUDisks(const QString& devicePath);

// The status text for a device the user may not read, without asking udisks2: "run as
// root, or join the group "disk" that owns /dev/sdb1".
QString DeviceAccessHint(const QString& devicePath);
