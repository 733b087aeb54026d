#include "app/device_monitor.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>

DeviceMonitor::DeviceMonitor(QObject* parent, const QString& mountinfo) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &DeviceMonitor::devicesChanged);

    udev_ = udev_new();
    if (udev_) {
        // The udev daemon's events carry finished device nodes; without a daemon (containers,
        // rescue systems) the kernel's own events are the only ones there are.
        const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
        monitor_ = udev_monitor_new_from_netlink(udev_, source);
        if (monitor_ && udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) >= 0 &&
            udev_monitor_enable_receiving(monitor_) >= 0) {
            deviceNotifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
            connect(deviceNotifier_, &QSocketNotifier::activated, this, &DeviceMonitor::OnDeviceEvent);
        } else if (monitor_) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
    }

    mountFd_ = ::open(mountinfo.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (mountFd_ >= 0) {
        // The kernel flags the mount table with POLLPRI | POLLERR after every change.
        mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, &DeviceMonitor::OnMountEvent);
    }
}

DeviceMonitor::~DeviceMonitor() {
    delete deviceNotifier_;
    delete mountNotifier_;
    if (mountFd_ >= 0) ::close(mountFd_);
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void DeviceMonitor::OnDeviceEvent() {
    bool changed = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0 ||
                       std::strcmp(action, "change") == 0))
            changed = true;
        udev_device_unref(device);
    }
    if (changed) settle_.start();
}

void DeviceMonitor::OnMountEvent() {
    // Reading the table again from the start re-arms the notification.
    char buffer[4096];
    ::lseek(mountFd_, 0, SEEK_SET);
    while (::read(mountFd_, buffer, sizeof buffer) > 0) {
    }
    settle_.start();
}
