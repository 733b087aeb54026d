/*
 * Opens a block device read-only through udisks2 on the system bus and registers the descriptor it
 * returns with the platform layer. OpenDeviceReadOnlyThroughUDisks first maps the engine path to a
 * device file with DeviceOf, then checks that the bus can carry descriptors. It finds the device's
 * block object with FindBlockObject, which tries the derived object path and then
 * Manager.GetBlockDevices, and calls Block.OpenDevice on it. The returned descriptor is
 * duplicated, compared with the device and registered. Every failure becomes a status text with
 * the permission hint appended by Failure, and every bus call goes through Call, so waiting on the
 * user-interface thread keeps the window painting.
 */
#include "app/udisks_device_access.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QThread>
#include <QVariantMap>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/volume_failure.h"
#include "platform/device_descriptors.h"
#include "platform/device_file.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
// Block objects live under this prefix followed by the encoded device name that DerivedObjectPath
// builds.
const QString kBlockPrefix = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
// The user may take a while to answer polkit's password prompt.
constexpr int kOpenTimeoutMs = 5 * 60 * 1000;
// Used for property reads and the device listing, which involve no password prompt, so this
// timeout is far shorter than the one for opening.
constexpr int kQueryTimeoutMs = 25 * 1000;

// The device file the engine will open for `devicePath`: the window dropped, a mount point
// replaced by the device mounted there. Empty when a mount point has no block device.
std::string DeviceOf(const QString& devicePath) {
    // ParseVolumeLocation drops the "@OFFSET+LENGTH" window; a path that still ends in '/' is a
    // mount point and is swapped for the device mounted there.
    platform::VolumeLocation where = platform::ParseVolumeLocation(devicePath.toStdString());
    if (!where.path.empty() && where.path.back() == '/') return platform::DeviceForMountPoint(where.path);
    return where.path;
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    // When realpath fails, for instance because the path does not exist, the path is returned
    // unchanged, so comparisons fall back to the literal name.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

QString HintFor(const std::string& device) { return QString::fromStdString(app::PermissionHint(device)); }

UDisksOpenResult Failure(const QString& why, const std::string& device) {
    // The text is the reason, ": " and the permission hint, e.g. "udisks2 is not running to open
    // /dev/sdb1: " followed by the hint for /dev/sdb1.
    return {false, why + QStringLiteral(": ") + HintFor(device)};
}

QDBusConnection Bus() { return QDBusConnection::systemBus(); }

// A blocking call that keeps the user interface painting while it waits.
QDBusMessage Call(QDBusConnection& bus, const QDBusMessage& message, int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    // BlockWithGui is chosen only on the application's own thread, so only that thread's event
    // loop runs during the wait; with no application object, or on a worker thread, the call
    // blocks plainly.
    bool onUiThread = app && QThread::currentThread() == app->thread();
    return bus.call(message, onUiThread ? QDBus::BlockWithGui : QDBus::Block, timeoutMs);
}

// The block object's device file names (Device and PreferredDevice), without the trailing zero.
QStringList BlockDeviceNames(QDBusConnection& bus, const QString& object, QDBusMessage* error) {
    QStringList names;
    // Both names are collected because either one matching the device counts in Names.
    for (const char* property : {"Device", "PreferredDevice"}) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kBlockInterface << QString::fromLatin1(property);
        QDBusMessage reply = Call(bus, get, kQueryTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // An error reply that is already stored is kept, so the first real error wins; a
            // stored non-error reply can still be replaced by a later failure.
            if (error && error->type() != QDBusMessage::ErrorMessage) *error = reply;
            continue;
        }
        // The properties are byte arrays ending in a zero; every trailing zero is removed before
        // the name is kept, and an empty name is dropped.
        QByteArray bytes = reply.arguments().first().value<QDBusVariant>().variant().toByteArray();
        while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
        if (!bytes.isEmpty()) names << QString::fromLocal8Bit(bytes);
    }
    return names;
}

// A name matches by its literal text, by the canonical device, or after resolving it. For example,
// "/dev/disk/by-id/x" resolves to "/dev/sdb1", which then matches a listed "/dev/sdb1".
bool Names(const QStringList& names, const std::string& device, const std::string& canonical) {
    for (const QString& n : names) {
        std::string s = n.toStdString();
        if (s == device || s == canonical || Canonical(s) == canonical) return true;
    }
    return false;
}

// udisks2 names block objects after the device node, every character outside
// [A-Za-z0-9_] written as "_" and two hex digits ("dm-0" -> "dm_2d0").
QString DerivedObjectPath(const std::string& canonical) {
    // Without any '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole string is
    // used.
    std::string base = canonical.substr(canonical.find_last_of('/') + 1);
    QString out = kBlockPrefix;
    for (unsigned char c : base) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += QChar(c);
        else
            out += QStringLiteral("_%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// These names mean the udisks2 name has no owner or the bus went away, as opposed to an error from
// one object; the lookup stops at once and the caller reports udisks2 as not running.
bool IsServiceMissing(const QDBusMessage& reply) {
    QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// The block object of `device`: the path derived from its name when that object says it is
// the device, else the one Manager.GetBlockDevices lists for it. Empty with `error` set
// when udisks2 did not answer.
QString FindBlockObject(QDBusConnection& bus, const std::string& device, QDBusMessage& error) {
    std::string canonical = Canonical(device);
    QString derived = DerivedObjectPath(canonical);
    // The derived path costs two property reads; listing every block device is tried only when it
    // does not name the device.
    if (Names(BlockDeviceNames(bus, derived, &error), device, canonical)) return derived;
    // The listing would fail the same way, so the error from the property read is returned as it
    // stands.
    if (IsServiceMissing(error)) return {};

    QDBusMessage list = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("GetBlockDevices"));
    // GetBlockDevices takes an options dictionary, and this one is empty.
    list << QVariantMap();
    QDBusMessage reply = Call(bus, list, kQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = reply;
        return {};
    }
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
    for (const QDBusObjectPath& object : objects) {
        // The derived object was already asked and did not match.
        if (object.path() == derived) continue;
        // Errors from individual objects are ignored here (nullptr), and the search moves on to
        // the next object.
        if (Names(BlockDeviceNames(bus, object.path(), nullptr), device, canonical)) return object.path();
    }
    // Clearing the error, including one left by the derived path, makes the caller report an
    // unknown device rather than a failed lookup.
    error = QDBusMessage();
    return {};
}

}  // namespace

QString DeviceAccessHint(const QString& devicePath) {
    std::string device = DeviceOf(devicePath);
    // When a mount point has no block device, the hint is worked out for the path as it was given.
    return HintFor(device.empty() ? devicePath.toStdString() : device);
}

UDisksOpenResult OpenDeviceReadOnlyThroughUDisks(const QString& devicePath) {
    std::string device = DeviceOf(devicePath);
    if (device.empty()) return {false, QStringLiteral("no block device is mounted at %1").arg(devicePath)};
    QString name = QString::fromStdString(device);

    QDBusConnection bus = Bus();
    if (!bus.isConnected())
        return Failure(QStringLiteral("udisks2 is not available to open %1 (no system bus)").arg(name),
                       device);
    // OpenDevice returns a Unix file descriptor, which cannot arrive over a connection without
    // descriptor passing.
    if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return Failure(
            QStringLiteral("udisks2 cannot hand over %1 (the bus does not pass descriptors)").arg(name),
            device);

    QDBusMessage error;
    QString object = FindBlockObject(bus, device, error);
    if (object.isEmpty()) {
        // An error that marks the service as missing takes priority; any other error is shown with
        // its message; an empty, non-error message means udisks2 answered but listed no such
        // device.
        if (error.type() == QDBusMessage::ErrorMessage && IsServiceMissing(error))
            return Failure(QStringLiteral("udisks2 is not running to open %1").arg(name), device);
        if (error.type() == QDBusMessage::ErrorMessage)
            return Failure(
                QStringLiteral("udisks2 could not look up %1 (%2)").arg(name, error.errorMessage()), device);
        return Failure(QStringLiteral("udisks2 does not know the block device %1").arg(name), device);
    }

    QDBusMessage open =
        QDBusMessage::createMethodCall(kService, object, kBlockInterface, QStringLiteral("OpenDevice"));
    // Mode "r" with an empty options dictionary.
    open << QStringLiteral("r") << QVariantMap();
    // Lets udisks2 have polkit prompt the user during the call, which is why the open timeout is
    // long.
    open.setInteractiveAuthorizationAllowed(true);
    QDBusMessage reply = Call(bus, open, kOpenTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (IsServiceMissing(reply))
            return Failure(QStringLiteral("udisks2 is not running to open %1").arg(name), device);
        // Some error replies carry no message, and their error name is shown instead.
        QString why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return Failure(QStringLiteral("udisks2 refused to open %1 (%2)").arg(name, why), device);
    }
    QDBusUnixFileDescriptor handed = reply.arguments().isEmpty()
                                         ? QDBusUnixFileDescriptor()
                                         : qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (!handed.isValid())
        return Failure(QStringLiteral("udisks2 gave no descriptor for %1").arg(name), device);

    // Our own copy: the reply's descriptor closes with the reply.
    int fd = ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // fcntl returns the lowest free descriptor at or above 0 with close-on-exec set, or -1 on
    // failure.
    if (fd < 0)
        return Failure(QStringLiteral("could not keep the descriptor udisks2 gave for %1").arg(name), device);
    // A block device must come back as that very device.
    struct stat want {
    }, got{};
    // The check runs only when the path itself stats as a block device. The descriptor must then
    // be a block device with the same device number (st_rdev); otherwise it is closed and refused.
    if (::stat(device.c_str(), &want) == 0 && S_ISBLK(want.st_mode) &&
        (::fstat(fd, &got) != 0 || !S_ISBLK(got.st_mode) || got.st_rdev != want.st_rdev)) {
        ::close(fd);
        return Failure(QStringLiteral("udisks2 handed over another device than %1").arg(name), device);
    }
    if (!platform::RegisterDeviceDescriptor(device, fd))
        return Failure(QStringLiteral("udisks2 handed over %1 for writing; it is only ever read").arg(name),
                       device);
    return {true, {}};
}
