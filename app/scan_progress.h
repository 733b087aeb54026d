// ScanProgress: what the desktop program does with the engine's progress calls while a
// snapshot is taken on the scan worker. It answers the stop poll from the scan's run
// control, holds the worker while the user pauses, moves the drive page's progress bar
// (0..1000) and its percentage label, says "Please wait." with the busy state once the
// engine's pass is complete, and shows the engine's yes/no questions in a Yes/No box whose
// default is No. The window that starts the scan says where each of these goes.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/run_control.h"
#include "core/scan_driver.h"

class QWidget;

// "%0.0f" of per mille / 10, then "%": 537 gives "54%".
QString PerMilleText(uint32_t perMille);

class ScanProgress : public app::ScanObserver {
public:
    // Where the reports go. `progress` and `setBusy` run on the user-interface thread;
    // `status` is called on the worker and must hand its text over itself.
    struct Targets {
        std::function<void(uint32_t perMille)> progress;
        std::function<void(bool on)> setBusy;
        std::function<void(const QString& text)> status;
    };

    // `window` is the parent of the question box and the user-interface thread's context.
    ScanProgress(app::RunControl& run, QWidget* window, Targets targets)
        : run_(run), window_(window), targets_(std::move(targets)) {}

    bool StopRequested() override;
    void StatusText(const WCHAR* text) override;
    void Progress(uint32_t perMille) override;
    bool Ask(uint32_t which, const WCHAR* question) override;

private:
    app::RunControl& run_;
    QWidget* window_;
    Targets targets_;
    int64_t lastShown_ = -1;
    std::chrono::steady_clock::time_point lastShownAt_;
};
