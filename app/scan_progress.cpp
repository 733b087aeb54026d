#include "app/scan_progress.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/file_recovery_tool_dlg.h"
#include "app/scan_state.h"
#include "app/status_line.h"
#include "app/ui_call.h"

namespace {

struct Targets {
  QPointer<QProgressBar> bar;
  QPointer<QLabel> label;
};

// Set on the user-interface thread; the worker only hands them back to it.
Targets& ProgressTargets() {
  static Targets targets;
  return targets;
}

QuestionHandler& Handler() {
  static QuestionHandler handler;
  return handler;
}

constexpr auto kPauseStep = std::chrono::milliseconds(100);
constexpr int kPauseStepsPerStatus = 10;  // "Scan is paused" once a second
constexpr auto kFrame = std::chrono::milliseconds(16);

}  // namespace

void RegisterScanProgressTargets(QProgressBar* bar, QLabel* label) {
  ProgressTargets().bar = bar;
  ProgressTargets().label = label;
}

void SetQuestionHandler(QuestionHandler handler) { Handler() = std::move(handler); }

QString PerMilleText(uint32_t perMille) {
  return QString::asprintf("%0.0f", double(perMille) / 10.0) + QLatin1Char('%');
}

bool ScanProgress::StopRequested() {
  ScanControl& control = TheScanControl();
  if (control.scanCancelRequested.load() != 1) return false;
  // The take ends now; the busy state lasts until the worker has released it.
  RunOnUiThread(mainWindow_, [this] { mainWindow_->SetBusy(true); });
  control.scanCancelRequested.store(0);
  return true;
}

void ScanProgress::StatusText(const WCHAR* /*text*/) {
  // The engine's status texts are not shown: the status line keeps the program's own.
}

void ScanProgress::Progress(uint32_t perMille) {
  ScanControl& control = TheScanControl();
  // Held here while the user pauses; a cancel request (the window closing) ends the hold.
  for (int step = 0; control.scanPaused.load() && !control.scanCancelRequested.load(); ++step) {
    if (step % kPauseStepsPerStatus == 0) ShowStatusText(QStringLiteral("Scan is paused"));
    std::this_thread::sleep_for(kPauseStep);
  }
  if (perMille > 1000) perMille = 1000;
  if (int64_t(perMille) == lastShown_) return;  // nothing would change on screen
  // One round trip to the user-interface thread per frame is all the bar can show; the
  // first and the last value of a pass always go through.
  const auto now = std::chrono::steady_clock::now();
  if (perMille != 0 && perMille != 1000 && lastShown_ >= 0 && now - lastShownAt_ < kFrame) return;
  lastShown_ = perMille;
  lastShownAt_ = now;
  RunOnUiThread(mainWindow_, [this, perMille] {
    Targets& targets = ProgressTargets();
    if (!targets.bar) return;
    targets.bar->setValue(int(perMille));
    if (targets.label) targets.label->setText(PerMilleText(perMille));
    if (perMille == 1000) {
      ShowStatusText(QStringLiteral("Please wait."));
      mainWindow_->SetBusy(true);  // until the take has returned
    }
  });
}

bool ScanProgress::Ask(uint32_t /*which*/, const WCHAR* question) {
  const QString text = QString::fromUtf16(question ? question : u"");
  bool yes = false;
  RunOnUiThread(mainWindow_, [&] {
    if (Handler()) {
      yes = Handler()(text);
      return;
    }
    // A windowed program has no standard input: the question is asked in a box whose
    // default (Enter) is No, the answer the engine gets without an answer.
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, mainWindow_);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    yes = box.exec() == QMessageBox::Yes;
  });
  return yes;
}
