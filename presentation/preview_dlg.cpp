#include "presentation/preview_dlg.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/word_text.h"

namespace {

void WhiteBackground(QWidget* page) {
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, Qt::white);
  page->setPalette(palette);
}

QLabel* Value(const QString& text, const char* id, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(id));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

CPreviewPropetyDlg::CPreviewPropetyDlg(const PreviewInputs& inputs, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("205"));
  WhiteBackground(this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(12);
  const struct {
    const char* caption;
    const QString& value;
    const char* id;
  } rows[] = {{"Filename:", inputs.fileName, "1057"},
              {"Path:", inputs.folderPath, "1058"},
              {"Size:", inputs.sizeText, "1059"},
              {"Creation Date:", inputs.createdText, "1060"},
              {"Modified Date:", inputs.modifiedText, "1061"}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(new QLabel(QString::fromLatin1(row.caption), this), r, 0, Qt::AlignTop | Qt::AlignLeft);
    QLabel* value = Value(row.value, row.id, this);
    if (std::string_view(row.id) == "1058") {
      // Two lines high: a long folder wraps once.
      value->setWordWrap(true);
      value->setMinimumHeight(2 * value->fontMetrics().lineSpacing());
      value->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    grid->addWidget(value, r, 1);
    ++r;
  }
  if (!inputs.deletedText.isEmpty()) {
    // A recycled file also tells when it went to the Recycle Bin.
    grid->addWidget(new QLabel(QStringLiteral("Deleted:"), this), r, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(Value(inputs.deletedText, "deleted", this), r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(r, 1);
}

CPreviewHexDlg::CPreviewHexDlg(int mode, const uint8_t* bytes, uint64_t length, QWidget* parent)
    : QWidget(parent), mode_(mode) {
  setObjectName(QStringLiteral("206"));
  WhiteBackground(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("1044"));
  list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setSortingEnabled(true);  // the list keeps its lines sorted as texts
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  if (mode == app::PREVIEW_OTHER) {
    for (const std::string& line : app::HexDumpLines(bytes, size_t(std::min<uint64_t>(length, app::kHexDumpBytes))))
      list_->addItem(QString::fromLatin1(line.data(), qsizetype(line.size())));
  } else if (mode == app::PREVIEW_IMAGE) {
    list_->hide();
    // Decoded once (the page paints it as often as it needs).
    if (bytes && length) {
      QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(length));
      QBuffer buffer(&raw);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      picture_ = reader.read();
    }
  }
}

void CPreviewHexDlg::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (mode_ != app::PREVIEW_IMAGE || picture_.isNull()) return;
  // At its own pixel size from the top-left corner; a larger picture is cut off.
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture_);
}

CPreviewTxtDlg::CPreviewTxtDlg(const QString& fileName, const uint8_t* bytes, uint64_t length, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("208"));
  WhiteBackground(this);
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("1063"));
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_);
  if (!bytes) return;
  if (app::PreviewKindOf(fileName.toStdU16String()) == app::PREVIEW_WORD) {
    app::WordText text = app::WordDocumentText(bytes, size_t(length));
    if (text.ok) edit_->setPlainText(QString::fromUtf8(text.text.data(), qsizetype(text.text.size())));
    else edit_->setPlaceholderText(QStringLiteral("The text of this document cannot be shown: %1")
                                       .arg(QString::fromStdString(text.error)));
    return;
  }
  edit_->setPlainText(QString::fromStdU16String(app::TextOfBytes(bytes, size_t(length))));
}

CPreviewDlg::CPreviewDlg(const PreviewInputs& inputs, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("204"));
  setWindowTitle(QStringLiteral("Preview Dialog"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("1000"));
  const int kind = app::PreviewKindOf(inputs.fileName.toStdU16String());
  propety_ = new CPreviewPropetyDlg(inputs, tabs_);
  hex_ = new CPreviewHexDlg(kind, inputs.data, inputs.length, tabs_);
  txt_ = new CPreviewTxtDlg(inputs.fileName, inputs.data, inputs.length, tabs_);
  tabs_->addTab(propety_, QStringLiteral("Propety"));
  tabs_->addTab(hex_, kind == app::PREVIEW_IMAGE ? QStringLiteral("image") : QStringLiteral("hex"));
  tabs_->addTab(txt_, QStringLiteral("Txt"));
  tabs_->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_);
  resize(720, 520);
}
