// CScanDrive (dialog 130): the scan page, the main window's second page. It holds the
// scanned volume and its snapshot while the results are shown, hosts the results view
// (CPathDlg) in its one tab "PATH", and has the Preview, Find, Filter and Export buttons
// across the top and Back, Recover, Pause and Cancel with a progress bar and two labels
// at the bottom. ScanVolume and RunSnapshot are the scan driver the scan worker runs.
//
// Recovery, export and preview are built on this page by their own code, which the main
// window installs: it connects to the signals recoverRequested, exportRequested and
// previewRequested, uses the progress arrangement (EnterProgressState,
// SetProgressLabelText, SetProgressPosition), the recovery's run control (RecoveryFlags:
// Cancel and Pause act on it while no scan runs), the results (PathDlg, Driver, VolumePath)
// and reports through ShowStatus and RequestBusy. The page knows nothing of the window: it
// emits signals, and the main window connects them.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/run_control.h"
#include "engine/interface.h"
#include "presentation/filter_dlg.h"

class CGdipButton;
class EngineState;
class CPathDlg;
class CTabCtrlSSL;
class QLabel;
class QProgressBar;
struct ScanWalkRecord;
namespace app {
class ScanDriver;
class ScanObserver;
}  // namespace app

class CScanDrive : public QWidget {
    Q_OBJECT
public:
    // `engine` outlives the page; its scan driver holds the scanned volume.
    explicit CScanDrive(EngineState& engine, QWidget* parent = nullptr);
    ~CScanDrive() override;

    // ---- scan driver: run by the scan worker (or, in tests, on the user-interface thread) ----
    // Opens `path` (the engine's volume path), takes the snapshot with `observer` as the
    // progress callback's receiver and runs the results walk under `run` (pause, cancel).
    // True when a snapshot was taken (with or without offered files); false when nothing
    // could be scanned.
    bool ScanVolume(const std::u16string& path, app::ScanObserver* observer, app::RunControl& run);
    bool RunSnapshot(app::ScanObserver* observer);

    // ---- user-interface thread ----
    // Progress on: labels 1054, 1055 and bar 1044 shown, Back and Recover hidden, Pause and
    // Cancel shown, progressIdle 0. Off: the reverse, progressIdle 1.
    void EnterProgressState(bool on);
    // UM_SHOW_RESULTS: progress on with label "scan:" for a running scan.
    void EnterScanningState();
    // The results state after a finished scan walk: progress off, label "Recover:".
    void LeaveScanningState();
    void SetProgressLabelText(const QString& text);  // label 1054
    void SetProgressPosition(int percent);           // bar 1044 (0..100) and label 1055 "N%"

    // Clears the results and releases the snapshot and the volume (Back without the page
    // switch and the rebuild; also before a new scan replaces the results).
    void ReleaseResults();
    // The status line and the busy state, through the signals below; ShowStatus may be
    // called on any thread (a worker's texts arrive in order).
    void ShowStatus(const QString& text) { emit statusText(text); }
    void RequestBusy(bool on) { emit busyRequested(on); }

    bool ProgressIdle() const { return progressIdle_; }
    bool ScanInProgress() const { return scanInProgress_; }
    // Cancel and Pause of the recovery (cleared before each recovery).
    app::RunControl& RecoveryFlags() { return recoveryRun_; }
    int32_t TypeSelection() const { return typeSelection_.load(); }
    void SetTypeSelection(int32_t selection) { typeSelection_.store(selection); }
    // Whether the next scan lists files rated Poor or None too ("Show files with a poor chance").
    void SetAllChances(bool all) { allChances_.store(all); }
    // What the last scan left unsaid in its list (label "scanNotes"); empty when nothing.
    QString ScanNotes() const;

    CPathDlg* PathDlg() const { return pathDlg_; }
    // The scanned volume and its snapshot (the shared volume's driver); null without an engine.
    app::ScanDriver* Driver() const;
    const UndeleteApi* Api() const;
    // The volume path of the results shown (empty when none are held).
    std::u16string VolumePath() const;
    CTabCtrlSSL* Tab() const { return tab_; }

signals:
    // Recover (1043) was pressed; the recovery flags are already cleared.
    void recoverRequested();
    // Export (1041): write the results to a scan result file.
    void exportRequested();
    // Preview (1037): preview the selected row.
    void previewRequested();
    // Back (1042) was pressed.
    void backRequested();
    // The first result is there (UM_SHOW_RESULTS): show `page` in the scanning arrangement.
    void resultsShown(int page);
    // The results walk starts (the drive page's bar goes back to 0); from the scan worker.
    void walkStarted();
    // Pause and Cancel while the results walk runs: they act on the scan, not a recovery.
    void scanPauseToggled(bool paused);
    void scanCancelRequested();
    void statusText(const QString& text);
    void busyRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCancel();
    void OnPause();
    void FreeWalkChain();
    void Layout();
    // The bottom band's height: the buttons' band, higher while notes need more lines.
    int BottomBand() const;

    EngineState& engine_;
    QFont pageFont_;
    CGdipButton* previewButton_;
    CGdipButton* findButton_;
    CGdipButton* filterButton_;
    CGdipButton* exportButton_;
    CGdipButton* cornerButton_;
    CTabCtrlSSL* tab_;
    CPathDlg* pathDlg_;
    CGdipButton* backButton_;
    CGdipButton* recoverButton_;
    CGdipButton* cancelButton_;
    CGdipButton* pauseButton_;
    QLabel* progressLabel_;
    QProgressBar* progressBar_;
    QLabel* percentLabel_;

    bool progressIdle_ = true;
    bool scanInProgress_ = false;
    bool scanPaused_ = false;
    app::RunControl recoveryRun_;
    std::atomic<int32_t> typeSelection_{1};
    std::atomic<bool> allChances_{false};
    QLabel* notesLabel_;
    CFilterDlg::Params filterState_;
    bool filterUsed_ = false;

    // Written by the scan worker while it runs; read on the user-interface thread only when
    // no scan runs (the page states keep them apart).
    std::u16string volumePath_;
    ScanWalkRecord* walkChain_ = nullptr;
    QString accessHint_;  // what to do when the device may not be read
};
