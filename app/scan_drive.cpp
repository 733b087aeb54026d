#include "app/scan_drive.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "core/file_types.h"
#include "core/scan_driver.h"
#include "app/engine_state.h"
#include "app/file_recovery_tool_dlg.h"
#include "app/list_drive.h"
#include "app/page_style.h"
#include "app/path_dlg.h"
#include "app/scan_state.h"
#include "app/status_line.h"
#include "app/ui_call.h"
#include "app/volume_open_failure.h"
#include "controls/gdip_button.h"
#include "controls/tab_ctrl_ssl.h"
#include "presentation/my_list_ctrl.h"

namespace {

// Page geometry (pixels).
constexpr int kTopBandTop = 1;
constexpr int kTopBandBottom = 50;
constexpr int kBottomBand = 45;
constexpr int kMargin = 10;
constexpr int kButtonGap = 8;
constexpr int kTabTop = 56;

std::vector<CScanDrive::ActionInstaller>& Installers() {
  static std::vector<CScanDrive::ActionInstaller> installers;
  return installers;
}


}  // namespace

bool CScanDrive::AddActionInstaller(ActionInstaller installer) {
  if (!installer) return false;
  Installers().push_back(installer);
  return true;
}

CScanDrive::CScanDrive(CFileRecoveryToolDlg* mainWindow, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), pageFont_(PageFont()) {
  setObjectName(QStringLiteral("130"));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, kPageBackground);
  setPalette(background);
  setFont(pageFont_);

  previewButton_ = MakeImageButton(this, "1037", 160, QStringLiteral("Preview"));
  findButton_ = MakeImageButton(this, "1039", 161, QStringLiteral("Find"));
  filterButton_ = MakeImageButton(this, "1038", 162, QStringLiteral("Filter"));
  exportButton_ = MakeImageButton(this, "1041", 163, QStringLiteral("Export scan results"));
  // The template's corner button has neither image nor command; it stays out of sight.
  cornerButton_ = new CGdipButton(this);
  cornerButton_->setObjectName(QStringLiteral("1040"));
  cornerButton_->hide();

  tab_ = new CTabCtrlSSL(this);
  tab_->setObjectName(QStringLiteral("1000"));
  pathDlg_ = new CPathDlg;
  tab_->AddSSLPage(QStringLiteral("PATH"), pathDlg_);

  backButton_ = MakeImageButton(this, "1042", 191, QStringLiteral("Back"));
  recoverButton_ = MakeImageButton(this, "1043", 184, QStringLiteral("Recover"));
  cancelButton_ = MakeImageButton(this, "1045", 197, QStringLiteral("Cancel"));
  pauseButton_ = MakeImageButton(this, "1056", 181, QStringLiteral("Pause"));
  pauseButton_->LoadAltImage(193);

  progressLabel_ = new QLabel(QStringLiteral("Recovering"), this);
  progressLabel_->setObjectName(QStringLiteral("1054"));
  percentLabel_ = new QLabel(QStringLiteral("0%"), this);
  percentLabel_->setObjectName(QStringLiteral("1055"));
  for (QLabel* label : {progressLabel_, percentLabel_}) {
    label->setFont(pageFont_);
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, kAccentBlue);
    label->setPalette(text);
    label->setAttribute(Qt::WA_TranslucentBackground);
  }
  percentLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("1044"));
  progressBar_->setRange(0, 100);
  progressBar_->setTextVisible(false);
  StyleProgressBar(progressBar_);

  for (QWidget* hidden : std::initializer_list<QWidget*>{cancelButton_, pauseButton_, progressLabel_,
                                                         progressBar_, percentLabel_})
    hidden->hide();

  connect(previewButton_, &QAbstractButton::clicked, this, &CScanDrive::previewRequested);
  connect(exportButton_, &QAbstractButton::clicked, this, &CScanDrive::exportRequested);
  connect(findButton_, &QAbstractButton::clicked, this, [this] { pathDlg_->Find(); });
  connect(filterButton_, &QAbstractButton::clicked, this, [this] {
    pathDlg_->Filter(&filterState_);
  });
  connect(backButton_, &QAbstractButton::clicked, this, &CScanDrive::Back);
  connect(recoverButton_, &QAbstractButton::clicked, this, [this] {
    recoveryControl_.cancel.store(false);
    recoveryControl_.pause.store(false);
    emit recoverRequested();
  });
  connect(cancelButton_, &QAbstractButton::clicked, this, &CScanDrive::OnCancel);
  connect(pauseButton_, &QAbstractButton::clicked, this, &CScanDrive::OnPause);
  connect(pathDlg_, &CPathDlg::statusText, this, [](const QString& text) { ShowStatusText(text); });
  connect(pathDlg_, &CPathDlg::walkProgress, this, [this](double percent) { SetProgressPosition(int(percent)); });
  if (mainWindow_) {
    connect(pathDlg_, &CPathDlg::showResults, mainWindow_, &CFileRecoveryToolDlg::ShowResults);
    connect(pathDlg_, &CPathDlg::setBusy, mainWindow_, &CFileRecoveryToolDlg::SetBusy);
  }

  resize(828, 560);
  for (ActionInstaller installer : Installers()) installer(*this);
}

CScanDrive::~CScanDrive() {
  FreeWalkChain();
  if (app::ScanDriver* driver = Driver()) driver->Release();
  volumePath_.clear();
}

app::ScanDriver* CScanDrive::Driver() const { return SharedScanDriver(); }

std::u16string CScanDrive::VolumePath() const { return volumePath_; }

// ---- scan driver (scan worker) ----

bool CScanDrive::ScanVolume(const std::u16string& path, app::ScanObserver* observer) {
  if (!TheEngineState().api || path.empty()) return false;
  volumePath_ = path;
  if (!RunSnapshot(observer)) return false;
  if (walkChain_) {
    RunOnUiThread(this, [this] {
      if (mainWindow_ && mainWindow_->DrivePage()) mainWindow_->DrivePage()->SetProgress(0);
    });
    pathDlg_->RunResultsWalk(walkChain_, volumePath_, typeSelection_.load());
    bool empty = false;
    RunOnUiThread(this, [&] { empty = pathDlg_->List()->RowCount() == 0 && pathDlg_->Nodes().empty(); });
    if (empty) ShowStatusText(QStringLiteral("No deleted files were found"));
  } else {
    ShowStatusText(QStringLiteral("Please open a volume first.\n\n"));
  }
  return true;
}

bool CScanDrive::RunSnapshot(app::ScanObserver* observer) {
  ShowStatusText(QStringLiteral("Scan has started"));
  app::ScanDriver* driver = TheEngineState().api ? Driver() : nullptr;
  if (!driver) {
    ShowStatusText(QStringLiteral("Error: undelete lib not initilized"));
    return false;
  }
  // The files still in a Recycle Bin (a box of the type choice) need the live files kept.
  driver->KeepLiveFiles(app::TypeChosen(typeSelection_.load(), app::TYPE_RECYCLED));
  app::ScanDriver::Outcome outcome = driver->RunSnapshot(volumePath_, observer);
  if (outcome == app::ScanDriver::Outcome::OpenFailed && IsAccessDenied(driver->Api())) {
    // A device this user may not read: ask for read-only access on the user's behalf
    // (the desktop's password prompt) and try once more.
    QString hint;
    bool granted = false;
    RunOnUiThread(this, [&] { granted = RequestReadAccess(volumePath_, hint); });
    if (granted) outcome = driver->RunSnapshot(volumePath_, observer);
    else if (!hint.isEmpty()) accessHint_ = hint;
  }
  RunOnUiThread(this, [this] {
    if (mainWindow_) mainWindow_->SetBusy(false);
  });
  switch (outcome) {
    case app::ScanDriver::Outcome::Done:
      FreeWalkChain();
      walkChain_ = new ScanWalkRecord{nullptr, driver->Root(), nullptr};
      ShowStatusText(QStringLiteral("Scan has completed (true)"));
      return true;
    case app::ScanDriver::Outcome::OpenFailed: {
      ShowStatusText(QStringLiteral("Scan has completed (false)"));
      // What failed and what to do about it, in place of "No deleted files were found".
      ShowStatusText(OpenFailureText(driver->Api(), volumePath_, accessHint_));
      break;
    }
    case app::ScanDriver::Outcome::Cancelled:
      ShowStatusText(QStringLiteral("Scan is cancalled "));
      ShowStatusText(QStringLiteral("Scan has completed (false)"));
      ShowStatusText(QStringLiteral("Scan is cancelled"));
      break;
    default:
      ShowStatusText(QStringLiteral("Scan is cancalled "));
      ShowStatusText(QStringLiteral("Scan has completed (false)"));
      ShowStatusText(ScanFailureText(driver->Api(), volumePath_));
      break;
  }
  accessHint_.clear();
  volumePath_.clear();
  return false;
}

// ---- progress arrangements ----

void CScanDrive::EnterProgressState(bool on) {
  progressLabel_->setVisible(on);
  percentLabel_->setVisible(on);
  progressBar_->setVisible(on);
  backButton_->setVisible(!on);
  recoverButton_->setVisible(!on);
  pauseButton_->setVisible(on);
  cancelButton_->setVisible(on);
  if (on) {
    cancelButton_->setEnabled(true);
    pauseButton_->SetAltShown(false);
  }
  progressIdle_ = !on;
}

void CScanDrive::EnterScanningState() {
  EnterProgressState(true);
  SetProgressLabelText(QStringLiteral("scan:"));
  SetProgressPosition(0);
  scanInProgress_ = true;
  update();
}

void CScanDrive::LeaveScanningState() {
  EnterProgressState(false);
  SetProgressLabelText(QStringLiteral("Recover:"));
  scanInProgress_ = false;
}

void CScanDrive::SetProgressLabelText(const QString& text) { progressLabel_->setText(text); }

void CScanDrive::SetProgressPosition(int percent) {
  percent = std::clamp(percent, 0, 100);
  progressBar_->setValue(percent);
  percentLabel_->setText(QString::number(percent) + QLatin1Char('%'));
}

// ---- commands ----

void CScanDrive::OnCancel() {
  if (scanInProgress_) TheScanControl().scanCancelRequested.store(1);
  else recoveryControl_.cancel.store(true);
}

void CScanDrive::OnPause() {
  bool nowPaused;
  if (scanInProgress_) {
    ScanControl& control = TheScanControl();
    nowPaused = control.scanPaused.load() == 0;
    control.scanPaused.store(nowPaused ? 1 : 0);
  } else {
    nowPaused = !recoveryControl_.pause.load();
    recoveryControl_.pause.store(nowPaused);
  }
  // Cancel is out of reach while paused.
  cancelButton_->setEnabled(!nowPaused);
  pauseButton_->SetAltShown(nowPaused);
}

void CScanDrive::ReleaseResults() {
  TheScanControl().firstResultShown.store(0);
  pathDlg_->ClearResults();
  FreeWalkChain();
  if (app::ScanDriver* driver = TheEngineState().api ? Driver() : nullptr) driver->Release();
  volumePath_.clear();
}

void CScanDrive::Back() {
  if (mainWindow_) mainWindow_->SetBusy(true);
  if (mainWindow_ && mainWindow_->CurrentPage() == 1) mainWindow_->ShowPage(0);
  ReleaseResults();
  if (mainWindow_ && mainWindow_->DrivePage()) mainWindow_->DrivePage()->RebuildDriveList();
  if (mainWindow_) mainWindow_->SetBusy(false);
  ShowStatusText(QStringLiteral("Status:OK"));
}

void CScanDrive::FreeWalkChain() {
  ScanWalkRecord* record = walkChain_;
  walkChain_ = nullptr;
  while (record) {
    ScanWalkRecord* next = record->next;
    delete record;
    record = next;
  }
}

// ---- appearance ----

void CScanDrive::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(QRect(0, kTopBandTop, width(), kTopBandBottom - kTopBandTop + 1), kAccentBlue);
  painter.fillRect(QRect(0, height() - kBottomBand, width(), kBottomBand - 1), kPageBackground);
}

void CScanDrive::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void CScanDrive::Layout() {
  const int w = width();
  const int h = height();
  // The top row of image buttons, centred in the band.
  int x = kMargin;
  for (CGdipButton* button : {previewButton_, findButton_, filterButton_, exportButton_}) {
    const QSize size = button->sizeHint();
    button->setGeometry(x, kTopBandTop + (kTopBandBottom - kTopBandTop + 1 - size.height()) / 2, size.width(),
                        size.height());
    x += size.width() + kButtonGap;
  }
  tab_->setGeometry(kMargin - 2, kTabTop, w - 2 * (kMargin - 2), h - kTabTop - kBottomBand - 4);

  // Bottom row, from the right: Recover (Cancel in its place while progress shows), Back
  // (Pause in its place), the percentage, the bar stretching to the label on the left.
  const int bandTop = h - kBottomBand;
  auto placeRight = [&](CGdipButton* button, int right) {
    const QSize size = button->sizeHint();
    button->setGeometry(right - size.width(), bandTop + (kBottomBand - size.height()) / 2, size.width(),
                        size.height());
    return right - size.width() - kButtonGap;
  };
  int right = w - kMargin;
  const int afterRecover = placeRight(recoverButton_, right);
  placeRight(backButton_, afterRecover);
  const int afterCancel = placeRight(cancelButton_, right);
  const int afterPause = placeRight(pauseButton_, afterCancel);
  const int labelHeight = 24;
  const int labelTop = bandTop + (kBottomBand - labelHeight) / 2;
  const int percentWidth = 52;
  percentLabel_->setGeometry(afterPause - percentWidth, labelTop, percentWidth, labelHeight);
  const int labelWidth = 96;
  progressLabel_->setGeometry(kMargin, labelTop, labelWidth, labelHeight);
  const int barLeft = kMargin + labelWidth + 4;
  const int barRight = afterPause - percentWidth - kButtonGap;
  progressBar_->setGeometry(barLeft, bandTop + (kBottomBand - 18) / 2, std::max(40, barRight - barLeft), 18);
  update();
}
