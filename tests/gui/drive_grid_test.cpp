// The drive grid (4097): which volumes get rows and their texts, image files and whole
// disks as rows, previous-scan rows from a "scan result" folder, and the row keys, boxes,
// double clicks, Delete and drags of the tree grid.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "controls/super_grid_ctrl.h"
#include "presentation/my_super_grid.h"
#include "support/fixtures.h"

namespace {

// 64-bit shifts, so products such as 4097 * GiB and 5000 * GiB in the cases below do not overflow
// int arithmetic.
constexpr uint64_t MiB = uint64_t(1) << 20;
constexpr uint64_t GiB = uint64_t(1) << 30;

// Builds a listed volume for the tests: a nullopt total or free size means that size is unknown,
// and the defaults are drive type 3 and NTFS.
app::ListedVolume Volume(const std::string& device, const std::string& mount, std::optional<uint64_t> total,
                         std::optional<uint64_t> free = std::nullopt, uint32_t type = 3,
                         const std::string& fs = "NTFS") {
    app::ListedVolume v;
    v.device = device;
    v.mountPoint = mount;
    v.fileSystem = fs;
    v.driveType = type;
    v.totalBytes = total;
    v.freeBytes = free;
    return v;
}

// The four columns of a volume row: drive text, file system, capacity and free capacity.
QStringList RowTexts(const CMySuperGrid& grid, int row) {
    QStringList texts;
    for (int column = 0; column < 4; ++column) texts << grid.GetItemText(row, column);
    return texts;
}

// Column 0 of every shown row in display order; the children of collapsed rows are not counted,
// which is why expanding a drive raises GetItemCount.
QStringList Column0(const CMySuperGrid& grid) {
    QStringList texts;
    for (int row = 0; row < grid.GetItemCount(); ++row) texts << grid.GetItemText(row, 0);
    return texts;
}

// An empty file is enough: the grid's rows for previous scans come from the file names alone.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class DriveGrid : public ::testing::Test {
public:
    void SetUp() override {
        grid_.resize(880, 420);
        grid_.show();
        // The grid must be shown and exposed before any test, so that RowRect, PlusMinusRect and
        // the mouse events use real geometry.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    }
    QWidget* Viewport() { return grid_.viewport(); }
    // A point 20 px into the row's label and level with the middle of the row, which lands on the
    // text rather than on the box, icon or check area.
    QPoint TextPoint(int row) { return QPoint(grid_.LabelLeft(row) + 20, grid_.RowRect(row).center().y()); }
    // The default keypad modifier matters: the grid expands and collapses on keypad plus and minus
    // only, as the KeysBoxesAndDelete steps show.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::KeypadModifier) {
        QTest::keyClick(&grid_, key, modifiers);
    }
    void Drag(int fromRow, int toRow) {
        const QPoint from = TextPoint(fromRow);
        const QPoint to = TextPoint(toRow);
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
        // A short first move of 12 px toward the target, made with the button held, comes before
        // the move to the target, so the grid is already dragging when the pointer reaches the
        // drop row.
        QTest::mouseMove(Viewport(), from + QPoint(0, to.y() > from.y() ? 12 : -12));
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    }
    // Two drives; the first has two previous scans, the second one.
    void FillWithScans() {
        ASSERT_TRUE(scans_.isValid());
        const QString folder = scans_.filePath(QStringLiteral("scan result"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // A scan file's name is the drive key followed by the scan time and .sif; the key is sdb1
        // for /dev/sdb1 and usb for the mount point /media/usb/, as the "Previous Scan(usb:)" row
        // shows, giving the first drive two scans and the second drive one.
        for (const char* name :
             {"sdb12015-03-03-14-05-09.sif", "sdb12016-01-02-03-04-05.sif", "usb2020-12-31-23-59-58.sif"})
            Touch(QDir(folder).filePath(QString::fromLatin1(name)));
        grid_.RefillVolumes(
            {Volume("/dev/sdb1", "", 8 * GiB), Volume("/dev/sdc1", "/media/usb/", 2 * GiB, GiB, 2)}, folder);
    }

    CMySuperGrid grid_;
    QTemporaryDir scans_;
};

// Below 1024 MiB the size is shown in whole megabytes rounded down (MiB - 1 gives 0 MB, 1024 MiB -
// 1 gives 1023 MB); from 1024 MiB on it is gigabytes with two decimals (1536 MiB gives 1.50 GB);
// an unknown size gives empty text in both forms.
TEST(DriveGridTexts, CapacityAndFreeSpace) {
    struct Case {
        std::optional<uint64_t> bytes;
        const char* capacity;
        const char* free;
    } cases[] = {
        {0, "0 MB", "Free Capacity 0 MB"},
        {MiB - 1, "0 MB", "Free Capacity 0 MB"},
        {1023 * MiB, "1023 MB", "Free Capacity 1023 MB"},
        {1024 * MiB - 1, "1023 MB", "Free Capacity 1023 MB"},
        {1024 * MiB, "1.00 GB", "Free Capacity 1.00 GB"},
        {1536 * MiB, "1.50 GB", "Free Capacity 1.50 GB"},
        {500 * GiB, "500.00 GB", "Free Capacity 500.00 GB"},
        {4096 * GiB, "4096.00 GB", "Free Capacity 4096.00 GB"},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(CMySuperGrid::CapacityText(c.bytes), QString::fromLatin1(c.capacity));
        // The second argument asks for the free-space form, which only prefixes "Free Capacity "
        // to the same number.
        EXPECT_EQ(CMySuperGrid::CapacityText(c.bytes, true), QString::fromLatin1(c.free));
    }
}

TEST_F(DriveGrid, VolumeRowsAndTheVolumesThatGetNone) {
    struct Case {
        app::ListedVolume volume;
        QStringList row;  // empty: no row
        int icon;
    } cases[] = {
        {Volume("/dev/sda2", "/", 500 * GiB, 100 * GiB),
         {"/", "NTFS", "500.00 GB", "Free Capacity 100.00 GB"},
         0},
        {Volume("/dev/sdb1", "/media/usb/", 1023 * MiB, 3 * MiB, 2, "FAT32"),
         {"/media/usb/", "FAT32", "1023 MB", "Free Capacity 3 MB"},
         2},
        // Not mounted: the device node is the drive text; no free space known.
        {Volume("/dev/sdc1", "", 1024 * MiB, std::nullopt, 3, "FAT16"),
         {"/dev/sdc1", "FAT16", "1.00 GB", ""},
         0},
        {Volume("/dev/sdd1", "", 4097 * GiB - 1), {"/dev/sdd1", "NTFS", "4097.00 GB", ""}, 0},
        {Volume("/dev/sde1", "", 4097 * GiB), {}, 0},
        {Volume("/dev/sdf1", "/mnt/big/", 5000 * GiB), {}, 0},
        {Volume("/dev/sdg1", "", std::nullopt), {}, 0},
        {Volume("/dev/sdh1", "", UINT64_MAX), {}, 0},
        {Volume("", "", 10 * GiB), {}, 0},
    };
    std::vector<app::ListedVolume> volumes;
    for (const Case& c : cases) volumes.push_back(c.volume);
    // AddVolumeRows returns the number of rows it added: 4 of the 9 volumes here.
    EXPECT_EQ(grid_.AddVolumeRows(volumes), 4);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume.device);
        // A row needs a device and a known total below 4097 GiB, as the cases trace: 4097 GiB - 1
        // gets a row, while 4097 GiB, 5000 GiB, UINT64_MAX, an unknown total and an empty device
        // get none, mounted or not.
        EXPECT_EQ(CMySuperGrid::VolumeHasRow(c.volume), !c.row.isEmpty());
        if (c.row.isEmpty()) continue;
        ASSERT_LT(row, grid_.GetItemCount());
        EXPECT_EQ(RowTexts(grid_, row), c.row);
        EXPECT_EQ(grid_.VolumePath(row), c.row[0]);  // the drive text is the path a scan opens
        // The icon follows the drive type in these cases: 0 for type 3 and 2 for type 2.
        EXPECT_EQ(grid_.GetTreeItem(row)->info->image, c.icon);
        // With no previous scans loaded a volume row has no plus box.
        EXPECT_TRUE(grid_.PlusMinusRect(row).isEmpty());
        ++row;
    }
    EXPECT_EQ(grid_.GetItemCount(), row);
    // The grid's object name is checked as the string "4097".
    EXPECT_EQ(grid_.objectName(), "4097");
}

TEST_F(DriveGrid, ImageFilesAndWholeDisksGetRows) {
    struct Case {
        const char* image;
        QStringList drives;  // column 0, after the image's path
        QStringList types;
        const char* pathEnd;  // end of the first row's volume path
    } cases[] = {
        {"fat12.img", {""}, {"FAT12"}, "fat12.img"},
        {"ntfs.img", {""}, {"NTFS"}, "ntfs.img"},
        {"cli_mbr_disk.img", {" partition 2"}, {"FAT12"}, "cli_mbr_disk.img@2097152+2097152"},
        {"cli_gpt_disk.img", {" partition 2"}, {"FAT12"}, "cli_gpt_disk.img@2097152+2097152"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A missing fixture image skips its case instead of failing the test.
        if (!fixtures::Require(c.image)) continue;
        grid_.DeleteAll();
        const QString path = QString::fromStdString(fixtures::Path(c.image).string());
        QString error;
        ASSERT_TRUE(grid_.AddDiskImage(path, &error)) << error.toStdString();
        ASSERT_EQ(grid_.GetItemCount(), c.drives.size());
        for (int row = 0; row < grid_.GetItemCount(); ++row) {
            // Column 0 is the image's file name, with " partition N" added for a partition of a
            // whole disk; column 3 names the folder the image is in.
            EXPECT_EQ(grid_.GetItemText(row, 0), QString::fromLatin1(c.image) + c.drives[row]);
            EXPECT_EQ(grid_.GetItemText(row, 3), "Image file in " + QFileInfo(path).absolutePath());
            EXPECT_EQ(grid_.GetItemText(row, 1), c.types[row]);
            EXPECT_FALSE(grid_.GetItemText(row, 2).isEmpty());
        }
        // For a partition the volume path is the image path followed by "@", a number, "+" and a
        // number, the form the cases list.
        EXPECT_TRUE(grid_.VolumePath(0).endsWith(QString::fromLatin1(c.pathEnd)))
            << grid_.VolumePath(0).toStdString();
        // Named twice, listed once.
        EXPECT_TRUE(grid_.AddDiskImage(path));
        EXPECT_EQ(grid_.GetItemCount(), c.drives.size());
    }
    // The images come back when the grid is refilled, with the scans saved for them: the
    // drive key of a partition names its place in the disk.
    ASSERT_TRUE(scans_.isValid());
    // A scan file for a partition uses the partition's drive key, in which the "@" and "+" of its
    // volume path become underscores, followed by the scan time.
    for (const char* name :
         {"fat12.img2015-03-03-14-05-09.sif", "cli_mbr_disk.img_2097152_20971522015-03-03-14-05-09.sif"})
        Touch(scans_.filePath(QString::fromLatin1(name)));
    // Refilling keeps the added images: the volumes come first, then the four images in the order
    // they were added.
    grid_.RefillVolumes({Volume("/dev/sdb1", "", GiB)}, scans_.path());
    EXPECT_EQ(Column0(grid_), QStringList({"/dev/sdb1", "fat12.img", "ntfs.img",
                                           "cli_mbr_disk.img partition 2", "cli_gpt_disk.img partition 2"}));
    EXPECT_EQ(grid_.DiskImages().size(), 4);
    // Expanding row 1 puts fat12.img's scan at row 2 and pushes the MBR partition from row 3 to
    // row 4, so row 4 is the one expanded next and its scan appears at row 5.
    grid_.ExpandAll(grid_.GetTreeItem(1));
    grid_.ExpandAll(grid_.GetTreeItem(4));
    EXPECT_EQ(grid_.GetItemText(2, 0), "Previous Scan(fat12.img:)");
    EXPECT_EQ(grid_.GetItemText(5, 0), "Previous Scan(cli_mbr_disk.img_2097152_2097152:)");
    EXPECT_EQ(grid_.ScanResultFileName(5), "cli_mbr_disk.img_2097152_20971522015-03-03-14-05-09.sif");
}

// A refused file adds no row and no entry to DiskImages, and the error text says why.
TEST_F(DriveGrid, FilesWithoutAVolumeAreRefusedWithAReason) {
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {fixtures::Path("random.img").string(), "holds no NTFS, FAT or exFAT volume"},
        {"/nonexistent/disk.img", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QString error;
        EXPECT_FALSE(grid_.AddDiskImage(QString::fromStdString(c.path), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_EQ(grid_.GetItemCount(), 0);
        EXPECT_TRUE(grid_.DiskImages().isEmpty());
    }
}

// A drive whose key matches scan files starts collapsed with those scans as hidden children; a
// double click on a scan row asks for the scan to be loaded, while one on a drive row only expands
// or collapses it.
TEST_F(DriveGrid, PreviousScansHangUnderTheirDrives) {
    FillWithScans();
    ASSERT_EQ(Column0(grid_), QStringList({"/dev/sdb1", "/media/usb/"}));
    // Both drives carry hidden children and show a plus box.
    EXPECT_TRUE(grid_.GetTreeItem(0)->collapsed);
    EXPECT_EQ(grid_.GetTreeItem(0)->children.size(), 2u);
    EXPECT_EQ(grid_.GetTreeItem(1)->children.size(), 1u);
    EXPECT_FALSE(grid_.PlusMinusRect(0).isEmpty());

    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, grid_.PlusMinusRect(0).center());
    ASSERT_EQ(grid_.GetItemCount(), 4);
    // A scan row shows the drive key, "Scan Time:", the time taken from the file name and
    // "Import"; the 2015 scan comes before the 2016 one.
    EXPECT_EQ(RowTexts(grid_, 1),
              QStringList({"Previous Scan(sdb1:)", "Scan Time:", "2015-03-03-14-05-09", "Import"}));
    EXPECT_EQ(RowTexts(grid_, 2),
              QStringList({"Previous Scan(sdb1:)", "Scan Time:", "2016-01-02-03-04-05", "Import"}));
    EXPECT_EQ(grid_.GetTreeItem(1)->info->image, CMySuperGrid::kHardDiskIcon);
    // Scan rows are indented one level deeper than drive rows (2 against 1) and have no volume
    // path of their own.
    EXPECT_EQ(grid_.GetTreeItem(1)->indent, 2);
    EXPECT_TRUE(grid_.IsPreviousScanRow(1));
    EXPECT_TRUE(grid_.VolumePath(1).isEmpty());

    QSignalSpy loads(&grid_, &CMySuperGrid::loadScanResult);
    // A double click on the second scan row emits loadScanResult with that scan's file name.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, TextPoint(2));
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.at(0).at(0).toString(), "sdb12016-01-02-03-04-05.sif");
    EXPECT_EQ(grid_.GetItemCount(), 4);  // a row without children stays as it is

    // A double click on a drive row only expands or collapses it.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, TextPoint(3));
    // The double click at row 3 landed on the USB drive, which expanded and showed its one scan at
    // row 4, without another load request.
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(Column0(grid_), QStringList({"/dev/sdb1", "Previous Scan(sdb1:)", "Previous Scan(sdb1:)",
                                           "/media/usb/", "Previous Scan(usb:)"}));
    EXPECT_EQ(grid_.ScanResultFileName(4), "usb2020-12-31-23-59-58.sif");
}

TEST_F(DriveGrid, FilesThatAreNoScanOfAListedDriveGetNoRow) {
    ASSERT_TRUE(scans_.isValid());
    // None of these match: sdz1 is no listed drive, and the others lack the full scan time, carry
    // none, are no .sif file or have a suffix after .sif.
    for (const char* name : {"sdz12015-03-03-14-05-09.sif", "sdb1.sif", "sdb12015-03-03.sif", "notes.txt",
                             "sdb12015-03-03-14-05-09.sif.bak"})
        Touch(scans_.filePath(QString::fromLatin1(name)));
    grid_.RefillVolumes({Volume("/dev/sdb1", "", 8 * GiB)}, scans_.path());
    EXPECT_EQ(grid_.GetItemCount(), 1);
    EXPECT_FALSE(grid_.GetTreeItem(0)->HasChildren());
    EXPECT_TRUE(grid_.PlusMinusRect(0).isEmpty());
    // A scan folder that does not exist lists no scans.
    EXPECT_EQ(grid_.ListPreviousScans(scans_.filePath(QStringLiteral("missing"))), 0);
}

TEST_F(DriveGrid, KeysBoxesAndDelete) {
    FillWithScans();
    // Each step acts on the selected row and leaves the shown rows as listed.
    struct Step {
        const char* what;
        int select;
        std::function<void(DriveGrid&)> act;
        QStringList rows;
    };
    const QString s = QStringLiteral("Previous Scan(sdb1:)");
    const QString u = QStringLiteral("Previous Scan(usb:)");
    // The steps run in order on one grid, each starting from the rows the step before left.
    Step steps[] = {
        {"keypad plus expands",
         0,
         [](DriveGrid& t) { t.Key(Qt::Key_Plus); },
         {"/dev/sdb1", s, s, "/media/usb/"}},
        {"plus on an expanded row changes nothing",
         0,
         [](DriveGrid& t) { t.Key(Qt::Key_Plus); },
         {"/dev/sdb1", s, s, "/media/usb/"}},
        {"keypad minus collapses",
         0,
         [](DriveGrid& t) { t.Key(Qt::Key_Minus); },
         {"/dev/sdb1", "/media/usb/"}},
        {"the plus of the main keyboard does nothing",
         0,
         [](DriveGrid& t) { t.Key(Qt::Key_Plus, Qt::NoModifier); },
         {"/dev/sdb1", "/media/usb/"}},
        {"keypad multiply expands",
         1,
         [](DriveGrid& t) { t.Key(Qt::Key_Asterisk); },
         {"/dev/sdb1", "/media/usb/", u}},
        {"a click on the box collapses",
         1,
         [](DriveGrid& t) {
             QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, t.grid_.PlusMinusRect(1).center());
         },
         {"/dev/sdb1", "/media/usb/"}},
        {"a click on the box expands",
         0,
         [](DriveGrid& t) {
             QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, t.grid_.PlusMinusRect(0).center());
         },
         {"/dev/sdb1", s, s, "/media/usb/"}},
        {"Delete removes a previous-scan row",
         2,
         [](DriveGrid& t) { t.Key(Qt::Key_Delete, Qt::NoModifier); },
         {"/dev/sdb1", s, "/media/usb/"}},
        {"Delete removes a drive with its subtree",
         0,
         [](DriveGrid& t) { t.Key(Qt::Key_Delete, Qt::NoModifier); },
         {"/media/usb/"}},
    };
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        grid_.SelectItem(step.select);
        step.act(*this);
        EXPECT_EQ(Column0(grid_), step.rows);
    }
    // The last previous scan removed: its drive loses the box.
    grid_.SelectItem(0);
    Key(Qt::Key_Plus);
    ASSERT_EQ(grid_.GetItemCount(), 2);
    grid_.SelectItem(1);
    Key(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(Column0(grid_), QStringList({"/media/usb/"}));
    // With no children left the drive shows no box and no longer counts as collapsed.
    EXPECT_TRUE(grid_.PlusMinusRect(0).isEmpty());
    EXPECT_FALSE(grid_.GetTreeItem(0)->collapsed);
}

TEST_F(DriveGrid, CheckMarksToggleOnTheCheckAreaAndSpace) {
    FillWithScans();
    // The page shows the grid without check boxes; with them, the icon and check area and
    // the space key toggle a row's mark.
    EXPECT_FALSE(grid_.HasCheckBoxes());
    EXPECT_TRUE(grid_.CheckRect(1).isEmpty());
    // Check boxes are turned on with the extended style; until then CheckRect is empty and clicks
    // cannot mark a row.
    grid_.SetExtendedStyle(true, true);
    EXPECT_EQ(grid_.GetTreeItem(1)->info->check, 0);
    // A click on the check area sets the mark, a click on the icon toggles it off again, and a
    // click on the label only selects the row.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, grid_.CheckRect(1).center());
    EXPECT_EQ(grid_.GetTreeItem(1)->info->check, 1);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, grid_.IconRect(1).center());
    EXPECT_EQ(grid_.GetTreeItem(1)->info->check, 0);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, TextPoint(1));  // the label only selects
    EXPECT_EQ(grid_.GetTreeItem(1)->info->check, 0);
    EXPECT_EQ(grid_.GetSelectedItem(), 1);
    // Space toggles the mark of the selected row.
    Key(Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(grid_.GetTreeItem(1)->info->check, 1);
}

TEST_F(DriveGrid, DraggingMovesPreviousScansOnly) {
    FillWithScans();
    // After expanding, the rows are /dev/sdb1, the 2015 scan, the 2016 scan and /media/usb/.
    grid_.Expand(grid_.GetTreeItem(0));
    const QString s = QStringLiteral("Previous Scan(sdb1:)");
    const QString u = QStringLiteral("Previous Scan(usb:)");
    // Steps in order; each drags one row onto another and lists the rows shown after it.
    struct Step {
        const char* what;
        int from, to;
        QStringList rows;
        QList<int> indents;
    } steps[] = {
        {"a drive row does not move", 3, 0, {"/dev/sdb1", s, s, "/media/usb/"}, {1, 2, 2, 1}},
        {"onto its own parent: nothing", 1, 0, {"/dev/sdb1", s, s, "/media/usb/"}, {1, 2, 2, 1}},
        {"onto a sibling (expanded, it has no children): shown below it",
         1,
         2,
         {"/dev/sdb1", s, s, "/media/usb/"},
         {1, 2, 3, 1}},
        {"into its own subtree: nothing", 1, 2, {"/dev/sdb1", s, s, "/media/usb/"}, {1, 2, 3, 1}},
        {"onto a collapsed drive: hidden under it, with its subtree",
         1,
         3,
         {"/dev/sdb1", "/media/usb/"},
         {1, 1}},
    };
    // Dropping a scan onto the 2016 scan makes the 2015 scan its child (indent 3); dragging the
    // 2016 scan onto that child is refused, and dropping it onto the collapsed USB drive moves it
    // there together with its child and hides both.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Drag(step.from, step.to);
        // Every release ends the drag, whether or not the drop moved anything.
        EXPECT_FALSE(grid_.IsDragging());
        EXPECT_EQ(Column0(grid_), step.rows);
        QList<int> indents;
        for (int row = 0; row < grid_.GetItemCount(); ++row) indents << grid_.GetTreeItem(row)->indent;
        EXPECT_EQ(indents, step.indents);
    }
    // The first drive lost its last scan and its box; multiply on the USB drive shows the
    // moved subtree below its own scan.
    EXPECT_TRUE(grid_.PlusMinusRect(0).isEmpty());
    EXPECT_FALSE(grid_.PlusMinusRect(1).isEmpty());
    grid_.SelectItem(1);
    Key(Qt::Key_Asterisk);
    // Expanding the USB drive shows its own scan first and the moved subtree after it, the
    // subtree's child one level deeper.
    EXPECT_EQ(Column0(grid_), QStringList({"/dev/sdb1", "/media/usb/", u, s, s}));
    QList<int> indents;
    for (int row = 0; row < grid_.GetItemCount(); ++row) indents << grid_.GetTreeItem(row)->indent;
    EXPECT_EQ(indents, QList<int>({1, 1, 2, 2, 3}));
    // The times show the 2016 scan arrived with the 2015 scan still under it.
    EXPECT_EQ(grid_.GetItemText(3, 2), "2016-01-02-03-04-05");
    EXPECT_EQ(grid_.GetItemText(4, 2), "2015-03-03-14-05-09");
}

TEST_F(DriveGrid, EscapeCancelsADrag) {
    FillWithScans();
    grid_.Expand(grid_.GetTreeItem(0));
    const QPoint from = TextPoint(1);
    const QPoint to = TextPoint(3);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    // Moving 15 px with the button held starts the drag, and hovering over row 3 makes that row
    // the drop target.
    QTest::mouseMove(Viewport(), from + QPoint(0, 15));
    QTest::mouseMove(Viewport(), to);
    EXPECT_TRUE(grid_.IsDragging());
    EXPECT_EQ(grid_.DropTarget(), 3);
    grid_.grab().save(QDir::temp().filePath(QStringLiteral("drive_grid_drag.png")));
    QTest::keyClick(&grid_, Qt::Key_Escape);
    EXPECT_FALSE(grid_.IsDragging());
    // After Escape the release drops nothing: the first root keeps both scans and the second keeps
    // one.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    // GetRootItem indexes top-level items whether or not they are expanded.
    EXPECT_EQ(grid_.GetRootItem(0)->children.size(), 2u);
    EXPECT_EQ(grid_.GetRootItem(1)->children.size(), 1u);
}

TEST_F(DriveGrid, RowsAreDrawnWithAlternatingBackgrounds) {
    FillWithScans();
    grid_.Expand(grid_.GetTreeItem(0));
    // Clearing the selection keeps the highlight from covering the rows being sampled.
    grid_.clearSelection();
    const QImage image = grid_.viewport()->grab().toImage();
    const QString out = QDir::temp().filePath(QStringLiteral("drive_grid.png"));
    image.save(out);
    // A spot in the Type column right of its text: even rows RGB(230,230,230), odd ones the
    // window colour.
    const int x = grid_.header()->sectionViewportPosition(1) + grid_.header()->sectionSize(1) - 8;
    // The grabbed image is in device pixels, so logical points are scaled by its device pixel
    // ratio before sampling.
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int row) { return image.pixelColor(QPoint(x, grid_.RowRect(row).top() + 3) * ratio); };
    EXPECT_EQ(pixel(0), QColor(230, 230, 230));
    EXPECT_EQ(pixel(1), grid_.palette().color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(pixel(2), QColor(230, 230, 230));
    // A selected row is painted in the palette's highlight colour instead of its alternating
    // background.
    grid_.SelectItem(1);
    const QImage selected = grid_.viewport()->grab().toImage();
    EXPECT_EQ(selected.pixelColor(QPoint(x, grid_.RowRect(1).top() + 3) * ratio),
              grid_.palette().color(QPalette::Active, QPalette::Highlight));
    grid_.grab().save(QDir::temp().filePath(QStringLiteral("drive_grid_selected.png")));
}

TEST_F(DriveGrid, AddDiskImageFromTheContextMenuAndCtrlO) {
    grid_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
    // The menu offers the command (and the bad-sector map beside it); the command asks for a
    // file (closed here unanswered).
    QStringList menuTexts;
    // The timer fires while the context menu is open, records each action as its text, "|" and its
    // shortcut, and closes the menu.
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(top);
            if (!menu || !menu->isVisible()) continue;
            for (QAction* action : menu->actions())
                menuTexts << action->text() + "|" + action->shortcut().toString();
            menu->close();
        }
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), grid_.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid_.viewport(), &menuEvent);
    // The first action carries Ctrl+O; the second has no shortcut, so its entry ends in "|".
    EXPECT_EQ(menuTexts, QStringList({"Add disk image\u2026|Ctrl+O", "Bad-sector map\u2026|"}));

    bool asked = false;
    // The timer fires once the file dialog is the active modal widget and rejects it, as if the
    // user cancelled.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    QSignalSpy status(&grid_, &CMySuperGrid::statusText);
    QTest::keyClick(&grid_, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_EQ(status.count(), 0);  // nothing chosen, nothing added
    EXPECT_EQ(grid_.GetItemCount(), 0);
}

// Each icon name the engine may report must map to an icon that renders at 32 by 32.
TEST(DriveGridIcons, EngineIconNamesHaveIcons) {
    for (const char* name :
         {"drive-harddisk", "drive-removable-media", "media-floppy", "drive-optical", "network-server"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CMySuperGrid::IconForThemeName(QString::fromLatin1(name)).pixmap(32, 32).isNull());
    }
}

}  // namespace
