// The preview dialog on the offscreen platform: its three tabs by the file's kind, the hex
// dump lines (3, 40 and 5000 bytes), a picture decoded by Qt's image readers, text up to
// the first zero byte, the paragraphs of a .docx and a .doc made here, and through the
// scan page the bytes of a fixture's file and 0.00KB for an encrypted one.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/preview_format.h"
#include "presentation/preview_command.h"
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

QStringList Lines(CPreviewDlg& dialog) {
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
      EXPECT_EQ(lines[1], "00000000      00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F  ");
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
  } cases[] = {{"photo.JPG", "image", false}, {"photo.Jpg", "hex", true}, {"anim.gif", "hex", true},
               {"notes.txt", "hex", true}};
  for (const Case& c : cases) {
    CPreviewDlg dialog(Inputs(c.name, jpeg));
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
  EXPECT_EQ(Control<QPlainTextEdit>(&notes, "1063")->toPlainText(), "first line\nsecond");

  const std::vector<std::string> paragraphs = {"Dear reader,", "this is the second paragraph.", "Yours"};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"letter.DOCX", word_documents::MakeDocx(paragraphs)},
               {"letter.doc", word_documents::MakeDoc(paragraphs)}};
  for (const Case& c : cases) {
    CPreviewDlg dialog(Inputs(c.name, c.bytes));
    EXPECT_EQ(Control<QPlainTextEdit>(&dialog, "1063")->toPlainText(),
              "Dear reader,\nthis is the second paragraph.\nYours")
        << c.name;
    EXPECT_EQ(dialog.Tabs()->tabText(1), "hex");
  }
  // A damaged document: an empty page that says why.
  CPreviewDlg damaged(Inputs("broken.docx", std::vector<uint8_t>(100, 'P')));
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
  std::vector<uint8_t> buffer;
  QString refusal;
  ASSERT_TRUE(MakePreviewInputs(*page, row, inputs, buffer, refusal));
  const std::string original = FileBytes(fixtures::Path("ntfs_kinds.files") / "Live" / "gone.bin");
  ASSERT_TRUE(inputs.data);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(inputs.data), inputs.length) == original);
  EXPECT_EQ(inputs.sizeText, QString::fromStdString(app::PreviewSizeText(original.size())));
  EXPECT_EQ(inputs.fileName, "gone.bin");
  EXPECT_EQ(inputs.folderPath, rows[size_t(row)].path);

  SNAPSHOT_ENTRY* entry = page->PathDlg()->NodeForRow(row)->Entry();
  entry->attributes |= FILE_ATTR_ENCRYPTED;
  PreviewInputs encrypted;
  ASSERT_TRUE(MakePreviewInputs(*page, row, encrypted, buffer, refusal));
  entry->attributes &= ~uint32_t(FILE_ATTR_ENCRYPTED);
  EXPECT_EQ(encrypted.sizeText, "0.00KB");
  EXPECT_EQ(encrypted.length, 0u);

  // Preview with no selected row.
  page->PathDlg()->List()->clearSelection();
  ModalAnswers answers;
  QTest::mouseClick(Control(page, "1037"), Qt::LeftButton);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_EQ(answers.texts[0], "Please select a file.");
}

}  // namespace
