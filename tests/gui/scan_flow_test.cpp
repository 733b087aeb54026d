// The road from the drive page to the scan page on the offscreen platform, driven by
// control number: an image named on the command line gets a grid row; a scan of the NTFS
// and FAT samples reaches the scan page and Back returns to a rebuilt drive list; Cancel
// and Pause during the engine phase; a scan that offers nothing stays on the drive page;
// a volume that cannot be read says why; the engine's questions default to No; the
// progress texts.
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "core/scan_driver.h"
#include "app/list_drive.h"
#include "presentation/path_dlg.h"
#include "app/scan_drive.h"
#include "app/scan_progress.h"
#include "app/volume_open_failure.h"
#include "frame_test_support.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/my_super_grid.h"

using frametest::Control;

namespace {

// Selects the grid row of `path`; false when it has none.
bool SelectVolume(CFileRecoveryToolDlg& window, const QString& path) {
    // Walks the rows in order and selects the first whose volume path matches exactly; a second
    // row with the same path is never reached.
    CMySuperGrid* grid = window.DrivePage()->Grid();
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->VolumePath(row) == path) {
            grid->SelectItem(row);
            return true;
        }
    return false;
}

// The same walk without selecting anything; after Back it shows that the rebuilt list still holds
// the image.
bool HasRowFor(CFileRecoveryToolDlg& window, const QString& path) {
    CMySuperGrid* grid = window.DrivePage()->Grid();
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->VolumePath(row) == path) return true;
    return false;
}

// The drive page's idle controls (whether or not the page is in front).
void ExpectDrivePageControlsIdle(CFileRecoveryToolDlg& window) {
    // Both must be shown: the tests click 1036 to start a scan and 1045 to choose file types
    // first. The others, among them the progress bar 1039, the percent label 1047, pause 1038 and
    // cancel 1040, must be hidden.
    EXPECT_FALSE(Control(window.DrivePage(), "1036")->isHidden());
    EXPECT_FALSE(Control(window.DrivePage(), "1045")->isHidden());
    for (const char* hidden : {"1046", "1039", "1047", "1038", "1040"})
        EXPECT_TRUE(Control(window.DrivePage(), hidden)->isHidden()) << hidden;
}

// The drive page in front with its idle controls.
void ExpectDrivePageIdle(CFileRecoveryToolDlg& window) {
    // Page 0 is the drive page. IsBusy must also be false, since the progress test shows the
    // window turns busy at 1000 per mille.
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_TRUE(Control(&window, "129")->isVisible());
    ExpectDrivePageControlsIdle(window);
    EXPECT_FALSE(window.IsBusy());
}

TEST(ScanFlow, GridListsAnImageGivenAsAnArgument) {
    const QString image = frametest::Fixture("ntfs.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    // The image path passed to the constructor is what puts a row for it in the grid; no drive
    // listing is needed.
    CFileRecoveryToolDlg window({image});
    window.show();
    EXPECT_TRUE(HasRowFor(window, image));
    // Found by number on the window rather than through DrivePage(). The ASSERT keeps the loop
    // below from dereferencing a null grid.
    CMySuperGrid* grid = Control<CMySuperGrid>(&window, "4097");
    ASSERT_TRUE(grid);
    bool found = false;
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->VolumePath(row) == image) found = grid->GetItemText(row, 1) == "NTFS";
    EXPECT_TRUE(found);
}

class ScanOfSample : public ::testing::TestWithParam<const char*> {};

TEST_P(ScanOfSample, ReachesTheScanPageAndBackRebuildsTheList) {
    const QString image = frametest::Fixture(GetParam());
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(SelectVolume(window, image));
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    // This is an ASSERT because everything below reads the results state, which exists only once
    // the worker has finished.
    ASSERT_TRUE(frametest::WaitForScanEnd(window));

    // The results state.
    EXPECT_EQ(window.CurrentPage(), 1);
    CScanDrive* page = window.ScanPage();
    EXPECT_GT(page->PathDlg()->List()->RowCount(), 0);
    EXPECT_TRUE(Control(page, "1042")->isVisible());
    EXPECT_TRUE(Control(page, "1043")->isVisible());
    EXPECT_FALSE(Control(page, "1045")->isVisible());
    EXPECT_FALSE(Control(page, "1056")->isVisible());
    EXPECT_EQ(Control<QLabel>(page, "1054")->text(), "Recover:");
    EXPECT_FALSE(page->ScanInProgress());
    EXPECT_TRUE(page->ProgressIdle());
    // The scan page keeps the path as UTF-16, so the QString is converted before comparing.
    EXPECT_EQ(page->VolumePath(), image.toStdU16String());
    ASSERT_TRUE(page->Driver());
    EXPECT_TRUE(page->Driver()->Root());
    EXPECT_FALSE(window.IsBusy());
    ExpectDrivePageControlsIdle(window);  // behind the scan page, back to idle

    // Back: drive page, results gone, snapshot released, list rebuilt.
    window.DrivePage()->Grid()->DeleteItem(window.DrivePage()->Grid()->GetTreeItem(0));
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_EQ(window.StatusLabel()->text(), "Status:OK");
    EXPECT_EQ(page->PathDlg()->List()->RowCount(), 0);
    EXPECT_TRUE(page->PathDlg()->Nodes().empty());
    // The counter is reset to 0 here, which is what lets the second scan number its first file 1
    // again.
    EXPECT_EQ(page->PathDlg()->NodeCounter(), 0);
    EXPECT_FALSE(page->PathDlg()->FirstResultShown());
    EXPECT_TRUE(page->VolumePath().empty());
    EXPECT_FALSE(page->Driver()->Root());
    EXPECT_TRUE(HasRowFor(window, image));
    EXPECT_FALSE(window.IsBusy());

    // A second scan numbers its files from 1 again.
    ASSERT_TRUE(SelectVolume(window, image));
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    ASSERT_TRUE(frametest::WaitForScanEnd(window));
    ASSERT_EQ(window.CurrentPage(), 1);
    ASSERT_FALSE(page->PathDlg()->Nodes().empty());
    EXPECT_EQ(page->PathDlg()->Nodes().front()->number, 1);
}

// Test names take only letters, digits and underscores, so each name is cut at the first dot:
// "ntfs.img" becomes "ntfs" and "fat16.img" becomes "fat16".
INSTANTIATE_TEST_SUITE_P(Samples, ScanOfSample, ::testing::Values("ntfs.img", "fat16.img"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

// Runs `act` on the first modal dialog that opens.
void OnModalDialog(std::function<void(QWidget*)> act) {
    // A modal dialog blocks the click that opens it, so the action must be armed before that
    // click. The timer is created on the heap and polls every 10 ms from inside the dialog's own
    // event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        // The action waits until a modal widget is both registered and shown, so the keys and
        // clicks it sends reach a live dialog.
        if (!dialog || !dialog->isVisible()) return;
        // The timer stops and deletes itself before acting, so `act` runs on one dialog only.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

TEST(ScanFlow, FileTypeButtonCancelChangesNothingAndOkScansWithTheChoice) {
    const QString image = frametest::Fixture("ntfs.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(SelectVolume(window, image));

    // Escape rejects the dialog. The selection keeps its earlier value of 1, no worker starts, and
    // the drive page stays in front.
    OnModalDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QTest::mouseClick(Control(&window, "1045"), Qt::LeftButton);
    EXPECT_EQ(window.ScanPage()->TypeSelection(), 1);
    EXPECT_FALSE(window.ScanWorkerRunning());
    EXPECT_EQ(window.CurrentPage(), 0);

    // Only images (10): of the sample's files only the picture is offered.
    OnModalDialog([](QWidget* dialog) {
        // Unticking 1076, 1077 and 1078 also unticks All files, as the menu test shows. That
        // leaves only the images digit in the tens place, which gives 10.
        for (const char* number : {"1076", "1077", "1078"}) Control<QAbstractButton>(dialog, number)->click();
        // 1046 is the dialog's OK button; accepting it starts the scan straight away.
        Control<QAbstractButton>(dialog, "1046")->click();
    });
    QTest::mouseClick(Control(&window, "1045"), Qt::LeftButton);
    EXPECT_EQ(window.ScanPage()->TypeSelection(), 10);
    ASSERT_TRUE(frametest::WaitForScanEnd(window));
    ASSERT_EQ(window.CurrentPage(), 1);
    const auto& rows = window.ScanPage()->PathDlg()->List()->Rows();
    // Exactly one row is required: every other file in the sample is left out by the type test.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "thumb.bmp");
}

TEST(ScanFlow, CancelDuringTheEnginePhaseReturnsToIdle) {
    const QString image = frametest::Fixture("ntfs.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(SelectVolume(window, image));
    // The worker's first progress report waits for this thread, so both clicks land in the
    // engine phase.
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    // While the scan runs, 1040 takes the place of 1036.
    EXPECT_TRUE(Control(&window, "1040")->isVisible());
    EXPECT_FALSE(Control(&window, "1036")->isVisible());
    QTest::mouseClick(Control(&window, "1040"), Qt::LeftButton);
    // The status changes on the click itself, before the worker has stopped.
    EXPECT_EQ(window.StatusLabel()->text(), "Scan is cancelled");
    ASSERT_TRUE(frametest::WaitForScanEnd(window));
    // Processing pending events lets the queued end-of-scan updates land before the idle state is
    // checked.
    QTest::qWait(0);
    ExpectDrivePageIdle(window);
    EXPECT_EQ(window.StatusLabel()->text(), "Scan is cancelled");
    EXPECT_TRUE(window.ScanPage()->VolumePath().empty());
    EXPECT_FALSE(window.ScanPage()->Driver()->Root());
    // The cancel flag is cleared once the scan ends; otherwise the next scan would stop as soon as
    // it began.
    EXPECT_FALSE(window.Scan().control.Cancelled());
}

TEST(ScanFlow, PauseHoldsTheEngineAndDisablesCancel) {
    const QString image = frametest::Fixture("ntfs.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(SelectVolume(window, image));
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    // Pause is clicked right after the start. Cancel is disabled from then on until the scan
    // resumes.
    QTest::mouseClick(Control(&window, "1038"), Qt::LeftButton);
    EXPECT_FALSE(Control(&window, "1040")->isEnabled());
    // The worker reaches its pause point on its own thread, so the test waits up to 10 s for the
    // paused status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.StatusLabel()->text() == "Scan is paused"; }, 10000));
    // Held: the worker goes on waiting and the page stays as it is.
    const int held = Control<QProgressBar>(&window, "1039")->value();
    // If the bar has not moved after 300 ms while the worker is still alive, the engine is
    // holding.
    QTest::qWait(300);
    EXPECT_TRUE(window.ScanWorkerRunning());
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_EQ(Control<QProgressBar>(&window, "1039")->value(), held);

    // A second click on 1038 resumes the scan. Cancel comes back, and the scan runs on to the
    // results page.
    QTest::mouseClick(Control(&window, "1038"), Qt::LeftButton);
    EXPECT_TRUE(Control(&window, "1040")->isEnabled());
    ASSERT_TRUE(frametest::WaitForScanEnd(window));
    EXPECT_EQ(window.CurrentPage(), 1);
}

TEST(ScanFlow, NoQualifyingFileStaysOnTheDrivePage) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("empty.img"));
    // `-C` creates a new image file of 2048 one-KiB blocks. A freshly made FAT volume has no
    // deleted files to offer. The test is skipped when the tool fails or cannot start, in which
    // case execute returns non-zero.
    if (QProcess::execute(QStringLiteral("mkfs.fat"),
                          {QStringLiteral("-C"), image, QStringLiteral("2048")}) != 0)
        GTEST_SKIP() << "mkfs.fat is not available";
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(SelectVolume(window, image));
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    ASSERT_TRUE(frametest::WaitForScanEnd(window));
    QTest::qWait(0);
    ExpectDrivePageIdle(window);
    EXPECT_EQ(window.StatusLabel()->text(), "No deleted files were found");
    EXPECT_FALSE(window.ScanPage()->PathDlg()->FirstResultShown());
}

TEST(ScanFlow, AVolumeThatCannotBeScannedSaysWhy) {
    const QString image = frametest::Fixture("random.img");
    if (!QFileInfo::exists(image)) GTEST_SKIP() << "no fixture";
    // No image argument is given, since this test never selects a grid row.
    CFileRecoveryToolDlg window;
    window.show();
    // The scan driver is reached directly: the grid does not list what it cannot scan.
    ScanProgress progress = window.MakeScanProgress();
    // ScanVolume reports failure by returning false. The status text arrives as a queued event,
    // hence the qWait below.
    EXPECT_FALSE(window.ScanPage()->ScanVolume(image.toStdU16String(), &progress, window.Scan().control));
    QTest::qWait(0);
    EXPECT_EQ(window.StatusLabel()->text(), "Cannot open " + image + ": not an NTFS, FAT or exFAT volume.");
    EXPECT_TRUE(window.ScanPage()->VolumePath().empty());
}

TEST(ScanFlow, AMissingVolumeSaysSoInTheSystemsWords) {
    CFileRecoveryToolDlg window;
    window.show();
    ScanProgress progress = window.MakeScanProgress();
    // The message ends with the system's own error text, here the one for a missing file.
    EXPECT_FALSE(window.ScanPage()->ScanVolume(u"/nonexistent/none.img", &progress, window.Scan().control));
    QTest::qWait(0);
    EXPECT_EQ(window.StatusLabel()->text(), "Cannot open /nonexistent/none.img: No such file or directory.");
}

TEST(ScanFlow, EnginePathsLoseTheirWindowInMessages) {
    struct Case {
        const char* enginePath;
        const char* path;
    };
    for (const Case& c : {Case{"disk.img@1048576+2097152", "disk.img"}, Case{"disk.img@1048576", "disk.img"},
                          Case{"/dev/sdb", "/dev/sdb"}, Case{"a@b.img", "a@b.img"}, Case{"a@", "a@"},
                          Case{"a@+5", "a@+5"}, Case{"/media/usb/", "/media/usb/"}})
        EXPECT_EQ(PathWithoutWindow(c.enginePath), c.path) << c.enginePath;
}

TEST(ScanFlow, EngineQuestionsDefaultToNo) {
    CFileRecoveryToolDlg window;
    window.show();
    frametest::MessageBoxes boxes;
    ScanProgress progress = window.MakeScanProgress();
    bool answer = true;
    std::atomic<bool> done{false};
    // Ask is called from a second thread, as the scan worker would call it. The main thread keeps
    // processing events in qWaitFor, so the box can be shown and answered while the worker waits.
    std::thread worker([&] {
        answer = progress.Ask(2, u"Go on with the part of the table already read?");
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    // The answer starts as true, so a false here shows that the default button, No, was taken.
    EXPECT_FALSE(answer);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Go on with the part of the table already read?");
    EXPECT_EQ(boxes.LastDefault(), QMessageBox::No);
}

TEST(ScanFlow, ProgressTextsAndPleaseWaitAtTheEnd) {
    struct Case {
        uint32_t perMille;
        const char* text;
    };
    // The per-mille value is rounded to the nearest percent: 537 is 53.7 and gives "54%", and 999
    // is 99.9 and gives "100%".
    for (const Case& c : {Case{0, "0%"}, Case{537, "54%"}, Case{999, "100%"}, Case{1000, "100%"}})
        EXPECT_EQ(PerMilleText(c.perMille), c.text) << c.perMille;

    CFileRecoveryToolDlg window;
    window.show();
    // The scanning controls are shown so the progress bar and the percent label are the ones being
    // updated.
    window.DrivePage()->ShowScanningControls(true);
    ScanProgress progress = window.MakeScanProgress();
    // The bar's value is the per-mille value itself (537), not the percentage.
    progress.Progress(537);
    EXPECT_EQ(Control<QProgressBar>(&window, "1039")->value(), 537);
    EXPECT_EQ(Control<QLabel>(&window, "1047")->text(), "54%");
    EXPECT_FALSE(window.IsBusy());
    // Reaching 1000 also sets "Please wait." and makes the window busy; the last two lines undo
    // both before the window is destroyed.
    progress.Progress(1000);
    EXPECT_EQ(Control<QLabel>(&window, "1047")->text(), "100%");
    EXPECT_EQ(window.StatusLabel()->text(), "Please wait.");
    EXPECT_TRUE(window.IsBusy());
    window.SetBusy(false);
    window.DrivePage()->ShowScanningControls(false);
}

}  // namespace
