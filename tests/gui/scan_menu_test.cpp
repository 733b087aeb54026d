// The file-type dialog (215): its boxes by number, the rules that keep "All files" and the
// categories in step, and the typeSelection digits OK gives.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/file_types.h"
#include "presentation/scan_menu_dlg.h"

namespace {

// Each check box carries its number as its object name. The result is null when no box has that
// number.
QCheckBox* Box(CScanMenuDlg& dialog, const char* number) {
    return dialog.findChild<QCheckBox*>(QString::fromLatin1(number));
}

void Click(CScanMenuDlg& dialog, const char* number) {
    QCheckBox* box = Box(dialog, number);
    ASSERT_NE(box, nullptr) << number;
    // The click lands 8 pixels in, at half height, which is on the indicator, so it toggles the
    // box whatever the caption's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

TEST(ScanMenuDlg, BoxesByNumberAllTickedOnOpening) {
    CScanMenuDlg dialog;
    // The dialog's own object name is its number, 215.
    EXPECT_EQ(dialog.objectName(), "215");
    struct Case {
        const char* number;
        std::u16string_view text;
    } cases[] = {
        {"1069", app::kCaptionAllFilesSelection},
        {"1075", app::kCaptionImages},
        {"1076", app::kCaptionVideo},
        {"1077", app::kCaptionAudio},
        {"1078", app::kCaptionDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QCheckBox* box = Box(dialog, c.number);
        ASSERT_NE(box, nullptr);
        // The caption is a u16string_view, which need not end in a null, so it is converted with
        // its explicit length.
        EXPECT_EQ(box->text(), QString::fromUtf16(c.text.data(), qsizetype(c.text.size())));
        EXPECT_TRUE(box->isChecked());
    }
    // 1046 is the OK button. The same number is clicked in the scan flow tests to accept a choice.
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1046"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    auto* group = dialog.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Scan the following type of files:");
}

// Each box adds one decimal digit: All files (1069) is the units digit, images (1075) the tens
// digit, and 1077 the thousands digit. For example, unticking 1077 from 11111 clears its own digit
// and All files, giving 10110.
TEST(ScanMenuDlg, ClicksGiveTheTypeSelectionDigits) {
    struct Case {
        const char* what;
        std::vector<const char*> clicks;
        int digits;
        bool allTicked;
    } cases[] = {
        {"OK at once", {}, 11111, true},
        {"All files unticked only", {"1069"}, 11110, false},
        {"Images only", {"1069", "1076", "1077", "1078"}, 10, false},
        {"every box unticked", {"1069", "1075", "1076", "1077", "1078"}, 0, false},
        {"one category unticked unticks All files", {"1077"}, 10110, false},
        {"ticked again, All files is ticked again", {"1077", "1077"}, 11111, true},
        {"ticking All files ticks every category", {"1069", "1075", "1078", "1069"}, 11111, true},
        {"ticking All files after a category was unticked", {"1076", "1069"}, 11111, true},
        {"all four categories ticked one by one",
         {"1069", "1075", "1076", "1077", "1078", "1075", "1076", "1077", "1078"},
         11111,
         true},
        {"unticking All files leaves the categories", {"1069", "1069", "1069"}, 11110, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh dialog, so its clicks start from every box ticked.
        CScanMenuDlg dialog;
        dialog.show();
        for (const char* number : c.clicks) Click(dialog, number);
        EXPECT_EQ(Box(dialog, "1069")->isChecked(), c.allTicked);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1046")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.TypeSelection(), c.digits);
    }
}

// Names that match no category pass only when All files is ticked: setup.exe passes with 11111 and
// fails with 11110.
TEST(ScanMenuDlg, DigitsMatchTheTypeTest) {
    // The digits OK gives are those the results walk's type test reads.
    struct Case {
        int digits;
        const char16_t* name;
        bool passes;
    } cases[] = {
        {11111, u"setup.exe", true}, {11110, u"setup.exe", false}, {11110, u"a.bmp", true},
        {11110, u"a.mp4", true},     {11110, u"a.wav", true},      {11110, u"a.pptx", true},
        {10, u"a.jpg", true},        {10, u"a.bm", true},          {10, u"a.if", true},
        {10, u"a.mp3", false},       {0, u"name.", true},          {0, u"a.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(app::PassesTypeSelection(c.name, c.digits), c.passes);
    }
    // The arguments run All files, images, then the other categories, so only images ticked gives
    // 10.
    EXPECT_EQ(CScanMenuDlg::TypeSelectionOf(false, true, false, false, false), 10);
    EXPECT_EQ(CScanMenuDlg::TypeSelectionOf(true, true, true, true, true), 11111);
}

TEST(ScanMenuDlg, EscapeCancels) {
    CScanMenuDlg dialog;
    dialog.show();
    Click(dialog, "1069");
    // Escape rejects the dialog even after a box has changed.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ScanMenuDlg, EnterIsOk) {
    CScanMenuDlg dialog;
    dialog.show();
    // Return triggers OK as the default button, and with no clicks the selection is all five
    // digits set.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TypeSelection(), 11111);
}

TEST(ScanMenuDlg, RendersEveryCaptionUncut) {
    CScanMenuDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        // A box narrower than its size hint would clip its caption.
        EXPECT_GE(box->width(), box->sizeHint().width());
    }
    // A picture of the dialog is saved to the temporary folder for inspection; the test does not
    // check it.
    dialog.grab().save(QDir::temp().filePath(QStringLiteral("scan_menu_dlg.png")));
}

}  // namespace
