// The preview's text page as a Linux desktop reads text: UTF-8 in several scripts with its
// line feeds as line breaks, Windows-1252 for older files (the decoder's own cases, UTF-16
// among them, are in tests/core/preview_text_test.cpp).
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "presentation/preview_dlg.h"

namespace {

PreviewInputs TextInputs(const std::string& bytes) {
    PreviewInputs inputs;
    inputs.fileName = QStringLiteral("notes.txt");
    inputs.folderPath = QStringLiteral("/media/usb/");
    inputs.data = reinterpret_cast<const uint8_t*>(bytes.data());
    inputs.length = bytes.size();
    return inputs;
}

TEST(PreviewText, TheTextPageReadsUtf8AndWindows1252) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"utf-8", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n\xe5\x85\x89\xe3\x81\xae\r\nend",
         QStringLiteral(u"Привет\n光の\nend")},
        {"windows-1252", "caf\xe9 \x80", QStringLiteral(u"café €")},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes;
        CPreviewDlg dialog(TextInputs(bytes));
        auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("1063"));
        ASSERT_TRUE(text) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !text->toPlainText().isEmpty(); }, 10000)) << c.name;
        EXPECT_EQ(text->toPlainText(), c.shown) << c.name;
        EXPECT_EQ(text->document()->blockCount(), c.shown.count(u'\n') + 1) << c.name;
    }
}

}  // namespace
