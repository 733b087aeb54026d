/*
 * Builds and runs the frameless main window: a self-drawn title bar with its own buttons, a
 * container holding the drive page and the scan page (one visible at a time), and a status line.
 * It owns the engine state, the busy state and the device monitor. Each scan runs on a worker
 * thread that reaches the user-interface thread through blocking RunOnUiThread calls and queued
 * calls. A running flag and a generation counter keep scans and joins apart. Closing, going home
 * and rebuilding the drive list are refused while a scan or recovery still uses the results.
 */
#include "app/file_recovery_tool_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "app/busy_state.h"
#include "app/device_monitor.h"
#include "app/export_scan_result.h"
#include "app/help_document.h"
#include "app/list_drive.h"
#include "app/page_style.h"
#include "app/scan_drive.h"
#include "app/preview_action.h"
#include "app/recovery_worker.h"
#include "app/scan_progress.h"
#include "app/ui_call.h"
#include "controls/elided_label.h"
#include "controls/gdip_button.h"
#include "controls/resource_image.h"
#include "platform/codepage.h"
#include "presentation/my_super_grid.h"
#include "presentation/path_dlg.h"

namespace {

// Window geometry (pixels).
constexpr int kEdgeGrip = 6;  // a press this close to an edge resizes the window
constexpr int kContainerLeft = 8;
// Height of the title band: the banner and the Home and Support buttons are centred in it, and the
// pages start below it.
constexpr int kContainerTop = 56;
constexpr int kStatusHeight = 22;
constexpr int kStatusBottomGap = 3;
// 28 pixels: the status line's 22, its 3-pixel gap to the bottom, and 3 more between the container
// and the status line.
constexpr int kContainerBottomGap = kStatusHeight + kStatusBottomGap + 3;
constexpr int kTitleButtonTop = 6;
constexpr int kTitleButtonGap = 2;
constexpr int kIconSize = 32;

// Makes a title-bar button from two image resources. NoFocus keeps a click from taking keyboard
// focus away from the page's grid.
CGdipButton* MakeTitleButton(QWidget* parent, const char* number, int normal, int second,
                             const QString& tip) {
    auto* button = new CGdipButton(parent);
    button->setObjectName(QLatin1String(number));
    button->LoadBitmaps(normal, second);
    button->SetToolTipText(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// Order matters here. The pages receive engine_ only after Startup has run. ConnectPages needs
// both pages to exist. Layout sizes them, and ShowPage(0) leaves only the drive page visible.
CFileRecoveryToolDlg::CFileRecoveryToolDlg(const QStringList& volumes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QApplication::applicationDisplayName());
    const QIcon icon(ResourceImage(ResourceKind::Icon, 128));
    if (!icon.isNull()) setWindowIcon(icon);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kAccentBlue);
    setPalette(background);
    // Mouse tracking delivers moves with no button pressed, so mouseMoveEvent can show a resize
    // cursor near an edge.
    setMouseTracking(true);

    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName(QStringLiteral("1032"));
    iconLabel_->setPixmap(ResourceImage(ResourceKind::Icon, 128, QSize(kIconSize, kIconSize)));
    bannerLabel_ = new QLabel(this);
    bannerLabel_->setObjectName(QStringLiteral("1035"));
    bannerLabel_->setPixmap(ResourceImage(ResourceKind::Bitmap, 173));
    // The banner and icon let presses through to the window, so pressing them drags the window as
    // well.
    bannerLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    minimizeButton_ = MakeTitleButton(this, "1030", 152, 151, QStringLiteral("Minimize"));
    maximizeButton_ = MakeTitleButton(this, "1029", 150, 149, QStringLiteral("Maximize"));
    closeButton_ = MakeTitleButton(this, "1028", 148, 147, QStringLiteral("Close"));
    homeButton_ = MakeImageButton(this, "1034", 176, QStringLiteral("Home"));
    supportButton_ = MakeImageButton(this, "1033", 159, QStringLiteral("Support"));

    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("1000"));

    // One line: a text wider than the window is drawn cut off, whole in its tool tip.
    statusLabel_ = new ElidedLabel(QStringLiteral("Status: OK"), this);
    statusLabel_->setObjectName(QStringLiteral("1053"));
    statusLabel_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette black = statusLabel_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    statusLabel_->setPalette(black);
    // PlainText keeps a status text that contains markup characters, such as a file name with "<",
    // from being read as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);

    // Parented to the window, so it is deleted with it; its destructor then ends any busy state
    // still on.
    busy_ = new BusyState(this);

    connect(minimizeButton_, &QAbstractButton::clicked, this, &CFileRecoveryToolDlg::OnMinimize);
    connect(maximizeButton_, &QAbstractButton::clicked, this, &CFileRecoveryToolDlg::OnMaximizeRestore);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
    connect(homeButton_, &QAbstractButton::clicked, this, &CFileRecoveryToolDlg::OnHome);
    connect(supportButton_, &QAbstractButton::clicked, this, &CFileRecoveryToolDlg::OnSupport);

    // The result is not checked here; a null Api() is tested where it matters, as in the no-volume
    // message below.
    engine_.Startup();

    setMinimumSize(kMinWidth, kMinHeight);
    // setMinimumSize comes first, so the window is never resized below kMinWidth by kMinHeight.
    resize(960, 700);
    drivePage_ = new CListDrive(engine_, volumes, container_);
    scanPage_ = new CScanDrive(engine_, container_);
    ConnectPages();
    Layout();
    ShowPage(0);
    // The keyboard starts in the drive list.
    drivePage_->Grid()->setFocus();

    // With nothing to list and nothing named, say so once, without holding up the start
    // (the window stays usable: a disk image can still be added).
    if (engine_.Api() && engine_.VolumeListState() == 1 && volumes.isEmpty()) {
        // The box is modeless and deletes itself on close. The zero timer shows it from the event
        // loop, so the constructor does not wait and the box appears once the loop runs.
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Volume Info"),
                                    QStringLiteral("No voulmes available"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, box, &QWidget::show);
    }

    // Its devicesChanged arrives only after the quiet period, and OnDeviceChange decides whether
    // the list may be rebuilt.
    deviceMonitor_ = new DeviceMonitor(this);
    connect(deviceMonitor_, &DeviceMonitor::devicesChanged, this, &CFileRecoveryToolDlg::OnDeviceChange);
}

CFileRecoveryToolDlg::~CFileRecoveryToolDlg() {
    // A scan still running is stopped; its calls into this window are served meanwhile.
    if (scanWorker_.joinable()) {
        // Unpausing and cancelling lets the worker run to its end. The wait loop handles events in
        // 20 ms slices so the worker's blocking RunOnUiThread calls can finish; joining at once
        // could leave both threads waiting on each other.
        scanRun_.control.SetPaused(false);
        scanRun_.control.Cancel();
        while (scanRun_.workerRunning.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        JoinScanWorker();
    }
    // shutDown_ guards ShutDown, so after a close through OnCloseCommand this call does nothing.
    ShutDown();
}

// Wires both pages to the window and to each other. It is called once from the constructor, after
// both pages exist.
void CFileRecoveryToolDlg::ConnectPages() {
    // The drive page.
    connect(drivePage_, &CListDrive::statusText, this, &CFileRecoveryToolDlg::ShowStatus);
    connect(drivePage_, &CListDrive::busyRequested, this, &CFileRecoveryToolDlg::SetBusy);
    connect(drivePage_, &CListDrive::scanRequested, this, &CFileRecoveryToolDlg::StartScanWorker);
    connect(drivePage_, &CListDrive::typeSelectionChosen, scanPage_, &CScanDrive::SetTypeSelection);
    connect(drivePage_, &CListDrive::allChancesChosen, scanPage_, &CScanDrive::SetAllChances);
    connect(drivePage_, &CListDrive::codePageChosen, this, [this](uint32_t codePage) {
        // The same setting as the command line's --codepage; a scan reads it when it starts.
        if (platform::SetOemCodePage(codePage))
            ShowStatus(QStringLiteral("FAT short names are read in code page %1 from the next scan on.")
                           .arg(codePage));
        else
            ShowStatus(QStringLiteral("This system cannot decode code page %1.").arg(codePage));
        // Shows the code page actually in effect, so after a refused choice the drive page goes
        // back to the previous one.
        drivePage_->ShowCodePage(platform::OemCodePage());
    });
    // Pause and cancel from either page act on the same scanRun_.control that the worker reads.
    connect(drivePage_, &CListDrive::pauseToggled, this,
            [this](bool paused) { scanRun_.control.SetPaused(paused); });
    connect(drivePage_, &CListDrive::cancelRequested, this, [this] { scanRun_.control.Cancel(); });
    // The scan page (its signals may come from the scan worker: queued, in order).
    connect(scanPage_, &CScanDrive::statusText, this, &CFileRecoveryToolDlg::ShowStatus);
    connect(scanPage_, &CScanDrive::busyRequested, this, &CFileRecoveryToolDlg::SetBusy);
    connect(scanPage_, &CScanDrive::resultsShown, this, &CFileRecoveryToolDlg::ShowResults);
    connect(scanPage_, &CScanDrive::backRequested, this, &CFileRecoveryToolDlg::Back);
    // Each walk starts with the progress bar at zero.
    connect(scanPage_, &CScanDrive::walkStarted, drivePage_, [this] { drivePage_->SetProgress(0); });
    connect(scanPage_, &CScanDrive::scanPauseToggled, this,
            [this](bool paused) { scanRun_.control.SetPaused(paused); });
    connect(scanPage_, &CScanDrive::scanCancelRequested, this, [this] { scanRun_.control.Cancel(); });
    // The scan page's actions: recovery, scan result files, preview.
    InstallRecovery(*scanPage_);
    InstallScanResultFiles(*scanPage_, *drivePage_);
    InstallPreview(*scanPage_);
}

// Callable from any thread. Off the user-interface thread it reposts itself as a queued call
// holding a copy of text, so the label is only ever touched on its own thread.
void CFileRecoveryToolDlg::ShowStatus(const QString& text) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { ShowStatus(text); }, Qt::QueuedConnection);
        return;
    }
    statusLabel_->SetText(text);
    statusLabel_->show();
    statusLabel_->update();
}

// Bundles the callbacks the scan reports through. Progress in per mille goes unchanged to the
// drive page (500 at half done), busy state and status text go to this window. drivePage_ is
// checked because ShutDown clears it.
ScanProgress CFileRecoveryToolDlg::MakeScanProgress() {
    ScanProgress::Targets targets;
    targets.progress = [this](uint32_t perMille) {
        if (drivePage_) drivePage_->SetProgress(int(perMille));
    };
    targets.setBusy = [this](bool on) { SetBusy(on); };
    targets.status = [this](const QString& text) { ShowStatus(text); };
    return ScanProgress(scanRun_.control, this, std::move(targets));
}

// Runs at most once, from OnCloseCommand or the destructor. The device monitor goes first, so no
// device change reaches pages that are being deleted. The pages go before engine_.Shutdown because
// they point into the snapshot and the volume.
void CFileRecoveryToolDlg::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    delete deviceMonitor_;
    deviceMonitor_ = nullptr;
    // The pages hold pointers into the snapshot and the volume; they go first.
    delete scanPage_;
    scanPage_ = nullptr;
    delete drivePage_;
    drivePage_ = nullptr;
    engine_.Shutdown();
    // No scan is left to stop or hold.
    scanRun_.control.Reset();
}

// ---- pages, busy state, results ----

void CFileRecoveryToolDlg::ShowPage(int page) {
    // Only page 0 (drives) and page 1 (scan results) exist; asking for the current page again does
    // nothing.
    if (page == currentPage_ || (page != 0 && page != 1)) return;
    currentPage_ = page;
    if (drivePage_) drivePage_->setVisible(page == 0);
    if (scanPage_) scanPage_->setVisible(page == 1);
}

void CFileRecoveryToolDlg::SetBusy(bool on) { busy_->Set(on); }

bool CFileRecoveryToolDlg::IsBusy() const { return busy_->IsOn(); }

// Shows the page named by the scan page's signal, then puts the scan page into its scanning state.
void CFileRecoveryToolDlg::ShowResults(int page) {
    ShowPage(page);
    if (scanPage_) scanPage_->EnterScanningState();
}

// ---- the scan worker ----

void CFileRecoveryToolDlg::StartScanWorker() {
    // Refuses while a worker runs. A finished scan whose queued join has not run yet is joined
    // here, because assigning to a joinable std::thread would terminate the program.
    if (scanRun_.workerRunning.load() || !scanPage_ || !drivePage_) return;
    JoinScanWorker();
    // A scan that offered nothing still holds its snapshot; the new scan replaces it.
    scanPage_->ReleaseResults();
    scanRun_.control.Reset();
    // Set before the thread starts, so a second request straight after this one is refused.
    scanRun_.workerRunning.store(true);
    // Numbers the scans, so a finished worker's queued join can tell whether scanWorker_ still
    // holds its own thread.
    ++scanWorkerGeneration_;
    scanWorker_ = std::thread(&CFileRecoveryToolDlg::ScanWorker, this);
}

bool CFileRecoveryToolDlg::ScanWorkerRunning() const { return scanRun_.workerRunning.load(); }

// Runs on the worker thread. It reads the selected volume through a blocking UI call, so path is
// filled before use. It then scans and, back on the UI thread, hides the scanning controls.
// Finally it either leaves the scanning state with the results shown or returns to the drive page
// when nothing was scanned.
void CFileRecoveryToolDlg::ScanWorker() {
    QString path;
    RunOnUiThread(this, [&] { path = drivePage_->SelectedVolumePath(); });
    ScanProgress progress = MakeScanProgress();
    // ScanVolume runs on this thread; its reports reach the UI through the targets that
    // MakeScanProgress builds.
    const bool scanned = scanPage_->ScanVolume(path.toStdU16String(), &progress, scanRun_.control);
    RunOnUiThread(this, [&] {
        if (scanned) {
            drivePage_->ShowScanningControls(false);
            scanPage_->LeaveScanningState();
        } else {
            if (currentPage_ == 1) ShowPage(0);
            drivePage_->ShowScanningControls(false);
        }
    });
    // Cleared before the join is queued, so a scan requested from now on may start, joining this
    // thread itself.
    scanRun_.workerRunning.store(false);
    // Joined on the user-interface thread, unless a new scan has started meanwhile (which
    // joined this thread before starting its own; thread ids are reused, so the scans are
    // told apart by number).
    QMetaObject::invokeMethod(
        this,
        [this, generation = scanWorkerGeneration_.load()] {
            // For example, scan 1 finishes and queues its join with generation 1. Scan 2 then
            // starts, joins scan 1 and raises the count to 2. When the queued call runs, 2 differs
            // from 1, so scan 2's thread is left alone.
            if (scanWorkerGeneration_.load() == generation) JoinScanWorker();
            // scanWorkerFinished is emitted whether or not this call did the join.
            emit scanWorkerFinished();
        },
        Qt::QueuedConnection);
}

void CFileRecoveryToolDlg::JoinScanWorker() {
    // join on a thread that is not joinable throws, hence the check; a second call does nothing.
    if (scanWorker_.joinable()) scanWorker_.join();
}

// ---- commands ----

void CFileRecoveryToolDlg::OnMinimize() { showMinimized(); }

// Maximizing is done by hand for the frameless window. It saves the geometry and fills the
// screen's available area, which leaves out panels; restoring puts the saved geometry back.
void CFileRecoveryToolDlg::OnMaximizeRestore() {
    if (!maximized_) {
        restoredGeometry_ = geometry();
        // Falls back to the primary screen when the window has no screen yet.
        QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where) setGeometry(where->availableGeometry());
        maximized_ = true;
    } else {
        setGeometry(restoredGeometry_);
        show();
        maximized_ = false;
    }
    UpdateMaximizeImages();
}

// The image pair and tool tip follow maximized_, so the button always offers the opposite action.
void CFileRecoveryToolDlg::UpdateMaximizeImages() {
    if (maximized_) {
        maximizeButton_->LoadBitmaps(154, 153);
        maximizeButton_->SetToolTipText(QStringLiteral("Restore"));
    } else {
        maximizeButton_->LoadBitmaps(150, 149);
        maximizeButton_->SetToolTipText(QStringLiteral("Maximize"));
    }
}

// Returns whether the window closes. A running scan refuses the close. A running recovery is asked
// to cancel while the window stays, still busy. Otherwise the scan control is cancelled,
// everything is torn down, and closing_ lets closeEvent accept the close().
bool CFileRecoveryToolDlg::OnCloseCommand() {
    if (ScanWorkerRunning()) {
        ShowStatus(QStringLiteral("please wait for stoping scan process first."));
        return false;
    }
    // Turned on before the recovery check; while a recovery runs, the busy state stays on until
    // the recovery ends it.
    SetBusy(true);
    if (scanPage_ && !scanPage_->ProgressIdle()) {
        // The recovery stops before its next file and then ends the busy state.
        ShowStatus(QStringLiteral("please wait for stoping recovery process first."));
        scanPage_->RecoveryFlags().Cancel();
        return false;
    }
    scanRun_.control.Cancel();
    ShutDown();
    // Must be set before close(), which sends the closeEvent that checks it.
    closing_ = true;
    close();
    return true;
}

// Home goes back only from the results page, and only while no scan or recovery is using the
// results.
void CFileRecoveryToolDlg::OnHome() {
    if (ScanWorkerRunning()) {
        QMessageBox::information(this, QApplication::applicationDisplayName(),
                                 QStringLiteral("Please stop the scan first!"));
        return;
    }
    if (scanPage_ && !scanPage_->ProgressIdle()) {
        // Going back would free the results the recovery is writing.
        QMessageBox::information(this, QApplication::applicationDisplayName(),
                                 QStringLiteral("Please stop the recovery first!"));
        return;
    }
    if (currentPage_ == 1 && scanPage_) {
        Back();
        ShowStatus(QStringLiteral("Status:OK"));
    }
}

// Frees the results and rebuilds the drive list inside a busy state, so input to the window is
// swallowed meanwhile.
void CFileRecoveryToolDlg::Back() {
    if (!scanPage_ || !drivePage_) return;
    SetBusy(true);
    if (currentPage_ == 1) ShowPage(0);
    scanPage_->ReleaseResults();
    RebuildDriveList();
    SetBusy(false);
    ShowStatus(QStringLiteral("Status:OK"));
}

void CFileRecoveryToolDlg::RebuildDriveList() {
    // The engine's volume and the snapshot on it are in use while a scan runs.
    if (ScanWorkerRunning() || !drivePage_ || !scanPage_) return;
    // A scan with no file to offer still holds its snapshot on the shared volume.
    if (!scanPage_->PathDlg()->FirstResultShown()) scanPage_->ReleaseResults();
    drivePage_->RebuildDriveList();
}

// Looks for README.md through HelpDocumentPath in the program's folder and opens it with the
// desktop's default handler. Either failure is reported on the status line.
void CFileRecoveryToolDlg::OnSupport() {
    const QString help = HelpDocumentPath(QCoreApplication::applicationDirPath());
    if (help.isEmpty()) {
        ShowStatus(QStringLiteral("The help file README.md was not found beside the program"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        ShowStatus(QStringLiteral("No program to show %1 was found; open it with a text viewer").arg(help));
}

// Runs after the device monitor's quiet period. Once any result is shown, the list stays as it is
// until Back rebuilds it.
void CFileRecoveryToolDlg::OnDeviceChange() {
    // The list is left alone while results are shown or a scan uses the engine.
    if (!scanPage_ || scanPage_->PathDlg()->FirstResultShown() || ScanWorkerRunning() || !drivePage_) return;
    RebuildDriveList();
    ShowStatus(QStringLiteral("Device changed"));
}

// ---- window frame ----

Qt::Edges CFileRecoveryToolDlg::EdgesAt(const QPoint& point) const {
    // Edges within kEdgeGrip pixels of point, in window coordinates. For example, in a 960 by 700
    // window, (2, 697) gives Left and Bottom, since 2 < 6 and 697 >= 694. A maximized window has
    // no resize edges.
    Qt::Edges edges;
    if (maximized_) return edges;
    if (point.x() < kEdgeGrip) edges |= Qt::LeftEdge;
    if (point.x() >= width() - kEdgeGrip) edges |= Qt::RightEdge;
    if (point.y() < kEdgeGrip) edges |= Qt::TopEdge;
    if (point.y() >= height() - kEdgeGrip) edges |= Qt::BottomEdge;
    return edges;
}

void CFileRecoveryToolDlg::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and presses before the native window exists, get the default handling.
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // An empty spot drags the window; its edges resize it.
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    const Qt::Edges edges = EdgesAt(at);
    if (edges)
        windowHandle()->startSystemResize(edges);
    else
        windowHandle()->startSystemMove();
    event->accept();
}

void CFileRecoveryToolDlg::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    // Corners need two edges: top-left and bottom-right share one diagonal cursor, top-right and
    // bottom-left the other. A single edge gets a horizontal or vertical cursor.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

// A close not started by OnCloseCommand, such as the window manager's, is ignored and rerouted, so
// the same scan and recovery checks apply.
void CFileRecoveryToolDlg::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // The window manager's close follows the close button's rules.
    event->ignore();
    OnCloseCommand();
}

void CFileRecoveryToolDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Places every child by hand from the window size. It is called from resizeEvent and once from the
// constructor after the pages exist.
void CFileRecoveryToolDlg::Layout() {
    const int w = width();
    const int h = height();
    iconLabel_->setGeometry(10, 10, kIconSize, kIconSize);
    const QSize banner = bannerLabel_->pixmap().isNull()
                             ? QSize(0, 0)
                             : bannerLabel_->pixmap().deviceIndependentSize().toSize();
    // Centres the banner in the 56-pixel title band; a banner taller than the band starts at 0.
    bannerLabel_->setGeometry(50, std::max(0, (kContainerTop - banner.height()) / 2), banner.width(),
                              banner.height());

    // Title-bar buttons keep their top and their distance to the right edge.
    int right = w - 8;
    // Right to left: close, maximize, minimize, each 2 pixels from the next, starting 8 pixels in
    // from the right edge.
    for (CGdipButton* button : {closeButton_, maximizeButton_, minimizeButton_}) {
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), kTitleButtonTop, size.width(), size.height());
        right -= size.width() + kTitleButtonGap;
    }
    // A 14-pixel gap separates the window buttons from Support and Home.
    right -= 14;
    for (CGdipButton* button : {supportButton_, homeButton_}) {
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), std::max(2, (kContainerTop - size.height()) / 2),
                            size.width(), size.height());
        right -= size.width() + 6;
    }

    // For example, a 960 by 700 window gives a 944 by 616 container: 960 - 16 wide and 700 - 56 -
    // 28 high.
    container_->setGeometry(kContainerLeft, kContainerTop, w - 2 * kContainerLeft,
                            h - kContainerTop - kContainerBottomGap);
    const QRect pageRect(QPoint(0, 0), container_->size());
    if (drivePage_) drivePage_->setGeometry(pageRect);
    if (scanPage_) scanPage_->setGeometry(pageRect);
    // For a 700-pixel window the status line starts at y = 700 - 3 - 22 = 675.
    statusLabel_->setGeometry(12, h - kStatusBottomGap - kStatusHeight, w - 24, kStatusHeight);
}
