// The frame's screenshot scenes (see screenshot_context.h) and the context's helpers.
#include "tools/screenshots/screenshot_context.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "app/file_recovery_tool_dlg.h"
#include "app/list_drive.h"
#include "presentation/path_dlg.h"
#include "app/scan_drive.h"
#include "controls/check3_tree_ctrl.h"
#include "presentation/filter_dlg.h"
#include "presentation/find_dlg.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/my_super_grid.h"
#include "presentation/scan_menu_dlg.h"

namespace {

// Five rounds of processEvents, each taking at most 20 ms (about 100 ms in all), so pending layout
// and paint events run before a widget is grabbed.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// ---- the frame's own scenes ----

void DrivePage(ScreenshotContext& context) {
    context.window->ShowStatus(QStringLiteral("Status: OK"));
    // The result of SelectVolume is ignored: the picture is taken even when no row matched.
    context.SelectVolume(context.Volume());
    context.Save(QStringLiteral("drive-page"), context.window);
}

void FileTypeDialog(ScreenshotContext& context) {
    // The dialog is shown, given time to lay out, grabbed, and then rejected, so it is closed
    // before the next scene runs.
    CScanMenuDlg dialog(context.window);
    dialog.show();
    Settle();
    context.Save(QStringLiteral("file-type-dialog"), &dialog);
    dialog.reject();
}

void DrivePageScanning(ScreenshotContext& context) {
    // The engine phase as it looks a little way in (a real scan of a sample image is over
    // before a picture could be taken).
    CListDrive* page = context.window->DrivePage();
    // The progress value is set by hand; afterwards the controls and the status are put back so
    // that later scenes find the drive page as it was.
    page->ShowScanningControls(true);
    page->SetProgress(420);
    context.window->ShowStatus(QStringLiteral("Scan has started"));
    Settle();
    context.Save(QStringLiteral("drive-page-scanning"), context.window);
    page->ShowScanningControls(false);
    context.window->ShowStatus(QStringLiteral("Status: OK"));
}

void ScanPage(ScreenshotContext& context) {
    // When this succeeds, the window stays on the results page (page 1), which scene 45 depends
    // on.
    if (!context.SelectVolume(context.Volume()) || !context.ScanSelected()) {
        std::fprintf(stderr, "screenshots: the scan of %s showed no results\n", qPrintable(context.Volume()));
        ++context.failures;
        return;
    }
    context.Save(QStringLiteral("scan-page"), context.window);
}

void ScanPageScanning(ScreenshotContext& context) {
    CScanDrive* page = context.window->ScanPage();
    // Runs only when an earlier scene left the window on the results page; otherwise the picture
    // is skipped without counting a failure.
    if (context.window->CurrentPage() != 1) return;
    page->EnterScanningState();
    page->SetProgressPosition(63);
    Settle();
    context.Save(QStringLiteral("scan-page-scanning"), context.window);
    page->LeaveScanningState();
}

void ResultsView(ScreenshotContext& context) {
    // Goes back first so that the drive grid can select another volume; all chances are switched
    // on only for this scan and switched off again even when the scan fails.
    context.BackToDrives();
    const QString volume = context.Volume(QStringLiteral("cases16.img"));
    // Files rated "Poor" and "None" listed too ("Show files with a poor chance"), so the
    // picture shows every chance colour.
    CScanDrive* page = context.window->ScanPage();
    page->SetAllChances(true);
    const bool scanned = context.SelectVolume(volume) && context.ScanSelected();
    page->SetAllChances(false);
    if (!scanned) {
        std::fprintf(stderr, "screenshots: the scan of %s showed no results\n", qPrintable(volume));
        ++context.failures;
        return;
    }
    CPathDlg* view = page->PathDlg();
    CMyListCtrl* list = view->List();
    // Some rows checked, among them one of the two files of one folder (partly checked).
    std::map<QString, std::vector<int>> rowsByFolder;
    for (int row = 0; row < list->RowCount(); ++row)
        rowsByFolder[list->Rows()[size_t(row)].path].push_back(row);
    int partly = -1;
    for (const auto& [folder, rows] : rowsByFolder)
        if (rows.size() >= 2) {
            partly = rows.front();
            break;
        }
    if (partly >= 0) list->SetItemChecked(partly, 1);
    for (int row = 0; row < list->RowCount(); ++row) {
        const FileListItem& item = list->Rows()[size_t(row)];
        if (rowsByFolder[item.path].size() == 1 && row % 2 == 0) list->SetItemChecked(row, 1);
    }
    view->Tree()->expandAll();
    // Selects row 2, or the last row when the list has fewer than three.
    list->selectRow(std::min(2, list->RowCount() - 1));
    Settle();
    context.Save(QStringLiteral("results-view"), context.window);
}

void FindDialog(ScreenshotContext& context) {
    CFindDlg dialog(context.window);
    dialog.show();
    Settle();
    context.Save(QStringLiteral("find-dialog"), &dialog);
    dialog.reject();
}

void FilterDialog(ScreenshotContext& context) {
    CFilterDlg dialog(context.window);
    dialog.show();
    Settle();
    context.Save(QStringLiteral("filter-dialog"), &dialog);
    dialog.reject();
}

}  // namespace

// main adds the other scene lists and stable-sorts them by this number, so these scenes are
// interleaved with 80, 85, 90 and 100.
std::vector<ScreenshotScene> FrameScenes() {
    return {{10, "drive page", &DrivePage},
            {20, "file-type dialog", &FileTypeDialog},
            {30, "drive page while scanning", &DrivePageScanning},
            {40, "scan page", &ScanPage},
            {45, "scan page while scanning", &ScanPageScanning},
            {50, "results view", &ResultsView},
            {60, "find dialog", &FindDialog},
            {70, "filter dialog", &FilterDialog}};
}

// Settles before grabbing; a null widget gives a null pixmap, which counts as a failure just as a
// failed write does. On success, the path is printed on stdout.
bool ScreenshotContext::Save(const QString& name, QWidget* widget) {
    Settle();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const QPixmap picture = widget ? widget->grab() : QPixmap();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        ++failures;
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// done is tested before the deadline, so a condition that already holds returns true at once; main
// passes a condition that is always false just to run the event loop for 100 ms.
bool ScreenshotContext::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Matches only the last component of each path, and the first match wins; an empty fileName skips
// the search and gives the first volume, or an empty string when there are no volumes.
QString ScreenshotContext::Volume(const QString& fileName) const {
    if (!fileName.isEmpty())
        for (const QString& volume : volumes)
            if (QFileInfo(volume).fileName() == fileName) return volume;
    return volumes.isEmpty() ? QString() : volumes.front();
}

// Compares both the raw path and the absolute path, so a relative path from the command line still
// matches the grid's row; rows with no path are skipped, and the first matching row is selected.
bool ScreenshotContext::SelectVolume(const QString& volumePath) {
    CMySuperGrid* grid = window->DrivePage()->Grid();
    const QString wanted = QFileInfo(volumePath).absoluteFilePath();
    for (int row = 0; row < grid->GetItemCount(); ++row) {
        const QString path = grid->VolumePath(row);
        if (!path.isEmpty() && (path == volumePath || QFileInfo(path).absoluteFilePath() == wanted)) {
            grid->SelectItem(row);
            return true;
        }
    }
    return false;
}

// Starts the scan as the Scan button does and waits for the worker with WaitFor's default limit of
// 60 s; the result is true only if the window then shows the results page.
bool ScreenshotContext::ScanSelected() {
    window->DrivePage()->OnScan();
    if (!WaitFor([this] { return !window->ScanWorkerRunning(); })) return false;
    Settle();
    return window->CurrentPage() == 1;
}

// Goes back only from the results page, but lets events settle in either case.
void ScreenshotContext::BackToDrives() {
    if (window->CurrentPage() == 1) window->Back();
    Settle();
}
