// What the desktop program says beyond the list, on the offscreen platform with fixture
// images: a volume cut short; how many files with a poor chance the list leaves out, and
// the drive page's "Show files with a poor chance" that lists them in their colours; a
// volume of another file system is refused by name. And the restore dialog's "Keep the
// folder structure": files of several folders come back under their folders, byte for byte.
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "core/volume_list.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

TEST(ScanNotes, ACutShortVolumeIsSaid) {
    const QString image = QString::fromStdString(fixtures::Path("ntfs_cut.img").string());
    ASSERT_TRUE(fixtures::Require("ntfs_cut.img"));
    CFileRecoveryToolDlg window({image});
    window.show();
    CMySuperGrid* grid = window.DrivePage()->Grid();
    ASSERT_EQ(grid->SelectedVolumePath(), image);
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.ScanWorkerRunning(); }, 120000));
    EXPECT_TRUE(window.ScanPage()->ScanNotes().contains("The volume is cut short: its last "))
        << window.ScanPage()->ScanNotes().toStdString();
    if (window.CurrentPage() == 1) {
        EXPECT_TRUE(Control<QLabel>(window.ScanPage(), "scanNotes")->isVisible());
    }
}

TEST(ScanNotes, PoorChanceFilesAreCountedAndListedOnRequest) {
    const QString image = QString::fromStdString(fixtures::Path("cases16.img").string());
    ASSERT_TRUE(fixtures::Require("cases16.img"));
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    const QRegularExpressionMatch said =
        QRegularExpression("(\\d+) files? with a poor chance (are|is) not listed").match(page->ScanNotes());
    ASSERT_TRUE(said.hasMatch()) << page->ScanNotes().toStdString();
    const int hidden = said.captured(1).toInt();
    EXPECT_GT(hidden, 0);
    const int offered = page->PathDlg()->List()->RowCount();
    for (const FileListItem& row : page->PathDlg()->List()->Rows()) EXPECT_LE(row.chance, 2);

    // Back, the box, the same scan: the poor ones are listed too, in their colours.
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    auto* box = Control<QCheckBox>(window.DrivePage(), "showPoor");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(box->isChecked());
    ASSERT_TRUE(Scan(window, image));
    CMyListCtrl* list = page->PathDlg()->List();
    int poor = 0;
    for (int row = 0; row < list->RowCount(); ++row) {
        const int chance = list->Rows()[size_t(row)].chance;
        if (chance < 3) continue;
        ++poor;
        const QColor colour =
            list->model()->index(row, FileListModel::kName).data(Qt::ForegroundRole).value<QColor>();
        EXPECT_EQ(colour, chance == 3 ? QColor(255, 165, 0) : QColor(255, 0, 0));
    }
    EXPECT_EQ(poor, hidden);
    EXPECT_GE(list->RowCount(), offered + hidden);
    EXPECT_FALSE(page->ScanNotes().contains("poor chance"));
}

TEST(ScanNotes, AnotherFileSystemIsRefusedByName) {
    CFileRecoveryToolDlg window;
    window.show();
    CMySuperGrid* grid = window.DrivePage()->Grid();
    grid->DeleteAll();
    app::ListedVolume volume;
    volume.device = "/dev/undelete-test-ext";
    volume.mountPoint = "/media/undelete-test-ext/";
    volume.fileSystem = "ext4";
    volume.totalBytes = uint64_t(1) << 30;
    ASSERT_EQ(grid->AddVolumeRows({volume}), 1);
    grid->SelectItem(0);
    EXPECT_EQ(grid->GetItemText(0, 1), "ext4");
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    EXPECT_FALSE(window.ScanWorkerRunning());
    EXPECT_EQ(
        window.StatusLabel()->text(),
        "Cannot scan /media/undelete-test-ext/: its file system is ext4; only NTFS, FAT and exFAT volumes "
        "can be scanned.");
}

TEST(KeepFolders, FilesOfSeveralFoldersComeBackUnderTheirFolders) {
    const QString image = QString::fromStdString(fixtures::Path("ntfs.img").string());
    ASSERT_TRUE(fixtures::Require("ntfs.img"));
    const auto originals = Contents(fixtures::Path("ntfs.files"));
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    CMyListCtrl* list = page->PathDlg()->List();
    // One file of each of two folders whose originals are known.
    std::map<std::string, std::string> expected;
    std::set<QString> folders;
    for (int row = 0; row < list->RowCount() && folders.size() < 2; ++row) {
        const FileListItem& item = list->Rows()[size_t(row)];
        if (folders.count(item.path) || !item.path.startsWith(image + "/")) continue;
        const std::string relative = (item.path.mid(image.size() + 1) + item.name).toStdString();
        const auto found = originals.find(relative);
        if (found == originals.end() || relative.find('/') == std::string::npos) continue;
        folders.insert(item.path);
        expected.insert(*found);
        list->SetItemChecked(row, 1);
    }
    ASSERT_EQ(expected.size(), 2u);

    TempFolder destination("recover-keep");
    ModalAnswers answers;
    bool keepOffered = false;
    answers.choose = [&](CSelectDirectoryDlg& dialog) {
        keepOffered = Control<QCheckBox>(&dialog, "keepFolders")->isChecked();
        auto* box = Control<QCheckBox>(&dialog, "1053");
        if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        Control<QLineEdit>(&dialog, "1023")->setText(destination.QPath());
        QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
    };
    ASSERT_TRUE(Recover(page));
    EXPECT_TRUE(keepOffered);  // on by default: the files come from two folders
    EXPECT_EQ(Contents(destination.Path()), expected);
}

}  // namespace
