// The preview dialog on the offscreen platform: its three tabs by the file's kind, the hex
// dump lines (3, 40 and 5000 bytes), a picture decoded only by its extension's decoder,
// text up to the first zero byte and within its caps, the paragraphs of a .docx and a .doc
// made here, the worker's busy state and Cancel, and through the scan page the bytes of a
// fixture's file and 0.00KB for an encrypted one.
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/preview_format.h"
#include "app/preview_command.h"
#include "presentation/preview_dlg.h"
#include "recover_test_support.h"
#include "support/word_documents.h"

using namespace recovertest;

namespace {

PreviewInputs Inputs(const QString& name, const std::vector<uint8_t>& data) {
    PreviewInputs in;
    in.fileName = name;
    in.folderPath = "/dev/sdb1/Folder/";
    in.sizeText = QString::fromStdString(app::PreviewSizeText(data.size()));
    in.createdText = "03:03:2015 14:05";
    in.modifiedText = "04:03:2015 09:10";
    in.data = data.data();
    in.length = data.size();
    return in;
}

// Waits until the worker has filled the pages. Polls rather than waiting for the signal:
// the worker may finish before a spy could be attached.
void Shown(CPreviewDlg& dialog) {
    QDeadlineTimer deadline(60000);
    while (dialog.Busy() && !deadline.hasExpired()) QTest::qWait(5);
    ASSERT_FALSE(dialog.Busy());
}

QStringList Lines(CPreviewDlg& dialog) {
    Shown(dialog);
    QStringList out;
    QListWidget* list = Control<QListWidget>(&dialog, "1044");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

TEST(PreviewDialog, HexDumpLinesOfThreeFortyAndFiveThousandBytes) {
    const QString header = app::kHexDumpHeader;
    struct Case {
        size_t bytes;
        int lines;
        const char* last;
    } cases[] = {{3, 2, "00000000      00  01  02"},
                 {40, 4, "00000020      20  21  22  23  24  25  26  27"},
                 {5000, 258, "00001000    "}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.bytes);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
        CPreviewDlg dialog(Inputs("data.bin", data));
        const QStringList lines = Lines(dialog);
        ASSERT_EQ(lines.size(), c.lines) << c.bytes;
        EXPECT_EQ(lines.front(), header);
        EXPECT_EQ(lines.back().toStdString(), c.last) << c.bytes;
        if (c.bytes >= 16) {
            EXPECT_EQ(lines[1],
                      "00000000      00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F  ");
        }
        EXPECT_EQ(dialog.Tabs()->tabText(1), "hex");
    }
    // No data: the header alone.
    PreviewInputs none = Inputs("data.bin", {});
    none.data = nullptr;
    CPreviewDlg dialog(none);
    EXPECT_EQ(Lines(dialog), QStringList{header});
}

TEST(PreviewDialog, TabsByKindAPictureAndText) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPG"));
    const std::vector<uint8_t> jpeg(png.begin(), png.end());
    struct Case {
        const char* name;
        const char* tab;
        bool listShown;
    } cases[] = {{"photo.JPG", "image", false},
                 {"photo.Jpg", "hex", true},
                 {"anim.gif", "hex", true},
                 {"notes.txt", "hex", true}};
    for (const Case& c : cases) {
        CPreviewDlg dialog(Inputs(c.name, jpeg));
        Shown(dialog);
        ASSERT_EQ(dialog.Tabs()->count(), 3);
        EXPECT_EQ(dialog.Tabs()->tabText(0), "Propety");
        EXPECT_EQ(dialog.Tabs()->tabText(1), c.tab) << c.name;
        EXPECT_EQ(dialog.Tabs()->tabText(2), "Txt");
        EXPECT_EQ(dialog.windowTitle(), "Preview Dialog");
        dialog.Tabs()->setCurrentIndex(1);
        dialog.show();
        EXPECT_EQ(Control(&dialog, "1044")->isVisible(), c.listShown) << c.name;
        if (std::string_view(c.name) == "photo.JPG") {
            EXPECT_EQ(dialog.HexPage()->Picture().size(), QSize(40, 30));
            EXPECT_TRUE(Lines(dialog).isEmpty());
        }
        if (std::string_view(c.name) == "notes.txt") {
            EXPECT_TRUE(Lines(dialog).isEmpty());  // the text kind: an empty list
        }
    }
    // The properties page.
    CPreviewDlg dialog(Inputs("photo.JPG", std::vector<uint8_t>(1536)));
    EXPECT_EQ(Control<QLabel>(&dialog, "1057")->text(), "photo.JPG");
    EXPECT_EQ(Control<QLabel>(&dialog, "1058")->text(), "/dev/sdb1/Folder/");
    EXPECT_EQ(Control<QLabel>(&dialog, "1059")->text(), "1.50KB");
    EXPECT_EQ(Control<QLabel>(&dialog, "1060")->text(), "03:03:2015 14:05");
    EXPECT_EQ(Control<QLabel>(&dialog, "1061")->text(), "04:03:2015 09:10");
}

TEST(PreviewDialog, TextEndsAtAZeroByteAndWordDocumentsShowTheirParagraphs) {
    static const char kText[] = "first line\nsecond\0hidden";
    const std::vector<uint8_t> plain(kText, kText + sizeof kText - 1);
    CPreviewDlg notes(Inputs("notes.txt", plain));
    Shown(notes);
    EXPECT_EQ(Control<QPlainTextEdit>(&notes, "1063")->toPlainText(), "first line\nsecond");

    const std::vector<std::string> paragraphs = {"Dear reader,", "this is the second paragraph.", "Yours"};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"letter.DOCX", word_documents::MakeDocx(paragraphs)},
                 {"letter.doc", word_documents::MakeDoc(paragraphs)}};
    for (const Case& c : cases) {
        CPreviewDlg dialog(Inputs(c.name, c.bytes));
        Shown(dialog);
        EXPECT_EQ(Control<QPlainTextEdit>(&dialog, "1063")->toPlainText(),
                  "Dear reader,\nthis is the second paragraph.\nYours")
            << c.name;
        EXPECT_EQ(dialog.Tabs()->tabText(1), "hex");
    }
    // A damaged document: an empty page that says why.
    CPreviewDlg damaged(Inputs("broken.docx", std::vector<uint8_t>(100, 'P')));
    Shown(damaged);
    EXPECT_TRUE(Control<QPlainTextEdit>(&damaged, "1063")->toPlainText().isEmpty());
    EXPECT_TRUE(Control<QPlainTextEdit>(&damaged, "1063")->placeholderText().contains("cannot be shown"));
}

TEST(PreviewDialog, ThroughTheScanPageTheFileBytesAndAnEncryptedFileShows0KB) {
    ASSERT_TRUE(fixtures::Require("ntfs_kinds.img"));
    const QString image = QString::fromStdString(fixtures::Path("ntfs_kinds.img").string());
    CFileRecoveryToolDlg window({image});
    window.show();
    ASSERT_TRUE(Scan(window, image));
    CScanDrive* page = window.ScanPage();
    const auto& rows = page->PathDlg()->List()->Rows();
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == "gone.bin") row = int(i);
    ASSERT_GE(row, 0);
    PreviewInputs inputs;
    QString refusal;
    ASSERT_TRUE(MakePreviewInputs(*page, row, inputs, refusal));
    const std::string original = FileBytes(fixtures::Path("ntfs_kinds.files") / "Live" / "gone.bin");
    ASSERT_TRUE(inputs.read);
    const std::atomic<bool> going{false};
    const app::PreviewRead read = inputs.read(going);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(std::string(read.bytes.begin(), read.bytes.end()) == original);
    EXPECT_EQ(inputs.sizeText, QString::fromStdString(app::PreviewSizeText(original.size())));
    EXPECT_EQ(inputs.fileName, "gone.bin");
    EXPECT_EQ(inputs.folderPath, rows[size_t(row)].path);

    SNAPSHOT_ENTRY* entry = page->PathDlg()->NodeForRow(row)->Entry();
    entry->attributes |= FILE_ATTR_ENCRYPTED;
    PreviewInputs encrypted;
    ASSERT_TRUE(MakePreviewInputs(*page, row, encrypted, refusal));
    ASSERT_TRUE(encrypted.read);
    const app::PreviewRead none = encrypted.read(going);
    entry->attributes &= ~uint32_t(FILE_ATTR_ENCRYPTED);
    EXPECT_EQ(encrypted.sizeText, "0.00KB");
    EXPECT_TRUE(none.bytes.empty());

    // Preview with no selected row.
    page->PathDlg()->List()->clearSelection();
    ModalAnswers answers;
    QTest::mouseClick(Control(page, "1037"), Qt::LeftButton);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "Please select a file.");
}

// Pictures reach only the decoder their extension names: other formats under that name,
// SVG and MNG included, give no picture; one over the pixel cap is refused unread.
TEST(PreviewDialog, PicturesAreDecodedOnlyByTheirExtensionsDecoder) {
    auto encode = [](const char* format, QSize size = QSize(12, 8)) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, format)) << format;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20" fill="red"/></svg>)";
    // An MNG signature and header chunk: the start of an animation for libmng.
    const std::vector<uint8_t> mng = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 28,
                                      'M',  'H', 'D', 'R', 0,    0,    0,    16,   0, 0, 0, 16,
                                      0,    0,   0,   1,   0,    0,    0,    0,    0, 0, 0, 0,
                                      0,    0,   0,   0,   0,    0,    0,    0,    0, 0, 0, 0};
    std::vector<uint8_t> claims = encode("PNG", QSize(1, 1));
    for (size_t at : {size_t(16), size_t(20)}) {  // width and height of the header: 60000 x 60000
        claims[at] = 0;
        claims[at + 1] = 0;
        claims[at + 2] = 0xEA;
        claims[at + 3] = 0x60;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        QSize size;        // of the picture, invalid for none
        const char* note;  // in the page's note when there is no picture
    } cases[] = {
        {"photo.png", encode("PNG"), QSize(12, 8), ""},
        {"photo.JPG", encode("JPG"), QSize(12, 8), ""},
        {"photo.bmp", encode("BMP"), QSize(12, 8), ""},
        {"photo.jpg", encode("PNG"), QSize(), "cannot be shown"},
        {"drawing.png", std::vector<uint8_t>(svg.begin(), svg.end()), QSize(), "cannot be shown"},
        {"anim.png", mng, QSize(), "cannot be shown"},
        {"huge.png", claims, QSize(), "cannot be shown"},
    };
    for (const Case& c : cases) {
        CPreviewDlg dialog(Inputs(c.name, c.bytes));
        Shown(dialog);
        EXPECT_EQ(dialog.Tabs()->tabText(1), "image") << c.name;
        if (c.size.isValid()) {
            EXPECT_EQ(dialog.HexPage()->Picture().size(), c.size) << c.name;
        } else {
            EXPECT_TRUE(dialog.HexPage()->Picture().isNull()) << c.name;
            EXPECT_TRUE(dialog.HexPage()->Note()->text().contains(c.note))
                << c.name << ": " << dialog.HexPage()->Note()->text().toStdString();
        }
    }
    // The SVG is a picture Qt could render when it looks at contents: the refusal above is
    // the preview's, not a broken sample.
    QImage sniffed;
    if (sniffed.loadFromData(QByteArray::fromStdString(svg))) {
        EXPECT_EQ(sniffed.size(), QSize(30, 20));
    }
}

// The text page shows at most its caps of lines and characters, and says so.
TEST(PreviewDialog, TextWithinItsCapsAndTheCapNamed) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        qsizetype characters;
        const char* note;
    } cases[] = {
        {"8 MiB of line feeds", std::vector<uint8_t>(size_t(8) << 20, '\n'),
         qsizetype(app::kPreviewTextMaxLines), "Only the first 20000 lines are shown."},
        {"one line of 2 MiB", std::vector<uint8_t>(size_t(2) << 20, 'a'),
         qsizetype(app::kPreviewTextMaxChars), "Only the first 1048576 characters are shown."},
        {"a short text", std::vector<uint8_t>(100, 'b'), 100, ""},
    };
    for (const Case& c : cases) {
        CPreviewDlg dialog(Inputs("notes.txt", c.bytes));
        Shown(dialog);
        EXPECT_EQ(Control<QPlainTextEdit>(&dialog, "1063")->toPlainText().size(), c.characters) << c.what;
        EXPECT_EQ(dialog.TxtPage()->Note()->text(), c.note) << c.what;
        EXPECT_EQ(!dialog.TxtPage()->Note()->isHidden(), std::string_view(c.note) != "") << c.what;
    }
}

// While the worker reads, the dialog shows its busy state and stays responsive; Cancel
// ends the work, and the pages say so.
TEST(PreviewDialog, BusyWhileReadingAndCancelStopsTheWorker) {
    std::atomic<bool> readerStarted{false}, readerEnded{false};
    PreviewInputs inputs = Inputs("notes.txt", {});
    inputs.data = nullptr;
    inputs.read = [&](const std::atomic<bool>& cancel) {
        readerStarted = true;
        while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        readerEnded = true;
        app::PreviewRead none;
        none.cancelled = true;
        return none;
    };
    {
        CPreviewDlg dialog(inputs);
        dialog.show();
        QTRY_VERIFY(readerStarted.load());
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.Busy());
        EXPECT_TRUE(dialog.CancelButton()->isVisible());
        EXPECT_TRUE(Control<QLabel>(&dialog, "previewPhase")->text().startsWith("Reading the file"));
        EXPECT_TRUE(dialog.findChild<QProgressBar*>()->isVisible());
        dialog.Tabs()->setCurrentIndex(2);  // the window answers meanwhile
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 2);
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.Busy());
        EXPECT_FALSE(dialog.CancelButton()->isVisible());
        EXPECT_EQ(Control<QPlainTextEdit>(&dialog, "1063")->placeholderText(), "The preview was cancelled.");
        QTRY_VERIFY(readerEnded.load());
    }
    // Closing the dialog while the worker runs cancels and waits for it too.
    readerStarted = readerEnded = false;
    {
        CPreviewDlg dialog(inputs);
        QTRY_VERIFY(readerStarted.load());
    }
    EXPECT_TRUE(readerEnded.load());
}

}  // namespace
