/*
 * Builds the preview dialog and its three pages, then moves it from a busy state to the shown
 * contents. The constructor fills the property page at once from the inputs, puts waiting texts on
 * the other pages, wraps in-memory bytes in a reader and starts a PreviewWorker. The worker's
 * phase signal updates the busy label, and its finished signal reaches Finish. Finish acts at most
 * once, guarded by busy_, with either the worker's result or a cancelled result that CancelPreview
 * makes itself. It hands the content to the hex and text pages and then emits contentsShown.
 */
#include "presentation/preview_dlg.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/hex_header_delegate.h"

namespace {

// Turns on background filling so that the palette's Window colour, set to white here, is actually
// painted behind the page.
void WhiteBackground(QWidget* page) {
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
}

// Makes a value label whose text the user can select with the mouse, named by id so it can be
// found by object name.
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
    // One entry per fixed row: the caption, the input text it shows and the value label's object
    // name. The references point into inputs, which lives through the whole loop.
    const struct {
        const char* caption;
        const QString& value;
        const char* id;
    } rows[] = {{"Filename:", inputs.fileName, "1057"},
                {"Path:", inputs.folderPath, "1058"},
                {"Size:", inputs.sizeText, "1059"},
                {"Creation Date:", inputs.createdText, "1060"},
                {"Modified Date:", inputs.modifiedText, "1061"}};
    // r counts the rows filled so far, so after the loop it is 5 and names the next free row.
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(row.caption), this), r, 0,
                        Qt::AlignTop | Qt::AlignLeft);
        QLabel* value = Value(row.value, row.id, this);
        // The path row is picked by its id rather than its position, so it keeps its wrapping if
        // the table is reordered.
        if (std::string_view(row.id) == "1058") {
            // Two lines high: a long folder wraps once.
            value->setWordWrap(true);
            value->setMinimumHeight(2 * value->fontMetrics().lineSpacing());
            // Top alignment keeps a one-line folder level with its caption instead of centring it
            // in the two-line height.
            value->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        }
        grid->addWidget(value, r, 1);
        ++r;
    }
    // With an empty deletedText no row is added and r stays at 5.
    if (!inputs.deletedText.isEmpty()) {
        // A recycled file also tells when it went to the Recycle Bin.
        grid->addWidget(new QLabel(QStringLiteral("Deleted:"), this), r, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(Value(inputs.deletedText, "deleted", this), r, 1);
        ++r;
    }
    // Column 1 takes all the extra width and the row after the last one takes all the extra
    // height, so the rows stay packed at the top. For example, without a deleted line row 5
    // stretches; with one, row 6 does.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(r, 1);
}

// mode_ is kept for Show and paintEvent. The list is made in every mode, but only the dump mode
// fills it.
CPreviewHexDlg::CPreviewHexDlg(int mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setObjectName(QStringLiteral("206"));
    WhiteBackground(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1044"));
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSortingEnabled(true);  // the list keeps its lines sorted as texts
    // The delegate is parented to the list, so it is deleted with the list.
    list_->setItemDelegate(new HexHeaderDelegate(list_));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("previewHexNote"));
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    note_->setContentsMargins(8, 8, 8, 8);
    // The note starts hidden and appears only when ShowNote is given non-empty text.
    note_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(note_);
    layout->addWidget(list_, 1);
    // For a picture the list is hidden and a stretch takes its place, so the note stays at the top
    // and the picture is painted straight onto this widget.
    if (mode == app::PREVIEW_IMAGE) {
        list_->hide();
        layout->addStretch(1);
    }
}

// Empty text hides the note and any other text shows it, so callers clear the note by passing an
// empty string.
void CPreviewHexDlg::ShowNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

// Clears the waiting note first. Only the dump and picture modes take anything from the content;
// in the other modes the list stays empty. A kept picture is painted after update() schedules
// paintEvent. A null picture shows pictureNote if there is one, and otherwise the page stays
// blank.
void CPreviewHexDlg::Show(const PreviewContent& content) {
    ShowNote(QString());
    if (mode_ == app::PREVIEW_OTHER) {
        for (const QString& line : content.hexLines) list_->addItem(line);
    } else if (mode_ == app::PREVIEW_IMAGE) {
        picture_ = content.picture;
        if (picture_.isNull() && !content.pictureNote.isEmpty()) ShowNote(content.pictureNote);
        update();
    }
}

void CPreviewHexDlg::paintEvent(QPaintEvent* event) {
    // The base paint runs first. A non-null picture in image mode is then drawn over the white
    // background.
    QWidget::paintEvent(event);
    if (mode_ != app::PREVIEW_IMAGE || picture_.isNull()) return;
    // At its own pixel size from the top-left corner; a larger picture is cut off.
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

// The text page: a hidden note line above a non-wrapping editor, with no spacing between them.
CPreviewTxtDlg::CPreviewTxtDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("208"));
    WhiteBackground(this);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("previewTextNote"));
    note_->setWordWrap(true);
    note_->setContentsMargins(8, 4, 8, 4);
    note_->hide();
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("1063"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(note_);
    layout->addWidget(edit_, 1);
}

// Clearing the editor makes its placeholder visible. This is how the waiting, cancelled and
// problem texts are shown without becoming editable content.
void CPreviewTxtDlg::ShowProblem(const QString& text) {
    edit_->clear();
    edit_->setPlaceholderText(text);
}

void CPreviewTxtDlg::Show(const PreviewContent& content) {
    // The placeholder is cleared first, so an empty text shows nothing instead of the earlier
    // waiting text.
    edit_->setPlaceholderText(QString());
    // A problem replaces the text, and the method returns before the note is touched.
    if (!content.textProblem.isEmpty()) {
        ShowProblem(content.textProblem);
        return;
    }
    edit_->setPlainText(content.text);
    note_->setText(content.textNote);
    note_->setVisible(!content.textNote.isEmpty());
}

CPreviewDlg::CPreviewDlg(const PreviewInputs& inputs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("204"));
    setWindowTitle(QStringLiteral("Preview Dialog"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("1000"));
    // The kind is decided from the file name alone. It picks both the hex page's mode and that
    // tab's caption.
    const int kind = app::PreviewKindOf(inputs.fileName.toStdU16String());
    propety_ = new CPreviewPropetyDlg(inputs, tabs_);
    hex_ = new CPreviewHexDlg(kind, tabs_);
    txt_ = new CPreviewTxtDlg(tabs_);
    tabs_->addTab(propety_, QStringLiteral("Propety"));
    tabs_->addTab(hex_, kind == app::PREVIEW_IMAGE ? QStringLiteral("image") : QStringLiteral("hex"));
    tabs_->addTab(txt_, QStringLiteral("Txt"));
    // The property page is selected first because it is complete as soon as the dialog exists.
    tabs_->setCurrentIndex(0);

    // The busy state: what the worker does, a moving bar and Cancel.
    busyBar_ = new QWidget(this);
    busyBar_->setObjectName(QStringLiteral("previewBusy"));
    phase_ = new QLabel(QStringLiteral("Reading the file…"), busyBar_);
    phase_->setObjectName(QStringLiteral("previewPhase"));
    progress_ = new QProgressBar(busyBar_);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator, since the worker
    // reports phases, not amounts.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    // Keeps the bar no taller than the phase label beside it.
    progress_->setMaximumHeight(phase_->sizeHint().height());
    cancel_ = new QPushButton(QStringLiteral("Cancel"), busyBar_);
    cancel_->setObjectName(QStringLiteral("previewCancel"));
    auto* bar = new QHBoxLayout(busyBar_);
    bar->setContentsMargins(8, 4, 8, 6);
    bar->addWidget(phase_);
    bar->addWidget(progress_, 1);
    bar->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &CPreviewDlg::CancelPreview);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_, 1);
    layout->addWidget(busyBar_);
    resize(720, 520);

    const QString waiting = QStringLiteral("Reading the file…");
    // Only the dump and picture modes show the hex page's note; for other kinds that page holds
    // just an empty list.
    hex_->ShowNote(kind == app::PREVIEW_OTHER || kind == app::PREVIEW_IMAGE ? waiting : QString());
    txt_->ShowProblem(waiting);

    // With neither a reader nor data, read stays empty, and the worker decodes without any bytes.
    PreviewWorker::Reader read = inputs.read;
    if (!read && inputs.data) {
        // Bytes handed over in memory are copied now: the caller's buffer may be gone before
        // the worker runs (a copy, at most the 64 MiB cap, is quick next to decoding).
        const size_t length = size_t(std::min<uint64_t>(inputs.length, app::kPreviewMaxBytes));
        // The copy sits behind a shared_ptr because std::function needs a copyable callable. The
        // reader moves the bytes out, so it yields them only once, and the worker calls it once.
        auto given = std::make_shared<app::PreviewRead>();
        given->ok = true;
        given->bytes.assign(inputs.data, inputs.data + length);
        read = [given](const std::atomic<bool>&) { return std::move(*given); };
    }
    worker_ = std::make_unique<PreviewWorker>(inputs.fileName, std::move(read));
    // This signal comes from the worker's thread and is queued to this dialog's thread. Phases
    // that arrive after Finish are ignored.
    connect(worker_.get(), &PreviewWorker::phaseChanged, this, [this](const QString& text) {
        if (busy_) phase_->setText(text);
    });
    connect(worker_.get(), &PreviewWorker::finished, this, &CPreviewDlg::Finish);
    // The worker starts only after both connections exist, so a quick finished signal is not
    // emitted before anyone listens.
    worker_->Start();
}

// Resetting here cancels the worker and joins its thread in the destructor body, before the child
// pages are deleted along with the QDialog base.
CPreviewDlg::~CPreviewDlg() { worker_.reset(); }

// Does nothing once a result is shown. Otherwise it raises the worker's cancel flag and finishes
// at once with a cancelled content, without waiting for the thread. busy_ then becomes false, so
// Finish drops the worker's own later result.
void CPreviewDlg::CancelPreview() {
    if (!busy_) return;
    worker_->Cancel();
    PreviewContent cancelled;
    cancelled.cancelled = true;
    Finish(cancelled);
}

void CPreviewDlg::Finish(const PreviewContent& content) {
    if (!busy_) return;  // cancelled already: what the worker still sends is dropped
    busy_ = false;
    busyBar_->hide();
    if (content.cancelled) {
        const QString text = QStringLiteral("The preview was cancelled.");
        hex_->ShowNote(text);
        txt_->ShowProblem(text);
    } else {
        hex_->Show(content);
        txt_->Show(content);
    }
    // Emitted at most once per dialog, after either outcome.
    emit contentsShown();
}
