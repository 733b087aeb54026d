// The deleted-file list: sort codes and directions, the per-column alternation of header
// clicks, rows without a point in time, the time key, the check-box zone and the drawing
// of chance colours and check images.
#include <QHeaderView>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/filetime.h"
#include "presentation/list_row_delegate.h"
#include "controls/dialog_units.h"
#include "presentation/my_list_ctrl.h"

namespace {

// Builds a list row from a UTF-8 name and path and Latin-1 time texts. number identifies the row
// in the expected orders, and chance defaults to 1, which CellText shows as "Excellent".
FileListItem Row(const char* name, const char* path, const char* created, const char* modified, int number,
                 int chance = 1) {
    return {QString::fromUtf8(name),
            QString::fromUtf8(path),
            QString::fromLatin1(created),
            QString::fromLatin1(modified),
            0,
            number,
            chance};
}

// Reduces rows to their numbers, so an order can be compared as a plain vector.
std::vector<int> Numbers(const std::vector<FileListItem>& rows) {
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.number);
    return out;
}

// Rows are numbered 1 to 5 in insertion order, so an unsorted list reads {1,2,3,4,5}. Row 4 has an
// undated created time (1601). Rows 3 and 5 have undated modified times (1601, 3001). Rows 1 and 2
// differ in modified time by one minute.
std::vector<FileListItem> Sample() {
    return {
        Row("a", "/x/", "01:02:2020 10:00", "05:05:2021 09:00", 1, 2),
        Row("B", "/y/", "01:02:2019 10:00", "05:05:2021 08:59", 2, 1),
        Row("abc", "/x/b/", "31:12:2020 23:59", "01:01:1601 00:00", 3, 2),
        Row("ab", "/X/", "01:01:1601 00:00", "06:05:2021 09:00", 4, 1),
        Row("\xC3\xA9", "/x/\xC3\xA9/", "02:02:2020 10:00", "01:01:3001 00:00", 5, 1),
    };
}

// One sort code and the row numbers it must produce from Sample().
struct SortCase {
    int code;
    std::vector<int> order;
};

TEST(ListSort, SortCodesOrderRows) {
    // In each pair here the 2xx code reverses its 1xx partner. Trace of 110: undated row 4, then
    // 2019 (row 2), 1 Feb 2020 (row 1), 2 Feb 2020 (row 5), 31 Dec 2020 (row 3). Trace of 212: 6
    // May 09:00 (row 4), 5 May 09:00 (row 1), 5 May 08:59 (row 2), then the undated rows.
    const std::vector<SortCase> cases = {
        // Ordinal code units: "B" (0x42) before "a" (0x61), a prefix first, "é" (0xE9) last.
        {101, {2, 1, 4, 3, 5}},
        {201, {5, 3, 4, 1, 2}},
        {102, {4, 1, 3, 5, 2}},  // "/X/" < "/x/" < "/x/b/" < "/x/\u00e9/" < "/y/"
        // Created: the 1601 time has no point in time and sorts first ascending, last descending.
        {110, {4, 2, 1, 5, 3}},
        {210, {3, 5, 1, 2, 4}},
        // Modified: minutes count; 1601 and 3001 are both undated.
        {212, {4, 1, 2}},
        {120, {1, 2, 3, 4, 5}},
        {220, {5, 4, 3, 2, 1}},
    };
    for (const SortCase& c : cases) {
        std::vector<FileListItem> rows = Sample();
        ASSERT_TRUE(filelist::SortByCode(rows, c.code)) << c.code;
        std::vector<int> got = Numbers(rows);
        if (c.code == 212) got.resize(3);  // the two undated rows follow in any order
        EXPECT_EQ(got, c.order) << "code " << c.code;
        EXPECT_EQ(rows.size(), 5u);
    }
    // A rejected code returns false and must leave the rows in their original order; this is
    // checked after each of the seven codes.
    std::vector<FileListItem> rows = Sample();
    for (int bad : {0, 100, 103, 111, 301, 1101, -101}) {
        EXPECT_FALSE(filelist::SortByCode(rows, bad)) << bad;
        EXPECT_EQ(Numbers(rows), (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

TEST(ListSort, ChanceSortKeepsEveryRowOnce) {
    std::vector<FileListItem> rows;
    // i % 3 leaves two of every three rows at the undated 1601 time, and chance cycles 1, 2, 3, 4,
    // so equal keys are plentiful. The modified text "x" is not a time at all.
    for (int i = 0; i < 200; ++i)
        rows.push_back(Row("n", "/", i % 3 ? "01:01:1601 00:00" : "01:01:2000 00:00", "x", i + 1, 1 + i % 4));
    // After each code, the sorted numbers must be exactly 1..200, so a sort that drops or
    // duplicates a row among equal keys fails.
    for (int code : {121, 221, 110, 210, 112, 212}) {
        ASSERT_TRUE(filelist::SortByCode(rows, code));
        std::vector<int> numbers = Numbers(rows);
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < 200; ++i) ASSERT_EQ(numbers[size_t(i)], i + 1) << code;
    }
    // 221 puts the largest chance value first: rows with chance 4 lead and rows with chance 1
    // trail.
    filelist::SortByCode(rows, 221);
    EXPECT_EQ(rows.front().chance, 4);
    EXPECT_EQ(rows.back().chance, 1);
}

TEST(ListSort, TimeKeyReadsLocalDayMonthYear) {
    // With TZ set to UTC and tzset called, local time equals UTC, so keys are plain Unix seconds.
    // The setting stays in the process environment.
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(filelist::TimeKey("01:01:1970 00:00"), 0);
    // One day plus 01:01 gives 86400 + 3600 + 60 = 90060 seconds.
    EXPECT_EQ(filelist::TimeKey("02:01:1970 01:01"), 86400 + 3660);
    // The last minute of the year 3000 still has a key, while 1601 and 3001 have none, so the
    // range is bounded at both ends.
    EXPECT_EQ(filelist::TimeKey("31:12:3000 23:59").has_value(), true);
    EXPECT_FALSE(filelist::TimeKey("01:01:1601 00:00"));
    EXPECT_FALSE(filelist::TimeKey("01:01:3001 00:00"));
    EXPECT_FALSE(filelist::TimeKey(""));
    // A zeroed FILETIME prints as the 1601 text that TimeKey rejects. UnixToFileTime then turns
    // the 90060 seconds back into the same text as above.
    FILETIME zero{};
    EXPECT_EQ(filelist::TimeText(zero), "01:01:1601 00:00");
    FILETIME t = platform::UnixToFileTime(86400 + 3660);
    EXPECT_EQ(filelist::TimeText(t), "02:01:1970 01:01");
}

// Each column keeps its own sort state: 0 unsorted, 1 after an ascending sort, 2 after a
// descending one.
TEST(ListSort, HeaderClicksAlternatePerColumn) {
    CMyListCtrl list;
    list.Model()->ResetRows(Sample());
    auto names = [&] {
        std::vector<int> out = Numbers(list.Rows());
        return out;
    };
    list.SortColumn(1);  // first click: ascending
    EXPECT_EQ(names(), (std::vector<int>{2, 1, 4, 3, 5}));
    EXPECT_EQ(list.SortState(1), 1);
    list.SortColumn(1);  // second: descending
    EXPECT_EQ(names(), (std::vector<int>{5, 3, 4, 1, 2}));
    EXPECT_EQ(list.SortState(1), 2);
    // Column 5 holds the numbers, so an ascending sort gives 1..5, and only column 5's state
    // changes.
    list.SortColumn(5);  // another column starts ascending and leaves column 1 alone
    EXPECT_EQ(names(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.SortState(1), 2);
    // Column 1's state is still 2, so this click sorts it ascending, giving the 101 order.
    list.SortColumn(1);  // back: column 1 continues its own alternation
    EXPECT_EQ(names(), (std::vector<int>{2, 1, 4, 3, 5}));
    // ResetSortState returns every column to 0.
    list.ResetSortState();
    EXPECT_EQ(list.SortState(1), 0);
    EXPECT_EQ(list.SortState(5), 0);
}

TEST(ListControl, ColumnsAndCellTexts) {
    CMyListCtrl list;
    list.Model()->ResetRows(Sample());
    const QHeaderView* header = list.horizontalHeader();
    // Header text and base width per column. Width 0 starts the number column closed.
    const std::vector<std::pair<QString, int>> columns = {{"", 30},
                                                          {"FileName", 100},
                                                          {"FilePath", 150},
                                                          {"Date Created", 100},
                                                          {"Date Modified", 100},
                                                          {"Number", 0},
                                                          {"Recovery Chances", 200}};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  columns[size_t(c)].first);
        // The original's widths, scaled for the list's font (the check column holds an image).
        // (dates at least a whole date).
        const int dates = list.fontMetrics().horizontalAdvance("00:00:0000 00:00") + 12;
        // Column 0 stays at 30 pixels without font scaling; the others go through ScaledPixels
        // with the list's font.
        const int scaled = c == 0 ? 30 : ScaledPixels(list.font(), columns[size_t(c)].second);
        EXPECT_EQ(header->sectionSize(c), c == 3 || c == 4 ? std::max(scaled, dates) : scaled) << c;
    }
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(5), QHeaderView::Interactive);
    // Column 0 is the check column and has no text. Column 5 shows the number and column 6 the
    // chance word: row 1 has chance 1 ("Excellent"), row 0 has chance 2 ("Good").
    EXPECT_EQ(list.Model()->CellText(1, 0), "");
    EXPECT_EQ(list.Model()->CellText(1, 1), "B");
    EXPECT_EQ(list.Model()->CellText(1, 5), "2");
    EXPECT_EQ(list.Model()->CellText(1, 6), "Excellent");
    EXPECT_EQ(list.Model()->CellText(0, 6), "Good");
    // A row index past the five rows gives an empty text, as does chance 7 in ChanceText.
    EXPECT_EQ(list.Model()->CellText(9, 1), "");
    EXPECT_EQ(filelist::ChanceText(3), "Poor");
    EXPECT_EQ(filelist::ChanceText(4), "None");
    EXPECT_EQ(filelist::ChanceText(7), "");
}

// Column 0 keeps its width; the zero-width number column opens when its divider is dragged.
TEST(ListControl, DividerDrags) {
    CMyListCtrl list;
    list.resize(900, 300);
    list.Model()->ResetRows(Sample());
    list.show();
    QHeaderView* header = list.horizontalHeader();
    // Drags on the header viewport. The move event is built by hand so that it carries the held
    // left button.
    auto drag = [&](int x, int by) {
        QWidget* port = header->viewport();
        const int y = header->height() / 2;
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(x, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(x + by, y), port->mapToGlobal(QPointF(x + by, y)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(x + by, y));
    };
    // One pixel left of column 1 is column 0's divider, and column 0's width must not change.
    drag(header->sectionPosition(1) - 1, 40);
    EXPECT_EQ(header->sectionSize(0), 30);
    // Column 5 has zero width, so the divider at the start of column 6 belongs to it. Dragging 40
    // pixels opens it past 20.
    drag(header->sectionPosition(6), 40);
    EXPECT_GT(header->sectionSize(5), 20);
    // Column 4 keeps its width, which shows the drag went to column 5.
    EXPECT_EQ(header->sectionSize(4),
              std::max(ScaledPixels(list.font(), 100),
                       list.fontMetrics().horizontalAdvance("00:00:0000 00:00") + 12));
}

TEST(ListControl, CheckZoneTogglesOnlyInsideTheBox) {
    CMyListCtrl list;
    list.resize(700, 300);
    list.Model()->ResetRows(Sample());
    list.show();
    QSignalSpy changed(&list, &CMyListCtrl::itemChanged);
    // The box of row 1, in the viewport coordinates the clicks below use.
    const QRect zone = list.CheckZone(1);
    ASSERT_TRUE(zone.isValid());
    EXPECT_EQ(zone.width(), 16);  // left + 2 .. left + 17
    // A click inside the box ticks row 1, raises CheckedCount to 1 and emits itemChanged once.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, zone.center());
    EXPECT_EQ(list.Rows()[1].checked, 1);
    EXPECT_EQ(list.CheckedCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    // Outside the box the press only selects.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(zone.right() + 40, zone.center().y()));
    EXPECT_EQ(list.Rows()[1].checked, 1);
    EXPECT_TRUE(list.selectionModel()->isRowSelected(1, {}));
    // A second click in the box unticks the row, the count falls back to 0, and itemChanged has
    // fired twice in all.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, zone.center());
    EXPECT_EQ(list.Rows()[1].checked, 0);
    EXPECT_EQ(list.CheckedCount(), 0);
    EXPECT_EQ(changed.count(), 2);
}

// Rows keep their chance colour for every text, selected or not; a selected row is filled blue.
TEST(ListControl, DrawsChanceColoursOnSelectionFill) {
    CMyListCtrl list;
    list.resize(700, 200);
    std::vector<FileListItem> rows;
    // Wide W glyphs leave enough solid pixels in the name column for exact colour matches.
    const char* names[] = {"WWWWWWWW", "WWWWWWWW", "WWWWWWWW", "WWWWWWWW"};
    for (int i = 0; i < 4; ++i)
        rows.push_back(Row(names[i], "/", "01:01:2020 00:00", "01:01:2020 00:00", i + 1, i + 1));
    // Row 0 is ticked and selected while row 1 is neither, so each image and fill has a row to
    // compare against.
    rows[0].checked = 1;
    list.Model()->ResetRows(std::move(rows));
    list.show();
    list.selectRow(0);
    // The viewport is rendered into an image, and each check reads its pixels.
    const QImage image = list.viewport()->grab().toImage();
    // True if any pixel in columns fromX..toX-1, within the row's height, matches the colour
    // exactly.
    auto has = [&](int row, QColor colour, int fromX, int toX) {
        const QRect r = list.visualRect(list.model()->index(row, 0));
        for (int x = fromX; x < toX; ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    };
    const int nameLeft = list.visualRect(list.model()->index(0, 1)).left();
    // Only the first 90 pixels of the name column are scanned, so text in other columns does not
    // count.
    const int nameRight = nameLeft + 90;
    EXPECT_TRUE(has(0, QColor(37, 132, 15), nameLeft, nameRight));   // Excellent, selected
    EXPECT_TRUE(has(0, QColor(49, 153, 253), nameLeft, nameRight));  // the selection fill
    EXPECT_TRUE(has(1, QColor(0, 0, 255), nameLeft, nameRight));     // Good
    EXPECT_TRUE(has(2, QColor(255, 165, 0), nameLeft, nameRight));   // Poor
    EXPECT_TRUE(has(3, QColor(255, 0, 0), nameLeft, nameRight));     // None
    EXPECT_FALSE(has(1, QColor(49, 153, 253), nameLeft, nameRight));
    // The check image sits at x + 6: row 0 ticked (green inside), row 1 an empty box.
    EXPECT_TRUE(has(0, QColor(37, 132, 15), 6, 21));
    // Row 1's box at x 6..20 has no green, nor has the strip 0..5 to its left.
    EXPECT_FALSE(has(1, QColor(37, 132, 15), 6, 21));
    EXPECT_FALSE(has(1, QColor(37, 132, 15), 0, 6));
}

}  // namespace
