// The preview's work off the user-interface thread: reading the whole file, converting a
// Word document, decoding the text and the picture. One worker per dialog runs on a
// thread of its own, reports its phase and its result through signals (queued to the
// dialog) and shares nothing with the dialog but its cancel flag. Cancel stops the read
// between chunks, kills the converter's process group and discards the rest; the
// destructor cancels and waits, so the engine is never read after the dialog is gone.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

#include "core/preview_read.h"

// Everything the pages show of the file's contents.
struct PreviewContent {
    bool cancelled = false;
    bool read = false;     // the file's bytes could be read
    QStringList hexLines;  // the dump (mode 0): the header alone without data
    QImage picture;        // the picture (mode 1)
    QString pictureNote;   // why there is no picture
    QString text;          // the text page's text, within its caps
    QString textNote;      // a cap that applied ("Only the first ...")
    QString textProblem;   // why there is no text (the page shows it instead)
};

class PreviewWorker : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<app::PreviewRead(const std::atomic<bool>& cancel)>;

    // Starts at once: `read` gives the file's bytes (none: the file could not be read),
    // `fileName` decides what is decoded.
    PreviewWorker(QString fileName, Reader read, QObject* parent = nullptr);
    ~PreviewWorker() override;
    // Starts the work; call it once its signals are connected, or a quick result is lost.
    void Start();

    void Cancel();

    // The contents for `fileName` from `bytes` (what the thread does after reading; also for
    // tests). `cancel` is polled.
    static PreviewContent Decode(const QString& fileName, const app::PreviewRead& bytes,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(QString)>& phase = {});

signals:
    void phaseChanged(const QString& text);
    void finished(const PreviewContent& content);

private:
    void Run(QString fileName, Reader read);

    std::atomic<bool> cancel_{false};
    std::thread thread_;
    QString fileName_;
    Reader read_;
};

Q_DECLARE_METATYPE(PreviewContent)
