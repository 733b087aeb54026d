// CPreviewDlg (dialog 204, "Preview Dialog"): shows one file before it is recovered. A tab
// control (1000) holds three pages: "Propety" (CPreviewPropetyDlg, 205) with the file's
// name, folder, size and times; "image" or "hex" (CPreviewHexDlg, 206) with the picture of
// an image file or the hexadecimal dump of the first 4096 bytes; "Txt" (CPreviewTxtDlg, 208)
// with the contents as text, Word documents turned into plain text. Each page's contents are
// made once, when the dialog is made. The caller owns the data and keeps it while the
// dialog is open.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "core/preview_format.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

// What the preview is given.
struct PreviewInputs {
  QString fileName;
  QString folderPath;
  QString sizeText;      // "%.2fKB"
  QString createdText;   // "dd:mm:yyyy hh:mm"
  QString modifiedText;
  QString deletedText;   // when a recycled file went to the Recycle Bin; empty: no such line
  const uint8_t* data = nullptr;  // null when the file could not be read
  uint64_t length = 0;
};

class CPreviewPropetyDlg : public QWidget {
  Q_OBJECT
 public:
  CPreviewPropetyDlg(const PreviewInputs& inputs, QWidget* parent);
};

class CPreviewHexDlg : public QWidget {
  Q_OBJECT
 public:
  // `mode` is the file's PreviewKind: 0 the dump, 1 the picture, 2 and 3 an empty list.
  CPreviewHexDlg(int mode, const uint8_t* data, uint64_t length, QWidget* parent);
  QListWidget* List() const { return list_; }
  // The decoded picture (null when the data is no picture the image readers know).
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int mode_;
  QListWidget* list_;
  QImage picture_;
};

class CPreviewTxtDlg : public QWidget {
  Q_OBJECT
 public:
  CPreviewTxtDlg(const QString& fileName, const uint8_t* data, uint64_t length, QWidget* parent);
  QPlainTextEdit* Edit() const { return edit_; }

 private:
  QPlainTextEdit* edit_;
};

class CPreviewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPreviewDlg(const PreviewInputs& inputs, QWidget* parent = nullptr);
  QTabWidget* Tabs() const { return tabs_; }
  CPreviewPropetyDlg* PropetyPage() const { return propety_; }
  CPreviewHexDlg* HexPage() const { return hex_; }
  CPreviewTxtDlg* TxtPage() const { return txt_; }

 private:
  QTabWidget* tabs_;
  CPreviewPropetyDlg* propety_;
  CPreviewHexDlg* hex_;
  CPreviewTxtDlg* txt_;
};
