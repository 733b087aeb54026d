// Find and filter: the name, category and date passes on the row array, compounding,
// checked counts, and the two dialogs with their controls, texts and results.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "presentation/file_list_item.h"
#include "presentation/filter_dlg.h"
#include "presentation/find_dlg.h"
#include "presentation/my_list_ctrl.h"

namespace {

// Each row gets the given name, the path "/", empty created and modified texts, 0 in the fifth
// field (the checked flag that the CheckedCount tests below read) and a number counting up from 1.
std::vector<FileListItem> Named(std::initializer_list<const char*> names) {
    std::vector<FileListItem> rows;
    int n = 0;
    for (const char* name : names) rows.push_back({QString::fromUtf8(name), "/", "", "", 0, ++n, 1});
    return rows;
}

// Returns the names in row order, so a comparison checks both which rows a filter kept and that
// their order was left alone.
std::vector<QString> Names(const std::vector<FileListItem>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

struct FindCase {
    const char* text;
    bool matchCase, matchWord;
    std::vector<QString> kept;
};

// The names include an empty one and a non-ASCII one, so the cases cover the empty query and the
// rule that only A-Z fold.
TEST(FindFilter, FindByName) {
    const auto names = {"Report.docx",          "old_report.txt", "report.docx",
                        "my report.docx",       "REPORT.DOCX",    "",
                        "\xC3\x89t\xC3\xA9.txt"};
    // Match Word compares the whole name: "my report.docx" contains "report.docx" but is dropped
    // under it. An empty query with Match Word therefore keeps only the empty name, while without
    // it every name is kept.
    const std::vector<FindCase> cases = {
        {"REPORT",
         false,
         false,
         {"Report.docx", "old_report.txt", "report.docx", "my report.docx", "REPORT.DOCX"}},
        {"REPORT", true, false, {"REPORT.DOCX"}},
        {"report.docx", false, true, {"Report.docx", "report.docx", "REPORT.DOCX"}},
        {"report.docx", true, true, {"report.docx"}},
        {"",
         false,
         false,
         {"Report.docx", "old_report.txt", "report.docx", "my report.docx", "REPORT.DOCX", "",
          "\xC3\x89t\xC3\xA9.txt"}},
        {"", false, true, {""}},
        // Only A-Z fold: an accented capital stays as it is.
        {"\xC3\xA9t\xC3\xA9", false, false, {}},
        {"\xC3\x89T\xC3\xA9", false, false, {"\xC3\x89t\xC3\xA9.txt"}},
    };
    // The filter removes rows in place, so each case starts from a fresh copy of the full list.
    for (const FindCase& c : cases) {
        std::vector<FileListItem> rows = Named(names);
        filelist::FilterByName(rows, QString::fromUtf8(c.text), c.matchCase, c.matchWord);
        EXPECT_EQ(Names(rows), c.kept) << c.text << " case " << c.matchCase << " word " << c.matchWord;
    }
}

// The cases fix which names each category keeps. "bmp" without a dot counts as an image, while
// "c.jpeg", "x.tiff" and "photo" do not. Case is ignored, as "A.JPG" and "clip.RMVB" show.
TEST(FindFilter, FilterByCategory) {
    const auto names = {"A.JPG",     "b.gif",    "c.jpeg", "photo",    "bmp",        "d.",
                        "clip.RMVB", "song.mp3", "x.tiff", "page.htm", "sheet.xlsx", "notes.txt"};
    // Category 0 keeps everything. A category outside 0 to 4, such as -1 for a typed entry or 5,
    // keeps nothing.
    const std::vector<std::pair<int, std::vector<QString>>> cases = {
        {0,
         {"A.JPG", "b.gif", "c.jpeg", "photo", "bmp", "d.", "clip.RMVB", "song.mp3", "x.tiff", "page.htm",
          "sheet.xlsx", "notes.txt"}},
        {1, {"A.JPG", "b.gif", "bmp"}},
        {2, {"clip.RMVB"}},
        {3, {"song.mp3"}},
        {4, {"sheet.xlsx", "notes.txt"}},
        {-1, {}},
        {5, {}},
    };
    for (const auto& [category, kept] : cases) {
        std::vector<FileListItem> rows = Named(names);
        filelist::FilterByType(rows, category);
        EXPECT_EQ(Names(rows), kept) << category;
    }
}

// Rows dated by their modified text; bounds as the pickers give them (a date and the
// time of day the dialog opened, 14:30:20).
TEST(FindFilter, FilterByDateUsesTheBoundsTimeOfDay) {
    // The bounds and the row texts are read as local time, so a fixed zone makes the seconds the
    // same on every machine.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // One bound per day of June 2024, at the time of day the test's own comment gives for the
    // pickers.
    auto bound = [](int day) { return QDateTime(QDate(2024, 6, day), QTime(14, 30, 20)).toSecsSinceEpoch(); };
    auto rowsAt = [] {
        std::vector<FileListItem> rows;
        const char* times[] = {"01:06:2024 14:30", "01:06:2024 14:31", "02:06:2024 14:30",
                               "02:06:2024 14:31", "01:01:1601 00:00", "15:06:2024 09:00"};
        int n = 0;
        // Rows 0 to 5 are named by their index, with the created text the same for all and the
        // modified text from `times`. The `n % 2` is read before `++n` in this braced list, so
        // rows 1, 3 and 5 are checked.
        for (const char* t : times)
            rows.push_back({QString::number(n), "/", "01:06:2024 14:31", t, n % 2, ++n, 1});
        return rows;
    };
    std::vector<FileListItem> rows = rowsAt();
    // Trace with kind 1 (modified): "01:06 14:30" falls before the lower bound at 14:30:20 and is
    // dropped. "02:06 14:30" is still before the upper bound and stays. "02:06 14:31" is after it
    // and is dropped.
    const int checkedRemoved = filelist::FilterByDate(rows, 1, bound(1), bound(2));
    EXPECT_EQ(Names(rows), (std::vector<QString>{"1", "2"}));
    EXPECT_EQ(checkedRemoved, 2);  // rows 3 and 5 were checked
    // Same day for both bounds: only a row at exactly that minute could stay, and it lies before.
    rows = rowsAt();
    filelist::FilterByDate(rows, 1, bound(1), bound(1));
    EXPECT_TRUE(rows.empty());
    // A lower bound after the upper one matches nothing; kind 0 reads the created texts.
    rows = rowsAt();
    filelist::FilterByDate(rows, 1, bound(2), bound(1));
    EXPECT_TRUE(rows.empty());
    rows = rowsAt();
    // Every created text is 01:06:2024 14:31, which lies inside the bounds, so all six rows stay.
    filelist::FilterByDate(rows, 0, bound(1), bound(2));
    EXPECT_EQ(rows.size(), 6u);
    // Kinds other than 0 and 1 (a typed text in the kind box) leave the list alone.
    for (int kind : {2, -1}) {
        rows = rowsAt();
        filelist::FilterByDate(rows, kind, bound(1), bound(2));
        EXPECT_EQ(rows.size(), 6u);
    }
    // Resets the zone for the tests that follow in the same process.
    qputenv("TZ", "UTC");
    tzset();
}

// Each filter acts on what the one before it left, and CheckedCount drops only when a checked row
// is removed.
TEST(FindFilter, FiltersCompoundAndLowerTheCheckedCount) {
    CMyListCtrl list;
    std::vector<FileListItem> rows = {
        {"a.jpg", "/", "", "01:06:2024 10:00", 1, 1, 1},
        {"b.jpg", "/", "", "01:06:2020 10:00", 1, 2, 1},
        {"c.txt", "/", "", "01:06:2024 10:00", 0, 3, 1},
        {"d.png", "/", "", "02:06:2024 10:00", 0, 4, 1},
    };
    list.Model()->ResetRows(std::move(rows));
    EXPECT_EQ(list.CheckedCount(), 2);
    // Category 1 removes c.txt, which is unchecked, so the count stays at 2.
    list.FilterByType(1);
    EXPECT_EQ(Names(list.Rows()), (std::vector<QString>{"a.jpg", "b.jpg", "d.png"}));
    const int64_t from = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    const int64_t to = QDateTime(QDate(2024, 12, 31), QTime(0, 0)).toSecsSinceEpoch();
    // b.jpg, dated 2020 and checked, goes, so the count falls to 1.
    list.FilterByDate(1, from, to);
    EXPECT_EQ(Names(list.Rows()), (std::vector<QString>{"a.jpg", "d.png"}));
    EXPECT_EQ(list.CheckedCount(), 1);
    // "D" without Match Case is a substring test, so a.jpg (checked) goes and d.png stays. The
    // model then holds just that one row.
    list.FilterByName("D", false, false);
    EXPECT_EQ(Names(list.Rows()), (std::vector<QString>{"d.png"}));
    EXPECT_EQ(list.CheckedCount(), 0);
    EXPECT_EQ(list.model()->rowCount(), 1);
}

// Finds a control by its object name and records a failure naming it when it is absent. It still
// returns null, so callers ASSERT before they use the result.
template <typename T>
T* Control(QWidget& dialog, const char* number) {
    T* control = dialog.findChild<T*>(QString::fromLatin1(number));
    EXPECT_TRUE(control) << number;
    return control;
}

TEST(FindFilter, FindDialogControlsAndResult) {
    CFindDlg dialog;
    EXPECT_EQ(dialog.objectName(), "211");
    EXPECT_EQ(dialog.windowTitle(), "Find Dialog");
    bool labelled = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labelled |= label->text() == QString::fromUtf8("File Name\uFF1A");
    EXPECT_TRUE(labelled);
    auto* text = Control<QLineEdit>(dialog, "1023");
    auto* matchCase = Control<QCheckBox>(dialog, "1068");
    auto* matchWord = Control<QCheckBox>(dialog, "1067");
    auto* ok = Control<QPushButton>(dialog, "1");
    auto* cancel = Control<QPushButton>(dialog, "2");
    ASSERT_TRUE(text && matchCase && matchWord && ok && cancel);
    EXPECT_EQ(matchCase->text(), "Match Case");
    EXPECT_EQ(matchWord->text(), "Match Word");
    EXPECT_FALSE(matchCase->isChecked());
    EXPECT_FALSE(matchWord->isChecked());
    EXPECT_TRUE(text->text().isEmpty());
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
    // exec blocks, so the answer is queued to run once the dialog's event loop has started. It
    // types, checks Match Word and presses OK, giving Accepted.
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(text, "report");
        matchWord->setChecked(true);
        ok->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.findText, "report");
    EXPECT_FALSE(dialog.matchCase);
    EXPECT_TRUE(dialog.matchWord);
}

TEST(FindFilter, FilterDialogControlsAndResult) {
    CFilterDlg dialog;
    EXPECT_EQ(dialog.objectName(), "212");
    EXPECT_EQ(dialog.windowTitle(), "Filter Dialog");
    auto* byName = Control<QRadioButton>(dialog, "1070");
    auto* byDate = Control<QRadioButton>(dialog, "1071");
    auto* category = Control<QComboBox>(dialog, "1073");
    auto* kind = Control<QComboBox>(dialog, "1074");
    auto* from = Control<QDateTimeEdit>(dialog, "1076");
    auto* to = Control<QDateTimeEdit>(dialog, "1077");
    auto* ok = Control<QPushButton>(dialog, "1");
    ASSERT_TRUE(byName && byDate && category && kind && from && to && ok);
    EXPECT_EQ(byName->text(), "By Filename:");
    EXPECT_EQ(byDate->text(), "By Date:");
    EXPECT_TRUE(byName->isChecked());
    EXPECT_TRUE(category->isEditable());
    ASSERT_EQ(category->count(), 5);
    EXPECT_EQ(category->itemText(0), "All Files(*.*)");
    EXPECT_EQ(category->itemText(1), "Images(*.bmp,*.jpg,*.tif,*.png,*.gif)");
    EXPECT_EQ(category->itemText(2), "Video(*.avi,*.rmvb,*.rm,*.mp4,*.flv,*.mpg)");
    EXPECT_EQ(category->itemText(3), "Audio(*.mp3,*.wav,*.wma)");
    EXPECT_EQ(category->itemText(4), "Document(*.doc,*.docx.*.xls,*.xlsx,*.ppt,*.pptx,*.txt)");
    EXPECT_EQ(category->currentIndex(), 0);
    ASSERT_EQ(kind->count(), 2);
    EXPECT_EQ(kind->itemText(0), "Date Created");
    EXPECT_EQ(kind->itemText(1), "Date Modified");
    EXPECT_TRUE(from->calendarPopup());
    // The pickers start now, to the second, with that time of day.
    EXPECT_LE(std::abs(from->dateTime().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(from->dateTime().time().msec(), 0);
    bool labels[2] = {false, false};
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        labels[0] |= label->text() == "From:";
        labels[1] |= label->text() == "To:";
    }
    EXPECT_TRUE(labels[0] && labels[1]);
    QTimer::singleShot(0, [&] {
        byDate->click();
        kind->setCurrentIndex(1);
        from->setDate(QDate(2024, 6, 1));
        to->setDate(QDate(2024, 6, 2));
        ok->click();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.params.mode, 1);
    EXPECT_EQ(dialog.params.dateKind, 1);
    EXPECT_EQ(dialog.params.category, 0);
    // Both pickers keep the same time of day and only their dates change, so the bounds are
    // exactly one day apart.
    EXPECT_EQ(dialog.params.to - dialog.params.from, 86400);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(dialog.params.from).date(), QDate(2024, 6, 1));
    // A typed category that is no entry is no selection.
    CFilterDlg typed(nullptr, &dialog.params);
    EXPECT_TRUE(Control<QRadioButton>(typed, "1071")->isChecked());
    EXPECT_EQ(Control<QComboBox>(typed, "1074")->currentIndex(), 1);
    QTimer::singleShot(0, [&] {
        auto* box = Control<QComboBox>(typed, "1073");
        // "Pictures" is not an entry of the editable box, so the result is -1, which FilterByType
        // treats as keeping nothing.
        box->setEditText("Pictures");
        Control<QPushButton>(typed, "1")->click();
    });
    ASSERT_EQ(typed.exec(), QDialog::Accepted);
    EXPECT_EQ(typed.params.category, -1);
}

}  // namespace
