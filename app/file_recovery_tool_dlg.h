// CFileRecoveryToolDlg (dialog 102): the main window. A frameless, resizable window with
// its own title-bar buttons (minimise 1030, maximise/restore 1029, close 1028), Home (1034)
// and Support (1033), dragged from any empty spot; it hosts the drive page (CListDrive)
// and the scan page (CScanDrive) in the container 1000, one of them shown, with the status
// line (1053) along the bottom. It owns the engine state, the busy state, the scan worker
// with the scan's run control and the reaction to device changes, connects the pages'
// signals, and applies the close rules while a scan or a recovery runs.
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "app/engine_state.h"
#include "controls/elided_label.h"
#include "core/run_control.h"

class BusyState;
class CGdipButton;
class CListDrive;
class CScanDrive;
class DeviceMonitor;
class QLabel;
class ScanProgress;

// The scan run: pause and cancel of the scan worker, and whether it runs.
struct ScanRun {
    app::RunControl control;
    std::atomic<bool> workerRunning{false};
};

class CFileRecoveryToolDlg : public QWidget {
    Q_OBJECT
public:
    // `volumes`: image files or devices named on the command line, listed in the drive grid.
    explicit CFileRecoveryToolDlg(const QStringList& volumes = {}, QWidget* parent = nullptr);
    ~CFileRecoveryToolDlg() override;

    static constexpr int kMinWidth = 828;
    static constexpr int kMinHeight = 648;

    CListDrive* DrivePage() const { return drivePage_; }
    CScanDrive* ScanPage() const { return scanPage_; }
    int CurrentPage() const { return currentPage_; }
    ElidedLabel* StatusLabel() const { return statusLabel_; }
    EngineState& Engine() { return engine_; }
    ScanRun& Scan() { return scanRun_; }

    // Shows `text` on the status line (1053); from a worker thread the text is handed to the
    // user-interface thread in order with the worker's other calls.
    void ShowStatus(const QString& text);
    // The engine progress receiver of a scan: the drive page's bar and label, the status
    // line, the busy state and the question box, under the scan's run control.
    ScanProgress MakeScanProgress();

    // Page 0 the drive page, 1 the scan page; other values change nothing.
    void ShowPage(int page);
    // UM_SET_BUSY.
    void SetBusy(bool on);
    bool IsBusy() const;
    // UM_SHOW_RESULTS: shows `page` and puts the scan page into its scanning arrangement.
    void ShowResults(int page);

    // Starts the scan worker for the drive page's selected row (the drive page's Scan).
    void StartScanWorker();
    bool ScanWorkerRunning() const;

    // Title bar and page commands.
    void OnMinimize();
    void OnMaximizeRestore();
    bool IsMaximized() const { return maximized_; }
    // The close rules: true when the window closed.
    bool OnCloseCommand();
    void OnHome();
    void OnSupport();
    // Back (the scan page's 1042): drive page in front, results cleared, snapshot released,
    // drive list rebuilt.
    void Back();
    // Restarts the engine's volume list and fills the drive grid again (not while a scan runs).
    void RebuildDriveList();
    // A block device appeared or went, or the mount table changed.
    void OnDeviceChange();

signals:
    // The scan worker has ended (its thread is joined).
    void scanWorkerFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void UpdateMaximizeImages();
    Qt::Edges EdgesAt(const QPoint& point) const;
    void ScanWorker();
    void JoinScanWorker();
    void ShutDown();
    void ConnectPages();

    QLabel* iconLabel_;
    QLabel* bannerLabel_;
    CGdipButton* minimizeButton_;
    CGdipButton* maximizeButton_;
    CGdipButton* closeButton_;
    CGdipButton* homeButton_;
    CGdipButton* supportButton_;
    QWidget* container_;
    ElidedLabel* statusLabel_;
    CListDrive* drivePage_ = nullptr;
    CScanDrive* scanPage_ = nullptr;
    BusyState* busy_;
    DeviceMonitor* deviceMonitor_ = nullptr;
    EngineState engine_;
    ScanRun scanRun_;

    int currentPage_ = -1;
    bool maximized_ = false;
    QRect restoredGeometry_;
    bool closing_ = false;
    bool shutDown_ = false;
    std::thread scanWorker_;
    std::atomic<unsigned> scanWorkerGeneration_{0};  // one more for every scan started
};
