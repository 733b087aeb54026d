#include "app/scan_progress.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <chrono>

#include "app/ui_call.h"

namespace {

constexpr auto kPausedStatus = std::chrono::milliseconds(1000);  // "Scan is paused" once a second
constexpr auto kFrame = std::chrono::milliseconds(16);

}  // namespace

QString PerMilleText(uint32_t perMille) {
    return QString::asprintf("%0.0f", double(perMille) / 10.0) + QLatin1Char('%');
}

bool ScanProgress::StopRequested() {
    if (!run_.Cancelled()) return false;
    // The take ends now; the busy state lasts until the worker has released it.
    RunOnUiThread(window_, [this] {
        if (targets_.setBusy) targets_.setBusy(true);
    });
    run_.cancel.store(false);
    return true;
}

void ScanProgress::StatusText(const WCHAR* /*text*/) {
    // The engine's status texts are not shown: the status line keeps the program's own.
}

void ScanProgress::Progress(uint32_t perMille) {
    // Held here while the user pauses; a cancel request (the window closing) ends the hold.
    run_.WaitWhilePaused(kPausedStatus, [this] {
        if (targets_.status) targets_.status(QStringLiteral("Scan is paused"));
    });
    if (perMille > 1000) perMille = 1000;
    if (int64_t(perMille) == lastShown_) return;  // nothing would change on screen
    // One round trip to the user-interface thread per frame is all the bar can show; the
    // first and the last value of a pass always go through.
    const auto now = std::chrono::steady_clock::now();
    if (perMille != 0 && perMille != 1000 && lastShown_ >= 0 && now - lastShownAt_ < kFrame) return;
    lastShown_ = perMille;
    lastShownAt_ = now;
    RunOnUiThread(window_, [this, perMille] {
        if (targets_.progress) targets_.progress(perMille);
        if (perMille == 1000) {
            if (targets_.status) targets_.status(QStringLiteral("Please wait."));
            if (targets_.setBusy) targets_.setBusy(true);  // until the take has returned
        }
    });
}

bool ScanProgress::Ask(uint32_t /*which*/, const WCHAR* question) {
    const QString text = QString::fromUtf16(question ? question : u"");
    bool yes = false;
    RunOnUiThread(window_, [&] {
        // A windowed program has no standard input: the question is asked in a box whose
        // default (Enter) is No, the answer the engine gets without an answer.
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        QMessageBox::Yes | QMessageBox::No, window_);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        yes = box.exec() == QMessageBox::Yes;
    });
    return yes;
}
