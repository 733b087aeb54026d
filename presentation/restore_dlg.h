// CSelectDirectoryDlg (dialog 195, "Where will the file/s be restored to"): asks the
// recovery where the checked files go. Two check boxes that act as a pair of radio
// buttons choose between the folders the files came from (1052) and one folder of the
// user's choice (1053), typed into 1023 or picked with Browse (1046, the folder browser).
//
// The dialog checks the choice before it closes with OK: a new location must name an
// existing folder this user may write to, and the original location needs the scanned
// volume to be mounted (a volume that is not mounted has no folders to go back to; the
// dialog says so and offers only a new location). A destination on the scanned volume is
// accepted only after the user confirms it (default No): writing there can overwrite the
// clusters of other deleted files.
//
// Beyond the original dialog: "Keep the folder structure" (keepFolders) writes the files
// of a new location under their folders, as the command line's --keep-paths does; the
// caller turns it on by default when the files come from more than one folder.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The folder under which the files of `volumePath` (as the scan named it: a mount path with
// its trailing "/", a block device or an image file) lie while it is mounted, or empty when
// it is not mounted. `mountinfo` is the mount table to read.
QString OriginalLocationRoot(const QString& volumePath,
                             const std::string& mountinfo = "/proc/self/mountinfo");

// The volume as the user named it: a partition inside an image ("PATH@OFFSET+LENGTH") is the
// image itself.
QString NamedVolumePath(const QString& volumePath);

class CSelectDirectoryDlg : public QDialog {
    Q_OBJECT
public:
    // `volumePath`: the scanned volume, for the original location and the same-volume check.
    explicit CSelectDirectoryDlg(const QString& volumePath = QString(), QWidget* parent = nullptr);

    // Read by the caller after the dialog has closed.
    bool okPressed = false;
    bool originalLocation = true;
    QString folderPath;
    // New location only: each file under its in-volume folders instead of side by side.
    bool keepFolders = false;
    // The check box's state when the dialog opens.
    void SetKeepFolders(bool keep);
    // The folder the original location stands for (the volume's mount point), empty when the
    // volume is not mounted.
    QString OriginalRoot() const { return originalRoot_; }
    // The user agreed to write onto the scanned volume.
    bool SameVolumeConfirmed() const { return sameVolumeConfirmed_; }

    // The folder browser; tests put their own in its place.
    static std::function<QString(QWidget* parent, const QString& title)>& FolderBrowser();
    // The mount table read for the original location (tests point it at a fixture).
    static std::string& MountInfoPath();

    void OnOriginalClicked();
    void OnNewClicked();
    void OnBrowse();
    void accept() override;  // OK (1045)
    void reject() override;  // Cancel (1047), Escape, the close box

private:
    void SetOriginal(bool original);
    // Empty when the destination may be used, else what keeps the dialog open.
    QString CheckChoice();

    QString volumePath_;
    QString originalRoot_;
    bool sameVolumeConfirmed_ = false;
    QCheckBox* originalBox_;
    QCheckBox* newBox_;
    QCheckBox* keepFoldersBox_;
    QLineEdit* folderEdit_;
    QPushButton* browseButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QLabel* noteLabel_;
};
