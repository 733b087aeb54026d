// Notices when the machine's volumes change: a block device added or removed (a libudev
// monitor on the "block" subsystem, read through a QSocketNotifier) or a change of the
// mount table (/proc/self/mountinfo reports one as an exceptional condition to poll). A
// burst of events (a disk and its partitions, a mount) gives one devicesChanged.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    // `mountinfo` is a parameter so tests can point it elsewhere.
    explicit DeviceMonitor(QObject* parent = nullptr,
                           const QString& mountinfo = QStringLiteral("/proc/self/mountinfo"));
    ~DeviceMonitor() override;

    // Whether the block-device monitor and the mount-table watch could be set up.
    bool WatchesDevices() const { return monitor_ != nullptr; }
    bool WatchesMounts() const { return mountFd_ >= 0; }

    // Quiet time after the last event before devicesChanged is sent.
    static constexpr int kSettleMs = 300;

signals:
    void devicesChanged();

private:
    void OnDeviceEvent();
    void OnMountEvent();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* deviceNotifier_ = nullptr;
    int mountFd_ = -1;
    QSocketNotifier* mountNotifier_ = nullptr;
    QTimer settle_;
};
