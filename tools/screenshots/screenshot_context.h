// The screenshot renderer's shared ground: the main window the scenes run on, the folder
// the pictures go to and the volumes named on the command line. Each picture is a scene;
// scenes run in their order on one main window, so a later scene finds the state an
// earlier one left. The frame's scenes (frame_scenes.cpp):
//   10 drive page, 20 file-type dialog, 30 drive page while scanning,
//   40 scan page after a scan of the first VOLUME, 45 scan page while scanning,
//   50 results view with all four chances, checked rows and a partly checked folder
//      (on the VOLUME named "cases16.img" when given, else the first one),
//   60 find dialog, 70 filter dialog;
// recovery and preview (recovery_scenes.cpp):
//   80 restore dialog, 85 scan page while recovering, 90 the preview's pages;
// a failing disk's copy (bad_map_scenes.cpp, on the VOLUME named "failing_ntfs.img" only):
//   100 drive page with a bad-sector map, scan page saying what could not be read.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class CFileRecoveryToolDlg;
class QWidget;

struct ScreenshotContext {
    CFileRecoveryToolDlg* window = nullptr;
    QDir folder;
    QStringList volumes;  // as given on the command line
    int failures = 0;

    // Writes `widget` (grabbed, with its children) as folder/NAME.png; counts a failure.
    bool Save(const QString& name, QWidget* widget);
    // Runs the event loop until `done` holds or `timeoutMs` passed; false on timeout.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000);
    // The volume given whose file name is `fileName`, else the first one, else empty.
    QString Volume(const QString& fileName = QString()) const;
    // Selects the drive grid's row of `volumePath`; false when there is none.
    bool SelectVolume(const QString& volumePath);
    // Scans the selected volume as the Scan button does and waits for the scan to end.
    bool ScanSelected();
    // Leaves the results for the drive page (as Back does).
    void BackToDrives();
};

struct ScreenshotScene {
    int order;
    const char* name;
    void (*run)(ScreenshotContext& context);
};

std::vector<ScreenshotScene> FrameScenes();
std::vector<ScreenshotScene> RecoveryScenes();
std::vector<ScreenshotScene> BadMapScenes();
