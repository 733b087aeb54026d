/*
 * Chooses where recovered files are written: back under the mount point of the scanned volume, or
 * into a folder the user picks. The constructor finds the original root from the mount table and
 * disables that choice when there is none. SetOriginal keeps the two check boxes opposite, and
 * enables the folder controls only for a new location. accept validates the choice and asks before
 * writing onto the scanned volume. Only after that does it store okPressed, folderPath and
 * keepFolders for the caller.
 */
#include "presentation/restore_dlg.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "core/destination_rule.h"
#include "presentation/dialog_buttons.h"
#include "platform/mount_table.h"

// Strips a trailing "@..." part only when the whole path does not exist but the part before the
// "@" does. For example, "disk.img@2" becomes "disk.img" when disk.img exists, while an existing
// file whose name contains "@" is kept as it is.
QString NamedVolumePath(const QString& volumePath) {
    const int at = volumePath.lastIndexOf(u'@');
    if (at > 0 && !QFileInfo::exists(volumePath) && QFileInfo::exists(volumePath.left(at)))
        return volumePath.left(at);
    return volumePath;
}

QString OriginalLocationRoot(const QString& volumePath, const std::string& mountinfo) {
    if (volumePath.isEmpty()) return {};
    std::vector<platform::MountEntry> mounts;
    // An unreadable mount table yields no root, which disables the original-location choice.
    if (!platform::ReadMountTable(mountinfo, mounts)) return {};
    const QString named = NamedVolumePath(volumePath);
    if (named != volumePath) return {};  // a partition inside an image is never mounted as such
    // A path ending in "/" is looked up with MountAt by its path, instead of by device numbers.
    if (volumePath.endsWith(u'/')) {
        const platform::MountEntry* m = platform::MountAt(mounts, volumePath.toStdString());
        return m ? QString::fromStdString(m->mountPoint) : QString();
    }
    const std::string path = volumePath.toStdString();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    // A block device is matched by its major and minor numbers; any other file is matched using
    // UINT32_MAX for both, together with its path.
    const platform::MountEntry* m =
        S_ISBLK(st.st_mode)
            ? platform::FirstMountOf(mounts, major(st.st_rdev), minor(st.st_rdev), path)
            : platform::FirstMountOf(mounts, UINT32_MAX, UINT32_MAX, path);  // an image mounted through FUSE
    return m ? QString::fromStdString(m->mountPoint) : QString();
}

// Returned by reference so that assigning to it replaces the folder picker for every later dialog.
// By default it opens Qt's directory picker showing directories only.
std::function<QString(QWidget*, const QString&)>& CSelectDirectoryDlg::FolderBrowser() {
    static std::function<QString(QWidget*, const QString&)> browser = [](QWidget* parent,
                                                                         const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    };
    return browser;
}

// The mount table file read by every later dialog; it can be replaced through the returned
// reference.
std::string& CSelectDirectoryDlg::MountInfoPath() {
    static std::string path = "/proc/self/mountinfo";
    return path;
}

CSelectDirectoryDlg::CSelectDirectoryDlg(const QString& volumePath, QWidget* parent)
    : QDialog(parent), volumePath_(volumePath) {
    setObjectName(QStringLiteral("195"));
    setWindowTitle(QStringLiteral("Where will the file/s be restored to"));
    // Computed before the widgets are built, so the end of the constructor can choose the initial
    // box from it.
    originalRoot_ = OriginalLocationRoot(volumePath, MountInfoPath());

    originalBox_ =
        new QCheckBox(QStringLiteral("File/s will be restored back to their original location"), this);
    originalBox_->setObjectName(QStringLiteral("1052"));
    newBox_ =
        new QCheckBox(QStringLiteral("File/s will be restored to a new location: (Please select)"), this);
    newBox_->setObjectName(QStringLiteral("1053"));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("1023"));
    folderEdit_->setMinimumWidth(300);
    browseButton_ = new QPushButton(QStringLiteral("Browse"), this);
    browseButton_->setObjectName(QStringLiteral("1046"));
    // Not auto-default, so pressing Enter does not trigger Browse.
    browseButton_->setAutoDefault(false);
    keepFoldersBox_ = new QCheckBox(QStringLiteral("Keep the folder structure"), this);
    keepFoldersBox_->setObjectName(QStringLiteral("keepFolders"));
    QDialogButtonBox* buttons = MakeDialogButtons(this, "1045", "1047");
    // The buttons are found by the object names given to MakeDialogButtons.
    okButton_ = buttons->findChild<QPushButton*>(QStringLiteral("1045"));
    cancelButton_ = buttons->findChild<QPushButton*>(QStringLiteral("1047"));
    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("originalNote"));
    noteLabel_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(originalBox_);
    layout->addWidget(noteLabel_);
    layout->addSpacing(6);
    layout->addWidget(newBox_);
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(20);
    folderRow->addWidget(folderEdit_, 1);
    folderRow->addWidget(browseButton_);
    layout->addLayout(folderRow);
    auto* keepRow = new QHBoxLayout;
    keepRow->addSpacing(20);
    keepRow->addWidget(keepFoldersBox_, 1);
    layout->addLayout(keepRow);
    layout->addSpacing(10);
    layout->addWidget(buttons);

    connect(originalBox_, &QCheckBox::clicked, this, &CSelectDirectoryDlg::OnOriginalClicked);
    connect(newBox_, &QCheckBox::clicked, this, &CSelectDirectoryDlg::OnNewClicked);
    connect(browseButton_, &QPushButton::clicked, this, &CSelectDirectoryDlg::OnBrowse);

    if (originalRoot_.isEmpty()) {
        // Nothing to go back to: the volume is not mounted (or is an image file).
        noteLabel_->setText(QStringLiteral("%1 is not mounted, so its files have no original location here; "
                                           "choose a new location.")
                                .arg(volumePath.isEmpty() ? QStringLiteral("The volume") : volumePath));
        originalBox_->setEnabled(false);
        SetOriginal(false);
    } else {
        noteLabel_->setText(QStringLiteral("Original location: the folders under %1").arg(originalRoot_));
        SetOriginal(true);
    }
}

// The only place that sets originalLocation. Both boxes, the folder edit, Browse and the
// keep-folders box all follow it.
void CSelectDirectoryDlg::SetOriginal(bool original) {
    originalLocation = original;
    originalBox_->setChecked(original);
    newBox_->setChecked(!original);
    folderEdit_->setEnabled(!original);
    browseButton_->setEnabled(!original);
    keepFoldersBox_->setEnabled(!original);
}

void CSelectDirectoryDlg::SetKeepFolders(bool keep) { keepFoldersBox_->setChecked(keep); }

void CSelectDirectoryDlg::OnOriginalClicked() {
    // Checking the original box falls back to the new location when no original root exists.
    SetOriginal(originalBox_->isChecked() && !originalRoot_.isEmpty());
}

// Unchecking the new box returns to the original location only when one exists; otherwise
// SetOriginal(false) checks the new box again.
void CSelectDirectoryDlg::OnNewClicked() { SetOriginal(!newBox_->isChecked() && !originalRoot_.isEmpty()); }

void CSelectDirectoryDlg::OnBrowse() {
    // A cancelled browser empties the box.
    folderPath = FolderBrowser()(this, QStringLiteral("Select a directory to s"));
    folderEdit_->setText(folderPath);
}

// Returns the first problem as a message, or an empty string when the choice can be used. The
// checks run in order: empty, missing, not a directory, and then write and search access, which
// creating files inside the folder needs.
QString CSelectDirectoryDlg::CheckChoice() {
    if (originalLocation)
        return originalRoot_.isEmpty() ? QStringLiteral("The volume is not mounted.") : QString();
    const QString folder = folderEdit_->text().trimmed();
    if (folder.isEmpty()) return QStringLiteral("Please choose the folder the files are to be restored to.");
    const QFileInfo info(folder);
    if (!info.exists()) return QStringLiteral("The folder %1 does not exist.").arg(folder);
    if (!info.isDir()) return QStringLiteral("%1 is not a folder.").arg(folder);
    // encodeName gives the local 8-bit path that the system call expects.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("The folder %1 cannot be written to.").arg(folder);
    return {};
}

void CSelectDirectoryDlg::accept() {
    const QString problem = CheckChoice();
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), problem);
        return;
    }
    const QString destination = originalLocation ? originalRoot_ : folderEdit_->text().trimmed();
    std::string conflict;
    // Without a volume path no conflict is looked for, but the original location is still asked
    // about below.
    if (!volumePath_.isEmpty())
        conflict =
            app::DestinationConflict(NamedVolumePath(volumePath_).toStdString(), destination.toStdString());
    // The original location lies on the scanned volume itself, so choosing it always asks first; a
    // new folder asks only when DestinationConflict reports a conflict. No is the default button,
    // and refusing leaves the dialog open.
    if (originalLocation || !conflict.empty()) {
        QMessageBox box(
            QMessageBox::Warning, QApplication::applicationDisplayName(),
            QStringLiteral("%1 is on the scanned volume. Writing there can overwrite the clusters of "
                           "other deleted files, which could then no longer be recovered.\n\n"
                           "Write the files there anyway?")
                .arg(destination),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("sameVolumeQuestion"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
        sameVolumeConfirmed_ = true;
    }
    okPressed = true;
    folderPath = originalLocation ? folderEdit_->text() : folderEdit_->text().trimmed();
    // Keeping the folder structure only applies to a new location.
    keepFolders = !originalLocation && keepFoldersBox_->isChecked();
    QDialog::accept();
}

void CSelectDirectoryDlg::reject() {
    // A rejected dialog still records the box text in folderPath, with okPressed set to false.
    okPressed = false;
    folderPath = folderEdit_->text();
    QDialog::reject();
}
