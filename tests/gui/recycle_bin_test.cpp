// Files of a Recycle Bin in the desktop program, on the NTFS and FAT32 bin images of the
// fixtures: an emptied bin's files are listed under their original folders and names, the
// file-type dialog's "Also files still in the Recycle Bin" adds the files of a bin that
// was not emptied, and the preview's properties page has a sixth line "Deleted:" with the
// time the file went to the bin (none for a file whose bin record is gone).
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/preview_command.h"
#include "presentation/file_list_model.h"
#include "presentation/preview_dlg.h"
#include "presentation/scan_menu_dlg.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

// One line of NAME.recycled: the file's path in the volume, where it is shown ("-": under
// its own path), its deletion time (ISO, UTC) and whether its bin was left as it was.
struct BinFile {
    std::string inVolume, shown, time;
    bool live = false;
};

std::vector<BinFile> BinFiles(const std::string& image) {
    std::vector<BinFile> files;
    for (const std::string& line : fixtures::Manifest(image + ".recycled")) {
        std::istringstream in(line);
        BinFile f;
        std::string state;
        std::getline(in, f.inVolume, '\t');
        std::getline(in, f.shown, '\t');
        std::getline(in, f.time, '\t');
        std::getline(in, state, '\t');
        f.live = state == "live";
        files.push_back(f);
    }
    return files;
}

// The FILETIME of an ISO UTC time "YYYY-MM-DDTHH:MM:SSZ".
FILETIME FileTimeOf(const std::string& iso) {
    const QDateTime when = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    const uint64_t ticks = (uint64_t(when.toSecsSinceEpoch()) + 11644473600ull) * 10000000ull;
    FILETIME t{};
    t.dwLowDateTime = uint32_t(ticks);
    t.dwHighDateTime = uint32_t(ticks >> 32);
    return t;
}

// Scans `image` through the file-type dialog (the small button beside Scan) with its
// "Also files still in the Recycle Bin" box as `recycled`; true when results are shown.
bool ScanWithTypeChoice(CFileRecoveryToolDlg& window, const QString& image, bool recycled) {
    CMySuperGrid* grid = window.DrivePage()->Grid();
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->VolumePath(row) == image) grid->SelectItem(row);
    if (grid->SelectedVolumePath() != image) return false;
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CScanMenuDlg*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("recycled"));
        EXPECT_TRUE(box && !box->isChecked());  // off each time the dialog opens
        if (box && box->isChecked() != recycled)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        answered = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1046")), Qt::LeftButton);
    });
    answer.start(10);
    QTest::mouseClick(Control(window.DrivePage(), "1045"), Qt::LeftButton);
    if (!answered) return false;
    if (!QTest::qWaitFor([&] { return !window.ScanWorkerRunning(); }, 120000)) return false;
    return window.CurrentPage() == 1 && window.ScanPage()->PathDlg()->List()->RowCount() > 0;
}

// The list's rows by their full shown path (folder and name).
std::map<std::string, int> RowsByPath(CScanDrive* page) {
    std::map<std::string, int> rows;
    const FileListModel* model = page->PathDlg()->List()->Model();
    for (int row = 0; row < page->PathDlg()->List()->RowCount(); ++row)
        rows[(model->Row(row)->path + model->Row(row)->name).toStdString()] = row;
    return rows;
}

// A UTF-8 path without the first character of its name: a deleted FAT entry without a
// long name has lost it (shown as "_").
std::string WithoutFirstLetter(const std::string& path) {
    size_t i = path.rfind('/') + 2;
    while (i < path.size() && (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80) ++i;
    return path.substr(0, path.rfind('/') + 1) + path.substr(std::min(i, path.size()));
}

// The row shown at `path` (its first letter may be lost), or -1; counts the rows found.
int Find(const std::map<std::string, int>& rows, const std::string& path, int* found = nullptr) {
    int row = -1, count = 0;
    for (const auto& [shown, r] : rows)
        if (shown == path || WithoutFirstLetter(shown) == WithoutFirstLetter(path)) {
            row = r;
            ++count;
        }
    if (found) *found = count;
    return row;
}

// The properties page of row `row`'s preview: its captions and the "Deleted:" value (null
// when there is none).
struct Properties {
    std::set<QString> captions;
    QString deleted;
    bool hasDeleted = false;
};

Properties PreviewProperties(CScanDrive* page, int row) {
    PreviewInputs inputs;
    QString refusal;
    Properties out;
    EXPECT_TRUE(MakePreviewInputs(*page, row, inputs, refusal)) << refusal.toStdString();
    CPreviewDlg dialog(inputs, page);
    for (QLabel* label : dialog.PropetyPage()->findChildren<QLabel*>())
        if (label->objectName().isEmpty()) out.captions.insert(label->text());
    if (auto* value = dialog.PropetyPage()->findChild<QLabel*>(QStringLiteral("deleted"))) {
        out.hasDeleted = true;
        out.deleted = value->text();
    }
    return out;
}

TEST(RecycleBinInTheDesktopProgram, OriginalPlacesTheBinsOwnFilesAndTheDeletedLine) {
    for (const char* name : {"recycle_ntfs", "recycle_fat"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fixtures::Require(std::string(name) + ".img"));
        const std::vector<BinFile> bin = BinFiles(name);
        const QString image = QString::fromStdString(fixtures::Path(std::string(name) + ".img").string());
        CFileRecoveryToolDlg window({image});
        window.show();
        Control<QCheckBox>(window.DrivePage(), "showPoor")->setChecked(true);  // every chance

        // The emptied bin: its files under their original places, the live bin's files not.
        ASSERT_TRUE(ScanWithTypeChoice(window, image, false));
        CScanDrive* page = window.ScanPage();
        std::map<std::string, int> rows = RowsByPath(page);
        const std::string volume = image.toStdString();
        int checkedDeletedLine = 0;
        for (const BinFile& f : bin) {
            SCOPED_TRACE(f.inVolume);
            const std::string shown = volume + (f.shown == "-" ? "/" + f.inVolume : f.shown);
            int found = 0;
            const int row = Find(rows, shown, &found);
            if (f.live) {
                EXPECT_EQ(found, 0);
                continue;
            }
            ASSERT_EQ(found, 1);
            if (f.shown != "-") {
                EXPECT_EQ(Find(rows, volume + "/" + f.inVolume), -1);  // not under its $R name
            }
            // The sixth line, for recycled files only.
            const Properties properties = PreviewProperties(page, row);
            EXPECT_TRUE(properties.captions.count("Filename:") &&
                        properties.captions.count("Modified Date:"));
            EXPECT_EQ(properties.hasDeleted, f.time != "-");
            EXPECT_EQ(properties.captions.count("Deleted:"), f.time != "-" ? 1u : 0u);
            if (f.time != "-") {
                EXPECT_EQ(properties.deleted, filelist::TimeText(FileTimeOf(f.time)));
                ++checkedDeletedLine;
            }
        }
        EXPECT_GT(checkedDeletedLine, 0);
        // A bin record is no file of the user's.
        for (const auto& [path, row] : rows) EXPECT_EQ(path.find("/$I"), std::string::npos) << path;

        // With the box, the files of the bin that was not emptied too, under their places.
        QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
        ASSERT_TRUE(ScanWithTypeChoice(window, image, true));
        rows = RowsByPath(page);
        int live = 0;
        for (const BinFile& f : bin) {
            if (!f.live) continue;
            SCOPED_TRACE(f.inVolume);
            int found = 0;
            const int row = Find(rows, volume + f.shown, &found);
            ASSERT_EQ(found, 1);
            const Properties properties = PreviewProperties(page, row);
            EXPECT_EQ(properties.deleted, filelist::TimeText(FileTimeOf(f.time)));
            ++live;
        }
        EXPECT_EQ(live, 2);
        // The box is for this scan: the dialog opens with it off again (checked above).
    }
}

}  // namespace
