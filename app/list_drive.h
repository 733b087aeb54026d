// CListDrive (dialog 129): the drive page, the main window's first page. The drive grid
// (4097) lists the machine's volumes, the image files and devices the user named, and the
// scans saved for them. Scan (1036) scans the selected volume or loads the selected saved
// scan; the small button 1045 chooses file types first. While the engine reads the volume
// the page shows "Scanning:", a progress bar (1039, 0..1000), its percentage (1047), Pause
// (1038) and Cancel (1040). Beside "Show files with a poor chance" the combo box
// "codePage" chooses the code page FAT short names are read in (the command line's
// --codepage; 437 unless chosen). The page rebuilds its list after Back and on device changes.
// It reports through signals; the main window runs the scan.
#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class CGdipButton;
class QCheckBox;
class QComboBox;
class EngineState;
class CMySuperGrid;
class QLabel;
class QProgressBar;

class CListDrive : public QWidget {
    Q_OBJECT
public:
    // `volumes`: image files or devices named on the command line; they get rows too.
    // `engine` outlives the page; its volume list fills the grid.
    explicit CListDrive(EngineState& engine, const QStringList& volumes = {}, QWidget* parent = nullptr);
    ~CListDrive() override;

    CMySuperGrid* Grid() const { return grid_; }

    // Scanning arrangement on (progress shown, Scan hidden, Pause released) or off.
    void ShowScanningControls(bool on);
    // Deletes every row, restarts the engine's volume list and fills the grid again.
    void RebuildDriveList();
    // The engine path of the selected volume row, or empty.
    QString SelectedVolumePath() const;
    // Progress bar 1039 (per mille) and label 1047.
    void SetProgress(int perMille);
    // The code page the combo box shows (added to it when it is not one of the common ones).
    void ShowCodePage(uint32_t codePage);
    QComboBox* CodePageBox() const { return codePageBox_; }

    // Commands.
    void OnScan();
    void OnFileTypes();
    void OnPause();
    void OnCancel();

signals:
    // UM_LOAD_SCAN_RESULT: load the scan result file `path` ("scan result/KEY....sif").
    void loadScanResult(const QString& path);
    // Scan: the scanning arrangement is on; scan the selected volume.
    void scanRequested();
    // The file-type dialog's choice, before the scan it starts.
    void typeSelectionChosen(int32_t selection);
    // Pause (1038) held or released the scan; Cancel (1040) asks it to stop.
    void pauseToggled(bool paused);
    void cancelRequested();
    void busyRequested(bool on);
    // "Show files with a poor chance" (beyond the original page) changed.
    void allChancesChosen(bool all);
    // The code page of FAT short names chosen in the combo box, for the scans to come.
    void codePageChosen(uint32_t codePage);
    void statusText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillGrid();
    // Selects the first row of `volume` as the user named it (an image, a device, a whole
    // disk's first volume); false when it has none.
    bool SelectNamedVolume(const QString& volume);
    void LoadPreviousScan(const QString& fileName);
    void Layout();

    EngineState& engine_;
    QFont pageFont_;
    bool paused_ = false;
    QLabel* heading_;
    CMySuperGrid* grid_;
    CGdipButton* scanButton_;
    CGdipButton* fileTypeButton_;
    QCheckBox* showPoorBox_;
    QLabel* codePageLabel_;
    QComboBox* codePageBox_;
    QLabel* scanningLabel_;
    QProgressBar* progressBar_;
    QLabel* percentLabel_;
    CGdipButton* pauseButton_;
    CGdipButton* cancelButton_;
};
