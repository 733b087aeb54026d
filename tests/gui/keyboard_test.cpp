// The desktop program without a mouse, on the offscreen platform with real widgets: the
// drive list has the focus at start with the volume named on the command line selected,
// Enter scans it, the results list has the focus afterwards, Space checks the selected rows
// (Ctrl+A then Space checks every row), Tab reaches Recover and Space presses it, and the
// destination dialog is answered with keys; the files come back byte for byte. In the
// folder tree Space checks the current folder and Enter shows it; Enter on a file previews it.
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "controls/check3_tree_ctrl.h"
#include "presentation/preview_dlg.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

// Answers the destination dialog with keys: the new-location box, the folder, Enter.
class KeyboardAnswers : public QObject {
public:
    explicit KeyboardAnswers(QString folder) : folder_(std::move(folder)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    int dialogs = 0;

private:
    void Poll() {
        auto* dialog = qobject_cast<CSelectDirectoryDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == last_) return;
        last_ = dialog;
        ++dialogs;
        auto* newBox = Control<QCheckBox>(dialog, "1053");
        if (!newBox->isChecked()) QTest::keyClick(newBox, Qt::Key_Space);
        auto* edit = Control<QLineEdit>(dialog, "1023");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, folder_);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString folder_;
    QTimer timer_;
    CSelectDirectoryDlg* last_ = nullptr;
};

// Closes every preview that opens, counting them.
class PreviewCloser : public QObject {
public:
    PreviewCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            if (qobject_cast<CPreviewDlg*>(dialog))
                ++opened;
            else
                ++others;  // a message box instead of the preview
            dialog->reject();
        });
        timer_.start();
    }
    int opened = 0;
    int others = 0;

private:
    QTimer timer_;
};

TEST(Keyboard, TwoFilesAreRecoveredWithoutAMouse) {
    const QString image = QString::fromStdString(fixtures::Path("fat16.img").string());
    ASSERT_TRUE(fixtures::Require("fat16.img"));
    const fs::path originals = fixtures::Path("fat16.files");
    CFileRecoveryToolDlg window({image});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CMySuperGrid* grid = window.DrivePage()->Grid();
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->SelectedVolumePath(), image);  // the named volume, not the machine's first

    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.ScanWorkerRunning(); }, 120000));
    ASSERT_EQ(window.CurrentPage(), 1);
    CScanDrive* page = window.ScanPage();
    CMyListCtrl* list = page->PathDlg()->List();
    ASSERT_GE(list->RowCount(), 3);
    EXPECT_TRUE(list->hasFocus());

    // Ctrl+A then Space checks everything; Space again clears it.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->CheckedCount(), list->RowCount());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->CheckedCount(), 0);
    // The first two rows.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(list->CheckedCount(), 2);

    // Tab leaves the list and reaches Recover.
    QWidget* recover = Control(page, "1043");
    for (int i = 0; i < 20 && QApplication::focusWidget() != recover; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), recover);

    TempFolder destination("recover-keys");
    KeyboardAnswers answers(destination.QPath());
    QTest::keyClick(recover, Qt::Key_Space);
    CRecoveryWorker* worker = CRecoveryWorker::Of(page);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.dialogs == 1 && !worker->Running(); }, 120000));
    worker->Wait();
    const auto written = Contents(destination.Path());
    ASSERT_EQ(written.size(), 2u);
    // Each written file holds the bytes of one of the originals beside the image (a deleted
    // FAT name has lost its first letter, so the bytes tell them apart).
    const auto known = Contents(originals);
    for (const auto& [path, bytes] : written) {
        bool same = false;
        for (const auto& [original, originalBytes] : known) same = same || originalBytes == bytes;
        EXPECT_TRUE(same) << path;
    }
}

TEST(Keyboard, TreeAndPreviewKeys) {
    const QString image = QString::fromStdString(fixtures::Path("fat16.img").string());
    ASSERT_TRUE(fixtures::Require("fat16.img"));
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    CPathDlg* view = page->PathDlg();
    CCheck3TreeCtrl* tree = view->Tree();
    Check3TreeItem* top = tree->FirstTopLevel();
    ASSERT_TRUE(top);

    // Space on the current folder checks everything below it; again clears it.
    tree->setCurrentIndex(tree->TreeModel()->IndexOf(top));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(top), 1);
    EXPECT_EQ(view->List()->CheckedCount(), view->List()->RowCount());
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(top), 0);
    EXPECT_EQ(view->List()->CheckedCount(), 0);
    // Enter shows the folder's files.
    QSignalSpy selected(tree, &CCheck3TreeCtrl::itemSelected);
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(view->FolderFilter(), top);

    // Enter on a file, and a double click, preview it.
    PreviewCloser previews;
    QSignalSpy asked(page, &CScanDrive::previewRequested);
    CMyListCtrl* list = view->List();
    list->setFocus();
    list->selectRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews.opened == 1; }, 30000));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(0, 1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews.opened == 2; }, 30000));
    EXPECT_EQ(asked.count(), 2);
    EXPECT_EQ(previews.others, 0);
}

}  // namespace
