// Opening a device through udisks2, against a real D-Bus: each run starts a private bus
// (dbus-daemon --session) and on it udisks_standin.py at the udisks2 names. The client's
// system bus is pointed there through libdbus's DBUS_SYSTEM_BUS_ADDRESS. A descriptor the
// stand-in hands over makes the scan of a device path that does not exist succeed; a refusal,
// a missing service, an unknown device and a writable descriptor give the status text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <grp.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/engine_session.h"
#include "core/scan_driver.h"
#include "app/udisks_device_access.h"
#include "platform/device_descriptors.h"
#include "platform/wide_string.h"
#include "support/fixtures.h"

namespace {

// The single QCoreApplication of the process: created by the first suite setup, reused by any
// later one and never deleted, since Qt allows only one application object at a time.
QCoreApplication* theApp = nullptr;

// A dbus-daemon of our own; its address once it listens.
struct PrivateBus {
    QProcess daemon;
    QByteArray address;
    // dbus-daemon prints its address as the first line of output, so this waits for the process to
    // start and then for a whole line, with each wait capped at 10 s; a failed wait or an empty
    // line counts as failure.
    bool Start() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {"--session", "--nofork", "--nopidfile", "--print-address"});
        if (!daemon.waitForStarted(10000)) return false;
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(10000)) return false;
        address = daemon.readLine().trimmed();
        return !address.isEmpty();
    }
    // Kills the daemon and waits up to 5 s for it to exit, so no bus from a run is left behind.
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// Converts the UTF-8 path to the engine's wide string and runs one snapshot scan, with null as the
// second argument.
app::ScanDriver::Outcome Scan(app::ScanDriver& driver, const std::string& path) {
    return driver.RunSnapshot(platform::WideFromUtf8(path), nullptr);
}

class UDisksDeviceAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!theApp) {
            static int argc = 1;
            static char name[] = "udisks_tests";
            static char* argv[] = {name, nullptr};
            theApp = new QCoreApplication(argc, argv);
        }
        image = fixtures::Path("fat12.img").string();
        dir = std::make_unique<QTemporaryDir>();
        locked = dir->filePath("locked.img").toStdString();
        writable = dir->filePath("writable.img").toStdString();
        std::filesystem::copy_file(image, locked);
        std::filesystem::copy_file(image, writable);
        // The refused device is owned by the group "disk", as block devices are.
        if (struct group* disk = getgrnam("disk")) {
            // A failed chown, or a system with no "disk" group, leaves the copy's group unchanged.
            if (::chown(locked.c_str(), uid_t(-1), disk->gr_gid) != 0) {
            }
        }

        withService = std::make_unique<PrivateBus>();
        ASSERT_TRUE(withService->Start());
        // Read by libdbus when the client first reaches the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", withService->address);
        QStringList& args = standInArguments;
        args = QStringList{QStringLiteral(UNDELETE_SOURCE_DIR "/tests/udisks/udisks_standin.py"), "--address",
                           QString::fromLatin1(withService->address)};
        // Appends one "--block name=device=file=behaviour" argument, for example
        // "sdz1=/dev/undelete-test/sdz1=<image>=read"; for "locked", the device path and the
        // backing file are the same copy.
        auto block = [&](const char* name, const std::string& device, const std::string& file,
                         const char* behaviour) {
            args << "--block"
                 << QStringLiteral("%1=%2=%3=%4")
                        .arg(name, QString::fromStdString(device), QString::fromStdString(file), behaviour);
        };
        block("sdz1", "/dev/undelete-test/sdz1", image, "read");
        block("other7", "/dev/undelete-test/listed-2", image, "read");
        block("locked", locked, locked, "refuse");
        block("rw1", "/dev/undelete-test/rw1", writable, "write");
        StartStandIn();
    }

    static void StartStandIn() {
        standIn = std::make_unique<QProcess>();
        standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standIn->start(QStringLiteral("/usr/bin/python3"), standInArguments);
        ASSERT_TRUE(standIn->waitForStarted(10000));
        while (!standIn->canReadLine())
            ASSERT_TRUE(standIn->waitForReadyRead(15000)) << "the stand-in did not start";
        ASSERT_EQ(standIn->readLine().trimmed(), QByteArray("ready"));
    }

    // With no process running, this only resets the pointer.
    static void StopStandIn() {
        if (standIn) {
            standIn->kill();
            standIn->waitForFinished(5000);
        }
        standIn.reset();
    }

    static void TearDownTestSuite() {
        StopStandIn();
        withService.reset();
        dir.reset();
    }

    void SetUp() override { ASSERT_TRUE(fixtures::Require("fat12.img")); }

    // The fields are static, so they are shared by all tests of the suite and set up once.
    static inline std::string image, locked, writable;
    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline std::unique_ptr<PrivateBus> withService;
    static inline std::unique_ptr<QProcess> standIn;
    static inline QStringList standInArguments;
};

// Each device path does not exist on disk, so the scan can only succeed through the descriptor
// that udisks handed over: it fails before the open, succeeds after it with a root that has
// children, and fails again once the descriptor is forgotten.
TEST_F(UDisksDeviceAccessTest, HandedDescriptorLetsTheScanOfTheDevicePathSucceed) {
    struct Case {
        const char* device;
        const char* how;
    } cases[] = {
        {"/dev/undelete-test/sdz1", "object path derived from the device name"},
        {"/dev/undelete-test/listed-2", "object found through Manager.GetBlockDevices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        app::ScanDriver driver(app::Engine());
        ASSERT_EQ(Scan(driver, c.device), app::ScanDriver::Outcome::OpenFailed);
        UDisksOpenResult result = OpenDeviceReadOnlyThroughUDisks(QString::fromLatin1(c.device));
        ASSERT_TRUE(result.ok) << result.message.toStdString();
        ASSERT_EQ(Scan(driver, c.device), app::ScanDriver::Outcome::Done);
        ASSERT_NE(driver.Root(), nullptr);
        EXPECT_GT(driver.Root()->childCount, 0u);
        // The driver is released before the descriptor is forgotten; the last scan then shows that
        // no descriptor stays registered for the path.
        driver.Release();
        platform::ForgetDeviceDescriptor(c.device);
        EXPECT_EQ(Scan(driver, c.device), app::ScanDriver::Outcome::OpenFailed);
    }
}

// Each case checks that the failure message contains every listed part.
TEST_F(UDisksDeviceAccessTest, FailuresSayHowToGetAccess) {
    struct Case {
        std::string device;
        bool serviceRunning;
        std::vector<std::string> says;
    } cases[] = {
        {locked,
         true,
         {"udisks2 refused to open " + locked + " (Not authorized to perform operation)",
          "run as root, or join the group \"disk\" that owns " + locked}},
        {"/dev/undelete-test/rw1",
         true,
         {"handed over /dev/undelete-test/rw1 for writing; it is only ever read", "run as root"}},
        {"/dev/undelete-test/unknown",
         true,
         {"udisks2 does not know the block device /dev/undelete-test/unknown", "run as root"}},
        {"/dev/undelete-test/sdz1",
         false,
         {"udisks2 is not running to open /dev/undelete-test/sdz1", "run as root, or join the group"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // The service is stopped only around the one call and restarted at once, so it is running
        // again for every later case and test.
        if (!c.serviceRunning) StopStandIn();
        UDisksOpenResult result = OpenDeviceReadOnlyThroughUDisks(QString::fromStdString(c.device));
        if (!c.serviceRunning) StartStandIn();
        EXPECT_FALSE(result.ok);
        for (const std::string& part : c.says)
            EXPECT_NE(result.message.toStdString().find(part), std::string::npos)
                << result.message.toStdString();
        // The failed open must not have registered a descriptor, so a scan of a /dev path still
        // fails; the locked copy is a real file outside /dev and would open, so it is not scanned.
        if (c.device.rfind("/dev/", 0) == 0) {
            app::ScanDriver driver(app::Engine());
            EXPECT_EQ(Scan(driver, c.device), app::ScanDriver::Outcome::OpenFailed);
        }
    }
}

}  // namespace
