// Driver of gui_recover_bench.sh: the desktop program's recovery, timed. Opens the main
// window on Qt's offscreen platform with IMAGE in its drive list, scans it as the user
// would, checks the rows whose shown path (which begins with the volume's path here)
// matches one of the GLOBs (every row without one), answers the destination dialog with DIR and
// times Recover until the recovery worker has ended (the destination flushed).
// Usage: gui_recover_bench IMAGE DIR [GLOB...]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fnmatch.h>
#include <string>
#include <vector>

#include "app/file_recovery_tool_dlg.h"
#include "app/list_drive.h"
#include "app/recovery_worker.h"
#include "app/scan_drive.h"
#include "core/shown_file.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/my_super_grid.h"
#include "presentation/path_dlg.h"
#include "presentation/restore_dlg.h"

namespace {

// Runs the event loop, as the program's own, until `done` holds (looked at every
// millisecond) or `timeoutMs` passed: a QTest wait would sleep 10 ms between its rounds
// of events, and the worker's calls to the user-interface thread would wait for it.
template <typename Done>
bool WaitInEventLoop(Done done, int timeoutMs) {
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    look.start();
    return loop.exec() == 0;
}

template <typename T = QWidget>
T* Control(QWidget* root, const char* number) {
    return root->findChild<T*>(QLatin1String(number));
}

bool Matches(const std::vector<std::string>& globs, const std::string& path) {
    if (globs.empty()) return true;
    for (const std::string& g : globs)
        if (::fnmatch(g.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gui_recover_bench IMAGE DIR [GLOB...]\n");
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);
    std::vector<std::string> globs(argv + 3, argv + argc);

    CFileRecoveryToolDlg window({image});
    window.show();
    CMySuperGrid* grid = window.DrivePage()->Grid();
    int volumeRow = -1;
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->VolumePath(row) == image) volumeRow = row;
    if (volumeRow < 0) {
        std::fprintf(stderr, "%s is not in the drive list\n", argv[1]);
        return 1;
    }
    grid->SelectItem(volumeRow);
    QElapsedTimer scan;
    scan.start();
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    if (!WaitInEventLoop([&] { return !window.ScanWorkerRunning(); }, 600000) || window.CurrentPage() != 1) {
        std::fprintf(stderr, "the scan did not end with results\n");
        return 1;
    }
    const double scanSeconds = double(scan.elapsed()) / 1000.0;

    CScanDrive* page = window.ScanPage();
    CPathDlg* view = page->PathDlg();
    CMyListCtrl* list = view->List();
    int checked = 0;
    for (int row = 0; row < list->RowCount(); ++row) {
        const _sFileNodeInfo* node = view->NodeForRow(row);
        if (node && Matches(globs, app::ShownPathUtf8(*node))) {
            list->SetItemChecked(row, 1);
            ++checked;
        }
    }
    if (checked == 0) {
        const _sFileNodeInfo* node = list->RowCount() ? view->NodeForRow(0) : nullptr;
        std::fprintf(stderr, "no row of %d matches (the first is %s)\n", list->RowCount(),
                     node ? app::ShownPathUtf8(*node).c_str() : "none");
        return 1;
    }

    // The modal windows of the run: the destination dialog gets DIR as a new location;
    // message boxes (errors at the end) are shown on standard error and closed.
    QTimer answers;
    answers.setInterval(5);
    QObject::connect(&answers, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<CSelectDirectoryDlg*>(modal); dialog && dialog->isVisible()) {
            auto* newLocation = Control<QCheckBox>(dialog, "1053");
            if (!newLocation->isChecked())
                QTest::mouseClick(newLocation, Qt::LeftButton, {}, QPoint(5, newLocation->height() / 2));
            Control<QLineEdit>(dialog, "1023")->setText(destination);
            QTest::mouseClick(Control<QPushButton>(dialog, "1045"), Qt::LeftButton);
        }
    });
    answers.start();

    CRecoveryWorker* worker = CRecoveryWorker::Of(page);
    if (!worker) {
        std::fprintf(stderr, "the scan page has no recovery worker\n");
        return 1;
    }
    QString last;
    QObject::connect(worker, &CRecoveryWorker::statusText, [&](const QString& text) { last = text; });
    // The run is awaited in an event loop, as the program's own: it serves the worker's
    // calls the moment they come (a polling wait would sleep between them).
    QEventLoop loop;
    QObject::connect(worker, &CRecoveryWorker::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(3600000, &loop, [&] { loop.exit(1); });
    QElapsedTimer recovery;
    recovery.start();
    QTest::mouseClick(Control(page, "1043"), Qt::LeftButton);
    if (loop.exec() != 0) {
        std::fprintf(stderr, "the recovery did not end\n");
        return 1;
    }
    worker->Wait();
    const double recoverySeconds = double(recovery.elapsed()) / 1000.0;
    std::printf("scan %.3f s, %d rows checked, recovery %.3f s: %s\n", scanSeconds, checked, recoverySeconds,
                qPrintable(last));
    return 0;
}
