// CPreviewDlg (dialog 204, "Preview Dialog"): shows one file before it is recovered. A tab
// control (1000) holds three pages: "Propety" (CPreviewPropetyDlg, 205) with the file's
// name, folder, size and times; "image" or "hex" (CPreviewHexDlg, 206) with the picture of
// an image file or the hexadecimal dump of the first 4096 bytes; "Txt" (CPreviewTxtDlg, 208)
// with the contents as text, Word documents turned into plain text.
//
// The properties show at once. Reading the file, converting a Word document and decoding
// the text and the picture run in a PreviewWorker: meanwhile a busy bar with the phase and
// a Cancel button shows under the tabs, and the dialog stays responsive. Where a cap
// applied (characters, lines, picture size) the page says so.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "core/preview_format.h"
#include "presentation/preview_worker.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

// What the preview is given.
struct PreviewInputs {
    QString fileName;
    QString folderPath;
    QString sizeText;     // "%.2fKB"
    QString createdText;  // "dd:mm:yyyy hh:mm"
    QString modifiedText;
    QString deletedText;  // when a recycled file went to the Recycle Bin; empty: no such line
    // The file's bytes, read by the worker: `read` when set, else `data` (copied when the
    // dialog is made); with neither the file could not be read.
    PreviewWorker::Reader read;
    const uint8_t* data = nullptr;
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
    CPreviewHexDlg(int mode, QWidget* parent);
    QListWidget* List() const { return list_; }
    // The decoded picture (null when the data is no picture its decoder reads).
    const QImage& Picture() const { return picture_; }
    // A note in place of the picture or over the list (busy, cancelled, refused).
    QLabel* Note() const { return note_; }
    void Show(const PreviewContent& content);
    void ShowNote(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mode_;
    QListWidget* list_;
    QLabel* note_;
    QImage picture_;
};

class CPreviewTxtDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewTxtDlg(QWidget* parent);
    QPlainTextEdit* Edit() const { return edit_; }
    // The line above the text that names a cap that applied (hidden when none did).
    QLabel* Note() const { return note_; }
    void Show(const PreviewContent& content);
    void ShowProblem(const QString& text);

private:
    QLabel* note_;
    QPlainTextEdit* edit_;
};

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPreviewDlg(const PreviewInputs& inputs, QWidget* parent = nullptr);
    ~CPreviewDlg() override;
    QTabWidget* Tabs() const { return tabs_; }
    CPreviewPropetyDlg* PropetyPage() const { return propety_; }
    CPreviewHexDlg* HexPage() const { return hex_; }
    CPreviewTxtDlg* TxtPage() const { return txt_; }
    QPushButton* CancelButton() const { return cancel_; }
    // True while the worker runs.
    bool Busy() const { return busy_; }
    // Stops the worker; the pages say the preview was cancelled.
    void CancelPreview();

signals:
    // The pages hold their contents (or say why not).
    void contentsShown();

private:
    void Finish(const PreviewContent& content);

    QTabWidget* tabs_;
    CPreviewPropetyDlg* propety_;
    CPreviewHexDlg* hex_;
    CPreviewTxtDlg* txt_;
    QWidget* busyBar_;
    QLabel* phase_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    bool busy_ = true;
    std::unique_ptr<PreviewWorker> worker_;
};
