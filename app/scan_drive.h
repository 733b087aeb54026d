// CScanDrive (dialog 130): the scan page, the main window's second page. It holds the
// scanned volume and its snapshot while the results are shown, hosts the results view
// (CPathDlg) in its one tab "PATH", and has the Preview, Find, Filter and Export buttons
// across the top and Back, Recover, Pause and Cancel with a progress bar and two labels
// at the bottom. ScanVolume and RunSnapshot are the scan driver the scan worker runs.
//
// Recovery, export and preview are built on this page by their own code: it connects to
// the signals recoverRequested, exportRequested and previewRequested (or registers an
// installer with AddActionInstaller, which every new page runs at the end of its
// construction), uses the progress arrangement (EnterProgressState, SetProgressLabelText,
// SetProgressPosition), the recovery flags (RecoveryFlags: Cancel and Pause set them while
// no scan runs) and the results (PathDlg, Driver, VolumePath).
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/recovery_job.h"
#include "presentation/filter_dlg.h"

class CFileRecoveryToolDlg;
class CGdipButton;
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
  explicit CScanDrive(CFileRecoveryToolDlg* mainWindow, QWidget* parent = nullptr);
  ~CScanDrive() override;

  // An installer sets up the page's recovery, export or preview (connects to the signals
  // below). Register it once, from any source file, before the page is made:
  //   static const bool registered = CScanDrive::AddActionInstaller(&InstallMyActions);
  using ActionInstaller = void (*)(CScanDrive& page);
  static bool AddActionInstaller(ActionInstaller installer);

  // ---- scan driver: run by the scan worker (or, in tests, on the user-interface thread) ----
  // Opens `path` (the engine's volume path), takes the snapshot with `observer` as the
  // progress callback's receiver and runs the results walk. True when a snapshot was taken
  // (with or without offered files); false when nothing could be scanned.
  bool ScanVolume(const std::u16string& path, app::ScanObserver* observer);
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

  // Back (1042): drive page in front, results cleared, snapshot released, drive list rebuilt.
  void Back();
  // Clears the results and releases the snapshot and the volume (Back without the page
  // switch and the rebuild; also before a new scan replaces the results).
  void ReleaseResults();

  bool ProgressIdle() const { return progressIdle_; }
  bool ScanInProgress() const { return scanInProgress_; }
  // Cancel and Pause of the recovery (cleared before each recovery).
  app::RecoveryControl& RecoveryFlags() { return recoveryControl_; }
  int32_t TypeSelection() const { return typeSelection_.load(); }
  void SetTypeSelection(int32_t selection) { typeSelection_.store(selection); }

  CPathDlg* PathDlg() const { return pathDlg_; }
  // The scanned volume and its snapshot (the shared volume's driver); null without an engine.
  app::ScanDriver* Driver() const;
  // The volume path of the results shown (empty when none are held).
  std::u16string VolumePath() const;
  CFileRecoveryToolDlg* MainWindow() const { return mainWindow_; }
  CTabCtrlSSL* Tab() const { return tab_; }

 signals:
  // Recover (1043) was pressed; the recovery flags are already cleared.
  void recoverRequested();
  // Export (1041): write the results to a scan result file.
  void exportRequested();
  // Preview (1037): preview the selected row.
  void previewRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnCancel();
  void OnPause();
  void FreeWalkChain();
  void Layout();

  CFileRecoveryToolDlg* mainWindow_;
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
  app::RecoveryControl recoveryControl_;
  std::atomic<int32_t> typeSelection_{1};
  CFilterDlg::Params filterState_;
  bool filterUsed_ = false;

  // Written by the scan worker while it runs; read on the user-interface thread only when
  // no scan runs (the page states keep them apart).
  std::u16string volumePath_;
  ScanWalkRecord* walkChain_ = nullptr;
  QString accessHint_;  // what to do when the device may not be read
};
