// The drive page's choices beyond the original page, on the offscreen platform with fixture
// images: the code page FAT short names are read in (the same setting as --codepage), and a
// GNU ddrescue map chosen through "Bad-sector map..." in the grid's menu, whose unreadable
// areas the end of the scan reports on the status line and the scan page; and the text of
// those reports from the scan's findings.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/scan_notes.h"
#include "platform/codepage.h"
#include "platform/known_bad_areas.h"
#include "recover_test_support.h"

using namespace recovertest;

namespace {

// Restores the process-wide settings a test changes.
struct ProcessSettings {
    ~ProcessSettings() {
        platform::SetOemCodePage(platform::kDefaultOemCodePage);
        platform::ClearKnownBadAreas();
    }
};

bool Listed(CScanDrive* page, const QString& name) {
    for (const FileListItem& row : page->PathDlg()->List()->Rows())
        if (row.name == name) return true;
    return false;
}

TEST(DrivePageCodePage, TheChoiceDecodesShortNamesOfTheNextScan) {
    ASSERT_TRUE(fixtures::Require("names16.img"));
    ProcessSettings restore;
    const QString image = QString::fromStdString(fixtures::Path("names16.img").string());
    CFileRecoveryToolDlg window({image});
    window.show();
    auto* box = Control<QComboBox>(window.DrivePage(), "codePage");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->currentData().toUInt(), 437u);
    for (uint32_t common : {437u, 850u, 852u, 866u, 932u, 936u, 949u, 950u, 1252u})
        EXPECT_GE(box->findData(common), 0) << common;
    auto* label = Control<QLabel>(window.DrivePage(), "codePageLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->buddy(), box);
    // Side by side with the other controls of the band, not over them.
    EXPECT_FALSE(box->geometry().intersects(Control(window.DrivePage(), "showPoor")->geometry()));
    EXPECT_FALSE(box->geometry().intersects(Control(window.DrivePage(), "1036")->geometry()));
    EXPECT_GE(box->width(), box->sizeHint().width());
    Control<QCheckBox>(window.DrivePage(), "showPoor")->setChecked(true);

    // 437: the Cyrillic 8.3 name written in 866 is not read as such.
    ASSERT_TRUE(Scan(window, image));
    EXPECT_FALSE(Listed(window.ScanPage(), QStringLiteral("_АЙЛ.TXT")));
    QTest::mouseClick(Control(window.ScanPage(), "1042"), Qt::LeftButton);

    box->setFocus();
    box->setCurrentIndex(box->findData(866));
    EXPECT_EQ(platform::OemCodePage(), 866u);
    EXPECT_TRUE(window.StatusLabel()->text().contains("code page 866"))
        << window.StatusLabel()->text().toStdString();
    ASSERT_TRUE(Scan(window, image));
    EXPECT_TRUE(Listed(window.ScanPage(), QStringLiteral("_АЙЛ.TXT")));
}

TEST(DrivePageCodePage, ACommandLineChoiceIsShownAndKept) {
    ProcessSettings restore;
    // --codepage sets the process's code page before the window exists (one beyond the
    // offered ones gets its own entry).
    ASSERT_TRUE(platform::SetOemCodePage(855));
    CFileRecoveryToolDlg window;
    auto* box = Control<QComboBox>(window.DrivePage(), "codePage");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentData().toUInt(), 855u);
    EXPECT_EQ(box->currentText(), "855");
    EXPECT_EQ(platform::OemCodePage(), 855u);
    box->setCurrentIndex(box->findData(850));
    EXPECT_EQ(platform::OemCodePage(), 850u);
}

// A map as GNU ddrescue writes it for an image of `size` bytes with one area [bad, bad +
// length) not rescued.
void WriteMap(const std::string& path, uint64_t size, uint64_t bad, uint64_t length) {
    std::ofstream map(path);
    map << "# Mapfile. Created by GNU ddrescue version 1.27\n"
        << "# current_pos  current_status  current_pass\n"
        << "0x00000000     +               1\n"
        << "#      pos        size  status\n";
    auto line = [&](uint64_t pos, uint64_t bytes, char status) {
        char text[80];
        std::snprintf(text, sizeof text, "0x%08llX  0x%08llX  %c\n", static_cast<unsigned long long>(pos),
                      static_cast<unsigned long long>(bytes), status);
        map << text;
    };
    line(0, bad, '+');
    line(bad, length, '-');
    line(bad + length, size - bad - length, '+');
}

// The byte of `path`'s data at `offset`, from the image's layout manifest.
uint64_t FileByte(const std::string& layout, const std::string& path, uint64_t offset) {
    uint64_t cluster = 0;
    std::vector<uint64_t> clusters;
    for (const std::string& line : fixtures::Manifest(layout)) {
        std::istringstream in(line);
        std::string key, name;
        in >> key;
        if (key == "cluster") in >> cluster;
        if (key != "file") continue;
        in >> name;
        if (name != path) continue;
        for (uint64_t c; in >> c;) clusters.push_back(c);
    }
    if (cluster == 0 || offset / cluster >= clusters.size()) {
        ADD_FAILURE() << path << " is not in " << layout;
        return 0;
    }
    return clusters[offset / cluster] * cluster + offset % cluster;
}

// Chooses `map` in the file dialog "Bad-sector map..." opens.
void ChooseMapThroughTheMenu(CMySuperGrid* grid, const QString& map) {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The path typed whole, as a user may, then OK (the file dialog's own accept).
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(map);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    answer.start(20);
    auto* action = grid->findChild<QAction*>(QStringLiteral("badSectorMap"));
    ASSERT_TRUE(action);
    EXPECT_TRUE(grid->actions().contains(action));
    action->trigger();
}

TEST(DrivePageBadSectorMap, TheMapsAreasAreReportedAtTheEndOfTheScan) {
    ASSERT_TRUE(fixtures::Require("failing_ntfs.img"));
    ProcessSettings restore;
    const std::string imagePath = fixtures::Path("failing_ntfs.img").string();
    const QString image = QString::fromStdString(imagePath);
    const uint64_t bad = FileByte("failing_ntfs.layout", "big.bin", 20 * 1024 + 512);
    ASSERT_GT(bad, 0u);
    TempFolder folder("badmap");
    const QString map = folder.QPath() + "/failing.map";
    WriteMap(map.toStdString(), std::filesystem::file_size(imagePath), bad, 512);
    const QString broken = folder.QPath() + "/broken.map";
    std::ofstream(broken.toStdString()) << "not a map\n";

    CFileRecoveryToolDlg window({image});
    window.show();
    CMySuperGrid* grid = window.DrivePage()->Grid();
    ASSERT_EQ(grid->SelectedVolumePath(), image);
    const int row = grid->GetSelectedItem();

    // A file that is no map is refused and changes nothing.
    ChooseMapThroughTheMenu(grid, broken);
    EXPECT_TRUE(window.StatusLabel()->text().startsWith("Cannot use the map file " + broken))
        << window.StatusLabel()->text().toStdString();
    EXPECT_TRUE(grid->BadSectorMapOf(image).isEmpty());

    ChooseMapThroughTheMenu(grid, map);
    EXPECT_EQ(
        window.StatusLabel()->text(),
        "Bad-sector map failing.map: 512 bytes of failing_ntfs.img in 1 area were not rescued and are read "
        "as unreadable.");
    // The status line is one line: what does not fit is drawn cut off, whole in its tool tip.
    EXPECT_EQ(window.StatusLabel()->toolTip(), window.StatusLabel()->text());
    EXPECT_EQ(grid->BadSectorMapOf(image), map);
    EXPECT_TRUE(grid->GetItemText(row, 3).startsWith("Bad-sector map failing.map; Image file in "))
        << grid->GetItemText(row, 3).toStdString();

    Control<QCheckBox>(window.DrivePage(), "showPoor")->setChecked(true);
    ASSERT_TRUE(Scan(window, image));
    const QString said = QStringLiteral(
                             "512 bytes of the volume could not be read (1 area, the first at byte %1); 1 "
                             "deleted file lies partly on them (512 bytes lost) and is rated Poor.")
                             .arg(bad);
    CScanDrive* page = window.ScanPage();
    EXPECT_TRUE(page->ScanNotes().contains(said)) << page->ScanNotes().toStdString();
    EXPECT_TRUE(Control<QLabel>(page, "scanNotes")->isVisible());
    EXPECT_TRUE(window.StatusLabel()->text().contains(said)) << window.StatusLabel()->text().toStdString();
    bool bigIsPoor = false;
    for (const FileListItem& item : page->PathDlg()->List()->Rows())
        if (item.name == "big.bin") bigIsPoor = item.chance == CHANCE_POOR;
    EXPECT_TRUE(bigIsPoor);

    // Back on the drive page the row still names its map (the list is rebuilt).
    QTest::mouseClick(Control(page, "1042"), Qt::LeftButton);
    for (int r = 0; r < grid->GetItemCount(); ++r)
        if (grid->VolumePath(r) == image) {
            EXPECT_TRUE(grid->GetItemText(r, 3).startsWith("Bad-sector map failing.map; "));
        }
}

TEST(ScanNotesText, WhatAScanCouldNotSeeIsSaid) {
    auto unreadable = [](std::vector<platform::ByteRange> areas, int64_t files, uint64_t lost,
                         std::vector<uint64_t> records) {
        app::ScanCompleteness c;
        c.unreadable = std::move(areas);
        for (const platform::ByteRange& r : c.unreadable) c.unreadableBytes += r.Length();
        c.damagedFiles = files;
        c.damagedFileBytes = lost;
        c.lostRecords = std::move(records);
        return c;
    };
    struct Case {
        const char* what;
        app::ScanCompleteness completeness;
        int64_t hiddenPoor;
        const char* text;
    } cases[] = {
        {"nothing", {}, 0, ""},
        {"one area, no file on it", unreadable({{4096, 4608}}, 0, 0, {}), 0,
         "512 bytes of the volume could not be read (1 area, the first at byte 4096); files on them are "
         "rated "
         "Poor."},
        {"two areas, two files", unreadable({{1024, 2048}, {8192, 8704}}, 2, 1536, {}), 0,
         "1536 bytes of the volume could not be read (2 areas, the first at byte 1024); 2 deleted files lie "
         "partly on them (1536 bytes lost) and are rated Poor."},
        {"records of the table", unreadable({{20480, 20992}}, 0, 0, {66, 67}), 1,
         "512 bytes of the volume could not be read (1 area, the first at byte 20480); files on them are "
         "rated "
         "Poor. 2 records of the file table lay there and are lost; the rest was read. 1 file with a poor "
         "chance is not listed (\"Show files with a poor chance\" lists them)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanNotesText(c.completeness, c.hiddenPoor).toStdString(), c.text);
    }
}

}  // namespace
