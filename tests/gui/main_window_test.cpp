// The main window on the offscreen platform: its controls by number, the size limit,
// maximise and restore, the busy state, the close rules while a scan or a recovery runs,
// Home while scanning, Support opening the README, device changes only while no result is
// shown (and a mount noticed by the device monitor), and `undelete-gui --version`.
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "presentation/path_dlg.h"
#include "app/device_monitor.h"
#include "app/list_drive.h"
#include "app/scan_drive.h"
#include "frame_test_support.h"
#include "presentation/my_super_grid.h"
#include "support/run_command.h"

using frametest::Control;

namespace {

// Controls are found by object name through Control. "129" is the page shown at start and "130"
// the other; both are laid over the whole "1000" container.
TEST(MainWindow, StartsOnTheDrivePageWithItsControls) {
    CFileRecoveryToolDlg window;
    window.show();
    EXPECT_EQ(window.objectName(), "102");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    for (const char* number : {"1032", "1035", "1030", "1029", "1028", "1034", "1033", "1000", "1053"})
        EXPECT_TRUE(Control(&window, number)) << number;
    EXPECT_EQ(Control<QLabel>(&window, "1053")->text(), "Status: OK");
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_TRUE(Control(&window, "129")->isVisible());
    EXPECT_FALSE(Control(&window, "130")->isVisible());
    // Both pages fill the container.
    QWidget* container = Control(&window, "1000");
    EXPECT_EQ(Control(&window, "129")->geometry(), QRect(QPoint(0, 0), container->size()));
    EXPECT_EQ(Control(&window, "130")->geometry(), QRect(QPoint(0, 0), container->size()));
}

TEST(MainWindow, NeverSmallerThan828By648) {
    CFileRecoveryToolDlg window;
    window.show();
    // The request for 500 by 300 is clamped by the minimum size, so both sides stay at or above
    // the limit.
    window.resize(500, 300);
    EXPECT_GE(window.width(), 828);
    EXPECT_GE(window.height(), 648);
}

TEST(MainWindow, MaximiseCoversTheScreenAndRestoreGoesBack) {
    CFileRecoveryToolDlg window;
    window.setGeometry(40, 30, 900, 700);
    window.show();
    const QRect before = window.geometry();
    // "1029" toggles maximise. The geometry taken before the first click must come back exactly
    // after the second.
    QTest::mouseClick(Control(&window, "1029"), Qt::LeftButton);
    EXPECT_TRUE(window.IsMaximized());
    // The whole screen, or as much of it as the smallest size allows.
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_EQ(window.geometry().topLeft(), screen.topLeft());
    // On a screen smaller than the minimum, the window takes the minimum size instead, hence
    // expandedTo.
    EXPECT_EQ(window.size(), screen.size().expandedTo(window.minimumSize()));
    QTest::mouseClick(Control(&window, "1029"), Qt::LeftButton);
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_EQ(window.geometry(), before);
}

TEST(MainWindow, BusyStateSwallowsClicksAndShowsTheWaitCursor) {
    CFileRecoveryToolDlg window;
    window.show();
    auto* maximise = Control<QAbstractButton>(&window, "1029");
    QSignalSpy clicks(maximise, &QAbstractButton::clicked);
    // SetBusy(true) sets the wait cursor as the application's override cursor and makes the button
    // ignore the click, so clicked never fires and the window stays unmaximised.
    window.SetBusy(true);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(window.IsMaximized());
    window.SetBusy(false);
    // After SetBusy(false), no override cursor is left and the same click is delivered.
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

// The close rules: a running scan only gets a hint, a running recovery is asked to stop,
// and only an idle window closes.
struct CloseCase {
    // name becomes the case's suffix in the test name. status is the label text expected after the
    // click, or null when none is checked. closes tells whether the window should end up hidden.
    const char* name;
    bool scanRunning;
    bool recovering;
    const char* status;
    bool closes;
};

class CloseRules : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseRules, FollowWhatIsRunning) {
    const CloseCase& c = GetParam();
    // Without this, closing the only window in the Idle case would make the application quit
    // before the cases that follow.
    QApplication::setQuitOnLastWindowClosed(false);
    CFileRecoveryToolDlg window;
    window.show();
    if (c.recovering) window.ScanPage()->EnterProgressState(true);
    // A running scan is simulated by setting the worker flag directly; it is cleared right after
    // the click, so only the click sees a scan.
    if (c.scanRunning) window.Scan().workerRunning.store(true);
    QTest::mouseClick(Control(&window, "1028"), Qt::LeftButton);
    window.Scan().workerRunning.store(false);
    EXPECT_EQ(window.isVisible(), !c.closes);
    if (c.status) {
        EXPECT_EQ(window.StatusLabel()->text(), c.status);
    }
    if (c.recovering) {
        // A close request during recovery sets the recovery's cancel flag and leaves the window
        // busy, so the busy state is ended here by hand.
        EXPECT_TRUE(window.ScanPage()->RecoveryFlags().cancel.load());
        EXPECT_TRUE(window.IsBusy());  // until the recovery ends it
        window.SetBusy(false);
    }
    // The window manager's close button follows the same rules.
    if (!c.closes) {
        // close() goes through the same rules as the "1028" click, with the scan flag set around
        // it in the same way.
        if (c.scanRunning) window.Scan().workerRunning.store(true);
        window.close();
        window.Scan().workerRunning.store(false);
        EXPECT_TRUE(window.isVisible());
        window.SetBusy(false);
    }
}

// Each case's name field becomes its parameter name in the full test name.
INSTANTIATE_TEST_SUITE_P(
    Busy, CloseRules,
    ::testing::Values(
        CloseCase{"Scanning", true, false, "please wait for stoping scan process first.", false},
        CloseCase{"Recovering", false, true, "please wait for stoping recovery process first.", false},
        CloseCase{"Idle", false, false, nullptr, true}),
    [](const ::testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.name); });

// "1034" is Home. MessageBoxes records the box texts; exactly one must appear, and the page must
// stay at 0.
TEST(MainWindow, HomeWhileScanningAsksToStopTheScanFirst) {
    CFileRecoveryToolDlg window;
    window.show();
    frametest::MessageBoxes boxes;
    window.Scan().workerRunning.store(true);
    QTest::mouseClick(Control(&window, "1034"), Qt::LeftButton);
    window.Scan().workerRunning.store(false);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Please stop the scan first!");
    EXPECT_EQ(window.CurrentPage(), 0);
}

// Receives file URLs from QDesktopServices so they are recorded instead of opened; the moc include
// at the end builds its meta-object.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

TEST(MainWindow, SupportOpensTheReadme) {
    CFileRecoveryToolDlg window;
    window.show();
    UrlCatcher catcher;
    // Only file: URLs go to catcher. The handler is removed before the checks, so a failed check
    // leaves no handler behind.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    QTest::mouseClick(Control(&window, "1033"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The README must exist as a file, not merely be named in the URL.
    const QFileInfo help(catcher.urls[0].toLocalFile());
    EXPECT_EQ(help.fileName(), "README.md");
    EXPECT_TRUE(help.isFile());
}

TEST(MainWindow, DeviceChangesRebuildTheListOnlyWhileNoResultIsShown) {
    const QString image = frametest::Fixture("fat12.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture " << image.toStdString();
    CFileRecoveryToolDlg window({image});
    window.show();
    CMySuperGrid* grid = window.DrivePage()->Grid();
    const int rows = grid->GetItemCount();
    ASSERT_GT(rows, 0);

    // While a result is shown, a device change must leave the grid alone. Deleting a row first
    // makes a rebuild visible as a restored count.
    window.ScanPage()->PathDlg()->SetFirstResultShown(true);
    grid->DeleteItem(grid->GetTreeItem(0));
    window.OnDeviceChange();
    EXPECT_EQ(grid->GetItemCount(), rows - 1);  // untouched
    EXPECT_NE(window.StatusLabel()->text(), "Device changed");

    window.ScanPage()->PathDlg()->SetFirstResultShown(false);
    window.OnDeviceChange();
    EXPECT_EQ(grid->GetItemCount(), rows);  // rebuilt
    EXPECT_EQ(window.StatusLabel()->text(), "Device changed");
}

// Mounting needs rights the machine may not grant, so a failed mount skips the case. The spy then
// waits up to 5000 ms for devicesChanged.
TEST(DeviceMonitor, AMountIsNoticed) {
    DeviceMonitor monitor;
    ASSERT_TRUE(monitor.WatchesMounts());
    QSignalSpy changes(&monitor, &DeviceMonitor::devicesChanged);
    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                    QStringLiteral("frame-test"), dir.path()}) != 0)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    const bool noticed = changes.wait(5000);
    // The tmpfs is unmounted before the check, so the mount does not outlive a failed expectation.
    QProcess::execute(QStringLiteral("umount"), {dir.path()});
    EXPECT_TRUE(noticed);
}

TEST(MainWindow, VersionIsPrintedWithoutAWindow) {
    // Runs the built program at UNDELETE_GUI_PATH. rfind at position 0 checks that the output
    // begins with "undelete-gui ", and it must also contain a dot.
    const command::Result result = command::Run(UNDELETE_GUI_PATH, {"--version"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("undelete-gui ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find('.'), std::string::npos);
}

}  // namespace

#include "main_window_test.moc"
