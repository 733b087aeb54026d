// Recover on the scan page, on the offscreen platform with real widgets and fixture images:
// the checked files come back byte for byte into the chosen folder (named streams as
// "name:stream", an encrypted file in its raw form as "name.bak"); a second run skips
// what was saved; pause holds and cancel stops between files; the destination dialog's
// pair of boxes, its refusal of a bad folder and its question before writing onto the
// scanned volume.
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/recovered_file_writer.h"
#include "core/scan_driver.h"
#include "app/engine_state.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

// The row of the file `name` (the first one), or -1.
int RowOf(CScanDrive* page, const QString& name) {
    const auto& rows = page->PathDlg()->List()->Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return int(i);
    return -1;
}

TEST(RecoverFlow, CheckedFilesComeBackByteForByteWithStreamsAndTheEncryptedFormThenAreSavedBefore) {
    const QString image = QString::fromStdString(fixtures::Path("ntfs_kinds.img").string());
    ASSERT_TRUE(fixtures::Require("ntfs_kinds.img"));
    const fs::path originals = fixtures::Path("ntfs_kinds.files");
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();

    // Gone/one.txt stands for an encrypted file: the encrypted attribute and a "$EFS"
    // stream in front of its data (put back before the snapshot is released).
    const int encryptedRow = RowOf(page, "one.txt");
    ASSERT_GE(encryptedRow, 0);
    _sFileNodeInfo* encryptedNode = page->PathDlg()->NodeForRow(encryptedRow);
    SNAPSHOT_ENTRY* encrypted = encryptedNode->Entry();
    ENTRY_STREAM efs = *encrypted->streams;
    char16_t efsName[] = u"$EFS";
    efs.name = efsName;
    efs.next = encrypted->streams;
    encrypted->streams = &efs;
    encrypted->attributes |= FILE_ATTR_ENCRYPTED;
    std::vector<uint8_t> raw(1 << 20);
    size_t rawLength = 0;
    ASSERT_TRUE(app::ReadWholeFile(page->Driver()->Api(), page->Driver()->Volume(), encrypted, raw.data(),
                                   raw.size(), &rawLength));
    raw.resize(rawLength);

    TempFolder destination("recover-flow");
    CheckAllRows(page);
    const int rows = page->PathDlg()->List()->RowCount();
    StatusTexts statuses(page);
    {
        ModalAnswers answers;
        answers.choose = ModalAnswers::NewLocation(destination.QPath());
        ASSERT_TRUE(Recover(page));
        EXPECT_TRUE(answers.texts.empty()) << answers.texts.front().toStdString();
    }
    auto files = Contents(destination.Path());
    for (const char* name : {"gone.bin", "two.bin", "tiny.txt", "streams.bin", "streams.bin:alt",
                             "streams.bin:note", "text.txt", "sparse.bin"}) {
        std::string original;
        for (const auto& e : fs::recursive_directory_iterator(originals))
            if (e.path().filename() == name) original = FileBytes(e.path());
        ASSERT_FALSE(original.empty()) << name;
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_TRUE(files[name] == original) << name << " differs";
    }
    ASSERT_TRUE(files.count("one.txt.bak"));
    EXPECT_TRUE(files["one.txt.bak"] == std::string(raw.begin(), raw.end()));
    EXPECT_FALSE(files.count("one.txt"));
    EXPECT_EQ(statuses.Count("Recovered"), size_t(rows));
    EXPECT_EQ(window.StatusLabel()->text(), QStringLiteral("%1 files were recovered successfully").arg(rows));
    EXPECT_EQ(page->PathDlg()->List()->CheckedCount(), 0);  // every processed row lost its check
    EXPECT_TRUE(page->ProgressIdle());
    EXPECT_FALSE(window.IsBusy());
    EXPECT_EQ(Control<QLabel>(page, "1055")->text(), "100%");

    // Nothing checked now: a second Recover says so and opens no dialog.
    {
        ModalAnswers answers;
        ASSERT_TRUE(Recover(page));
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(answers.texts[0], "Please select files to recover!");
        EXPECT_EQ(window.StatusLabel()->text(), "Status: No file selected");
    }

    // Saved files are skipped: only checked again with nothing new, their total is 0 ...
    page->PathDlg()->List()->SetItemChecked(RowOf(page, "gone.bin"), 1);
    {
        ModalAnswers answers;
        ASSERT_TRUE(Recover(page));
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(answers.texts[0], "Total size of selected files is 0!");
        EXPECT_EQ(answers.captions[0], "Internal error");
    }
    // ... and beside a new file, reported as saved before.
    page->PathDlg()->NodeForRow(RowOf(page, "tiny.txt"))->saved = false;
    page->PathDlg()->List()->SetItemChecked(RowOf(page, "gone.bin"), 1);
    page->PathDlg()->List()->SetItemChecked(RowOf(page, "tiny.txt"), 1);
    {
        ModalAnswers answers;
        answers.choose = ModalAnswers::NewLocation(destination.QPath());
        const size_t before = statuses.Texts().size();
        ASSERT_TRUE(Recover(page));
        const auto texts = statuses.Texts();
        std::vector<QString> run(texts.begin() + long(before), texts.end());
        ASSERT_GE(run.size(), 3u);
        EXPECT_EQ(run[0], QStringLiteral("File %1/gone.bin has been saved before.").arg(destination.QPath()));
        EXPECT_EQ(run[1], QStringLiteral("File %1/tiny (1).txt Recovered").arg(destination.QPath()));
        EXPECT_EQ(run.back(), "1 file was recovered successfully");
    }
    EXPECT_TRUE(fs::exists(destination.Path() / "tiny (1).txt"));  // the first one is never replaced

    encrypted->streams = efs.next;
    encrypted->attributes &= ~uint32_t(FILE_ATTR_ENCRYPTED);
}

TEST(RecoverFlow, PauseHoldsAndCancelStopsBetweenFiles) {
    const QString image = QString::fromStdString(fixtures::Path("fat16.img").string());
    ASSERT_TRUE(fixtures::Require("fat16.img"));
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    ASSERT_GE(page->PathDlg()->List()->RowCount(), 3);
    CheckAllRows(page);
    const int rows = page->PathDlg()->List()->RowCount();

    TempFolder destination("recover-pause");
    StatusTexts statuses(page);
    // The first file written pauses the run (on the worker, before it goes on).
    std::atomic<bool> first{true};
    statuses.onText = [&](const QString& text) {
        if (text.endsWith(" Recovered") && first.exchange(false)) page->RecoveryFlags().pause.store(true);
    };
    ModalAnswers answers;
    answers.choose = ModalAnswers::NewLocation(destination.QPath());
    QTest::mouseClick(Control(page, "1043"), Qt::LeftButton);
    CRecoveryWorker* worker = CRecoveryWorker::Of(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.load(); }, 60000));
    QTest::qWait(300);  // held: nothing more is written
    EXPECT_TRUE(worker->Running());
    EXPECT_FALSE(page->ProgressIdle());
    EXPECT_EQ(Contents(destination.Path()).size(), 1u);
    EXPECT_EQ(statuses.Count(" Recovered"), 1u);
    // Cancel (out of reach while paused: pause ends first, the cancel flag is already set).
    page->RecoveryFlags().cancel.store(true);
    page->RecoveryFlags().pause.store(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !worker->Running(); }, 60000));
    worker->Wait();
    EXPECT_EQ(Contents(destination.Path()).size(), 1u);
    EXPECT_EQ(window.StatusLabel()->text(), "The recovery was cancelled; 1 file was written");
    EXPECT_EQ(page->PathDlg()->List()->CheckedCount(), rows - 1);  // the rest keep their checks
    EXPECT_TRUE(page->ProgressIdle());
    EXPECT_FALSE(window.IsBusy());
}

TEST(RestoreDialog, PairOfBoxesBrowseAndTheRefusalOfABadFolder) {
    TempFolder folder("restore-dlg");
    const fs::path file = folder.Path() / "a file";
    std::ofstream(file) << "x";
    CSelectDirectoryDlg dialog(QStringLiteral("/dev/undelete-not-a-volume"));
    dialog.show();
    auto* original = Control<QCheckBox>(&dialog, "1052");
    auto* other = Control<QCheckBox>(&dialog, "1053");
    auto* edit = Control<QLineEdit>(&dialog, "1023");
    auto* browse = Control<QPushButton>(&dialog, "1046");
    // Not mounted: no original location, said so; a new location is the choice.
    EXPECT_FALSE(original->isEnabled());
    EXPECT_TRUE(other->isChecked());
    EXPECT_FALSE(dialog.originalLocation);
    EXPECT_TRUE(Control<QLabel>(&dialog, "originalNote")->text().contains("not mounted"));
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Where will the file/s be restored to");

    // Browse: a chosen folder fills the box, a cancelled browser empties it.
    QString offered = folder.QPath();
    QString title;
    CSelectDirectoryDlg::FolderBrowser() = [&](QWidget*, const QString& t) {
        title = t;
        return offered;
    };
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(title, "Select a directory to s");
    EXPECT_EQ(edit->text(), folder.QPath());
    offered.clear();
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "");

    // OK with an empty, a missing and a non-folder path: a message, and the dialog stays.
    struct Case {
        QString text;
        const char* says;
    } cases[] = {{"", "choose the folder"},
                 {folder.QPath() + "/missing", "does not exist"},
                 {QString::fromStdString(file.string()), "is not a folder"}};
    for (const Case& c : cases) {
        ModalAnswers answers;
        edit->setText(c.text);
        QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
        ASSERT_EQ(answers.texts.size(), 1u) << c.says;
        EXPECT_TRUE(answers.texts[0].contains(c.says)) << answers.texts[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.okPressed);
    }
    // A good folder closes it.
    {
        ModalAnswers answers;
        edit->setText(folder.QPath());
        QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
        EXPECT_TRUE(answers.texts.empty());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(dialog.okPressed);
        EXPECT_FALSE(dialog.originalLocation);
        EXPECT_EQ(dialog.folderPath, folder.QPath());
    }
    CSelectDirectoryDlg::FolderBrowser() = [](QWidget* parent, const QString& t) {
        return QFileDialog::getExistingDirectory(parent, t);
    };
}

TEST(RestoreDialog, OriginalLocationIsTheMountPointAndAsksBeforeWritingThere) {
    // An image mounted (through FUSE) at a folder: its original location is that folder.
    TempFolder folder("restore-original");
    const fs::path image = folder.Path() / "volume.img";
    std::ofstream(image) << "x";
    const fs::path mount = folder.Path() / "mnt";
    fs::create_directories(mount);
    const fs::path mountinfo = folder.Path() / "mountinfo";
    std::ofstream(mountinfo) << "36 25 0:77 / " << mount.string() << " rw,relatime shared:1 - fuseblk "
                             << image.string() << " rw,user_id=0\n";
    CSelectDirectoryDlg::MountInfoPath() = mountinfo.string();
    const QString volume = QString::fromStdString(image.string());

    CSelectDirectoryDlg dialog(volume);
    dialog.show();
    auto* original = Control<QCheckBox>(&dialog, "1052");
    auto* other = Control<QCheckBox>(&dialog, "1053");
    auto* edit = Control<QLineEdit>(&dialog, "1023");
    auto* browse = Control<QPushButton>(&dialog, "1046");
    EXPECT_EQ(dialog.OriginalRoot(), QString::fromStdString(mount.string()));
    // At start the original location, the box and Browse disabled.
    EXPECT_TRUE(original->isChecked());
    EXPECT_FALSE(other->isChecked());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    // The two boxes act as a pair: exactly one is checked.
    struct Click {
        QCheckBox* box;
        bool originalAfter;
    } clicks[] = {{other, false}, {other, true}, {original, false}, {original, true}};
    for (const Click& c : clicks) {
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(5, c.box->height() / 2));
        EXPECT_EQ(original->isChecked(), c.originalAfter);
        EXPECT_EQ(other->isChecked(), !c.originalAfter);
        EXPECT_EQ(dialog.originalLocation, c.originalAfter);
        EXPECT_EQ(edit->isEnabled(), !c.originalAfter);
        EXPECT_EQ(browse->isEnabled(), !c.originalAfter);
    }
    // OK: the question, default No, with the reason; No keeps the dialog open.
    {
        ModalAnswers answers;
        QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(answers.defaults[0], QMessageBox::No);
        EXPECT_TRUE(answers.texts[0].contains("scanned volume"));
        EXPECT_TRUE(answers.texts[0].contains("overwrite the clusters of other deleted files"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.okPressed);
    }
    {
        ModalAnswers answers;
        answers.answer = QMessageBox::Yes;
        QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
        EXPECT_EQ(answers.texts.size(), 1u);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(dialog.okPressed);
        EXPECT_TRUE(dialog.originalLocation);
        EXPECT_TRUE(dialog.SameVolumeConfirmed());
    }
    // Cancel (and Escape) end it without OK.
    CSelectDirectoryDlg again(volume);
    again.show();
    QTest::mouseClick(Control<QPushButton>(&again, "1047"), Qt::LeftButton);
    EXPECT_FALSE(again.okPressed);
    EXPECT_FALSE(again.isVisible());
    CSelectDirectoryDlg::MountInfoPath() = "/proc/self/mountinfo";
}

}  // namespace
