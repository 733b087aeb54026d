// ScanProgress: what the desktop program does with the engine's progress calls while a
// snapshot is taken on the scan worker. It answers the stop poll from the cancel flag,
// holds the worker while the user pauses, moves the drive page's progress bar (0..1000)
// and its percentage label, says "Please wait." with the busy state once the engine's pass
// is complete, and shows the engine's yes/no questions in a Yes/No box whose default is No.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/scan_driver.h"

class CFileRecoveryToolDlg;
class QLabel;
class QProgressBar;

// The drive page registers its progress bar (1039) and percentage label (1047) here.
void RegisterScanProgressTargets(QProgressBar* bar, QLabel* label);

// Answers a question of the engine on the user-interface thread; true for yes.
using QuestionHandler = std::function<bool(const QString& question)>;
// Replaces the question box (tests answer without a modal box); an empty handler brings
// the box back.
void SetQuestionHandler(QuestionHandler handler);

// "%0.0f" of per mille / 10, then "%": 537 gives "54%".
QString PerMilleText(uint32_t perMille);

class ScanProgress : public app::ScanObserver {
 public:
  explicit ScanProgress(CFileRecoveryToolDlg* mainWindow) : mainWindow_(mainWindow) {}

  bool StopRequested() override;
  void StatusText(const WCHAR* text) override;
  void Progress(uint32_t perMille) override;
  bool Ask(uint32_t which, const WCHAR* question) override;

 private:
  CFileRecoveryToolDlg* mainWindow_;
  int64_t lastShown_ = -1;
  std::chrono::steady_clock::time_point lastShownAt_;
};
