// CListDrive (dialog 129): the drive page, the main window's first page. The drive grid
// (4097) lists the machine's volumes, the image files and devices the user named, and the
// scans saved for them. Scan (1036) scans the selected volume or loads the selected saved
// scan; the small button 1045 chooses file types first. While the engine reads the volume
// the page shows "Scanning:", a progress bar (1039, 0..1000), its percentage (1047), Pause
// (1038) and Cancel (1040). The page rebuilds its list after Back and on device changes.
#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

class CFileRecoveryToolDlg;
class CGdipButton;
class CMySuperGrid;
class QLabel;
class QProgressBar;

class CListDrive : public QWidget {
  Q_OBJECT
 public:
  // `volumes`: image files or devices named on the command line; they get rows too.
  explicit CListDrive(CFileRecoveryToolDlg* mainWindow, const QStringList& volumes = {}, QWidget* parent = nullptr);
  ~CListDrive() override;

  CMySuperGrid* Grid() const { return grid_; }

  // Scanning arrangement on (progress shown, Scan hidden, flags cleared) or off.
  void ShowScanningControls(bool on);
  // Deletes every row, restarts the engine's volume list and fills the grid again.
  void RebuildDriveList();
  // The engine path of the selected volume row, or empty.
  QString SelectedVolumePath() const;
  // Progress bar 1039 (per mille) and label 1047.
  void SetProgress(int perMille);

  // Commands.
  void OnScan();
  void OnFileTypes();
  void OnPause();
  void OnCancel();

 signals:
  // UM_LOAD_SCAN_RESULT: load the scan result file `path` ("scan result/KEY....sif").
  void loadScanResult(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillGrid();
  void LoadPreviousScan(const QString& fileName);
  void Layout();

  CFileRecoveryToolDlg* mainWindow_;
  QFont pageFont_;
  QLabel* heading_;
  CMySuperGrid* grid_;
  CGdipButton* scanButton_;
  CGdipButton* fileTypeButton_;
  QLabel* scanningLabel_;
  QProgressBar* progressBar_;
  QLabel* percentLabel_;
  CGdipButton* pauseButton_;
  CGdipButton* cancelButton_;
};
