/*
 * Builds and drives the scan page: a blue top band of image buttons, the PATH tab holding the
 * CPathDlg result list, and a bottom band. The bottom band shows Back, Recover and any scan notes,
 * or, in the progress arrangement, a label, bar, percentage, Pause and Cancel. ScanVolume runs on
 * the scan worker: RunSnapshot takes the snapshot through the engine's ScanDriver and, on success,
 * starts a one-record walk chain from the driver's root that CPathDlg walks to fill the list.
 * Widget changes from that worker go through RunOnUiThread. Pause and Cancel act on the scan while
 * scanInProgress_ is set, otherwise on the recovery run.
 */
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
#include "app/page_style.h"
#include "app/scan_notes.h"
#include "app/ui_call.h"
#include "app/volume_open_failure.h"
#include "controls/gdip_button.h"
#include "controls/tab_ctrl_ssl.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/path_dlg.h"

namespace {

// Page geometry (pixels).
constexpr int kTopBandTop = 1;
// The top band spans rows 1 through 50 inclusive, so it is 50 pixels high.
constexpr int kTopBandBottom = 50;
// The bottom band's least height; BottomBand grows it to fit the notes.
constexpr int kBottomBand = 45;
constexpr int kMargin = 10;
constexpr int kButtonGap = 8;
constexpr int kTabTop = 56;

}  // namespace

CScanDrive::CScanDrive(EngineState& engine, QWidget* parent)
    : QWidget(parent), engine_(engine), pageFont_(PageFont()) {
    // Each widget's object name is its control number; the page itself is 130.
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
    // Pause gets a second image that SetAltShown swaps in while a run is held.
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
    // This bar counts in percent, not per mille as on the drive page; SetProgressPosition clamps
    // its input to 0..100.
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    StyleProgressBar(progressBar_);

    notesLabel_ = new QLabel(this);
    notesLabel_->setObjectName(QStringLiteral("scanNotes"));
    notesLabel_->setWordWrap(true);
    // Plain text keeps the notes from being interpreted as markup.
    notesLabel_->setTextFormat(Qt::PlainText);
    notesLabel_->setAttribute(Qt::WA_TranslucentBackground);
    {
        QFont small = pageFont_;
        small.setPixelSize(13);
        notesLabel_->setFont(small);
        QPalette text = notesLabel_->palette();
        text.setColor(QPalette::WindowText, QColor(160, 40, 0));
        notesLabel_->setPalette(text);
    }

    // Only the idle arrangement shows at first; EnterProgressState or a finished walk brings out
    // the others.
    for (QWidget* hidden : std::initializer_list<QWidget*>{cancelButton_, pauseButton_, progressLabel_,
                                                           progressBar_, percentLabel_, notesLabel_})
        hidden->hide();

    connect(previewButton_, &QAbstractButton::clicked, this, &CScanDrive::previewRequested);
    connect(exportButton_, &QAbstractButton::clicked, this, &CScanDrive::exportRequested);
    connect(findButton_, &QAbstractButton::clicked, this, [this] { pathDlg_->Find(); });
    connect(filterButton_, &QAbstractButton::clicked, this, [this] { pathDlg_->Filter(&filterState_); });
    connect(backButton_, &QAbstractButton::clicked, this, &CScanDrive::backRequested);
    connect(recoverButton_, &QAbstractButton::clicked, this, [this] {
        // The recovery flags are reset before every request, so a Pause or Cancel from the last
        // run does not carry over.
        recoveryRun_.Reset();
        emit recoverRequested();
    });
    connect(cancelButton_, &QAbstractButton::clicked, this, &CScanDrive::OnCancel);
    connect(pauseButton_, &QAbstractButton::clicked, this, &CScanDrive::OnPause);
    connect(pathDlg_, &CPathDlg::statusText, this, &CScanDrive::statusText);
    connect(pathDlg_, &CPathDlg::walkProgress, this,
            [this](double percent) { SetProgressPosition(int(percent)); });
    connect(pathDlg_, &CPathDlg::showResults, this, &CScanDrive::resultsShown);
    // Enter or a double click on a file previews it.
    connect(pathDlg_->List(), &CMyListCtrl::openRequested, this, [this] { emit previewRequested(); });
    connect(pathDlg_, &CPathDlg::setBusy, this, &CScanDrive::busyRequested);

    resize(828, 560);
}

CScanDrive::~CScanDrive() {
    // The walk records hold the driver's root, so they are freed before the driver is released.
    FreeWalkChain();
    if (app::ScanDriver* driver = Driver()) driver->Release();
    volumePath_.clear();
}

app::ScanDriver* CScanDrive::Driver() const { return engine_.ScanDriver(); }

const UndeleteApi* CScanDrive::Api() const { return engine_.Api(); }

std::u16string CScanDrive::VolumePath() const { return volumePath_; }

// ---- scan driver (scan worker) ----

bool CScanDrive::ScanVolume(const std::u16string& path, app::ScanObserver* observer, app::RunControl& run) {
    // Without an engine API or a path nothing is scanned, false is returned and volumePath_ keeps
    // its old value.
    if (!engine_.Api() || path.empty()) return false;
    volumePath_ = path;
    // Each failure path of RunSnapshot clears volumePath_, so a false return leaves no stale path
    // behind.
    if (!RunSnapshot(observer)) return false;
    if (walkChain_) {
        emit walkStarted();
        // Both atomic choices are read once, so a change made during the walk applies to the next
        // scan.
        const bool all = allChances_.load();
        const CPathDlg::WalkOutcome walk =
            pathDlg_->RunResultsWalk(walkChain_, volumePath_, typeSelection_.load(), run, all);
        bool empty = false;
        // The list belongs to the user-interface thread; it counts as empty only when it has no
        // rows and no nodes.
        RunOnUiThread(this, [&] { empty = pathDlg_->List()->RowCount() == 0 && pathDlg_->Nodes().empty(); });
        if (empty) ShowStatus(QStringLiteral("No deleted files were found"));
        // What the list does not show is said, as the command line says it.
        if (walk.finished) {
            // With every chance listed, the walk leaves nothing out for its chance.
            const QString notes = ScanNotesText(Driver()->Completeness(), walk.hiddenPoor);
            // Notes show at once only while the progress arrangement is down; Layout follows
            // because the band's height depends on the notes.
            RunOnUiThread(this, [&] {
                notesLabel_->setText(notes);
                notesLabel_->setToolTip(notes);  // whole, when the band cannot hold it
                notesLabel_->setVisible(!notes.isEmpty() && progressIdle_);
                Layout();
            });
            if (!notes.isEmpty()) ShowStatus(notes);
        }
    } else {
        ShowStatus(QStringLiteral("Please open a volume first.\n\n"));
    }
    // True whenever a snapshot was taken, even if the walk was cancelled or found nothing.
    return true;
}

bool CScanDrive::RunSnapshot(app::ScanObserver* observer) {
    ShowStatus(QStringLiteral("Scan has started"));
    // Without an API the driver is not asked for at all.
    app::ScanDriver* driver = engine_.Api() ? Driver() : nullptr;
    if (!driver) {
        ShowStatus(QStringLiteral("Error: undelete lib not initilized"));
        return false;
    }
    // The files still in a Recycle Bin (a box of the type choice) need the live files kept.
    driver->KeepLiveFiles(app::TypeChosen(typeSelection_.load(), app::TYPE_RECYCLED));
    app::ScanDriver::Outcome outcome = driver->RunSnapshot(volumePath_, observer);
    // Only an open failure that the API reports as access denied gets the single retry; every
    // other outcome goes straight to the switch.
    if (outcome == app::ScanDriver::Outcome::OpenFailed && IsAccessDenied(driver->Api())) {
        // A device this user may not read: ask for read-only access on the user's behalf
        // (the desktop's password prompt) and try once more.
        QString hint;
        bool granted = false;
        // The request runs on the user-interface thread because it may show a prompt; hint
        // receives advice when access is not granted.
        RunOnUiThread(this, [&] { granted = RequestReadAccess(volumePath_, hint); });
        if (granted)
            outcome = driver->RunSnapshot(volumePath_, observer);
        else if (!hint.isEmpty())
            accessHint_ = hint;
    }
    // Busy ends on the user-interface thread before the outcome's status texts go out.
    RunOnUiThread(this, [this] { emit busyRequested(false); });
    switch (outcome) {
        case app::ScanDriver::Outcome::Done:
            // Any earlier chain is freed first; the new one is a single record rooted at the
            // driver's root with no next record.
            FreeWalkChain();
            walkChain_ = new ScanWalkRecord{nullptr, driver->Root(), nullptr};
            ShowStatus(QStringLiteral("Scan has completed (true)"));
            return true;
        case app::ScanDriver::Outcome::OpenFailed: {
            ShowStatus(QStringLiteral("Scan has completed (false)"));
            // What failed and what to do about it, in place of "No deleted files were found".
            ShowStatus(OpenFailureText(driver->Api(), volumePath_, accessHint_));
            break;
        }
        case app::ScanDriver::Outcome::Cancelled:
            ShowStatus(QStringLiteral("Scan is cancalled "));
            ShowStatus(QStringLiteral("Scan has completed (false)"));
            ShowStatus(QStringLiteral("Scan is cancelled"));
            break;
        default:
            ShowStatus(QStringLiteral("Scan is cancalled "));
            ShowStatus(QStringLiteral("Scan has completed (false)"));
            ShowStatus(ScanFailureText(driver->Api(), volumePath_));
            break;
    }
    // A failure clears the hint and the path, so the next ScanVolume starts fresh.
    accessHint_.clear();
    volumePath_.clear();
    return false;
}

// ---- progress arrangements ----

QString CScanDrive::ScanNotes() const { return notesLabel_->text(); }

void CScanDrive::EnterProgressState(bool on) {
    // Notes show only when progress ends and they have text; BottomBand depends on their
    // visibility, so Layout must follow at once.
    notesLabel_->setVisible(!on && !notesLabel_->text().isEmpty());
    Layout();  // the band holds the notes' lines only while they show
    progressLabel_->setVisible(on);
    percentLabel_->setVisible(on);
    progressBar_->setVisible(on);
    backButton_->setVisible(!on);
    recoverButton_->setVisible(!on);
    pauseButton_->setVisible(on);
    cancelButton_->setVisible(on);
    // Entering resets what OnPause may have left: Cancel enabled and Pause showing its first
    // image.
    if (on) {
        cancelButton_->setEnabled(true);
        pauseButton_->SetAltShown(false);
    }
    // ScanVolume reads this to decide whether finished notes may show right away.
    progressIdle_ = !on;
}

void CScanDrive::EnterScanningState() {
    EnterProgressState(true);
    SetProgressLabelText(QStringLiteral("scan:"));
    SetProgressPosition(0);
    scanInProgress_ = true;
    scanPaused_ = false;
    update();
}

void CScanDrive::LeaveScanningState() {
    EnterProgressState(false);
    // Outside a scan the progress label shows the recovery's text again.
    SetProgressLabelText(QStringLiteral("Recover:"));
    scanInProgress_ = false;
    // The keyboard goes on in the results.
    pathDlg_->List()->setFocus();
}

void CScanDrive::SetProgressLabelText(const QString& text) { progressLabel_->setText(text); }

void CScanDrive::SetProgressPosition(int percent) {
    // Out-of-range input is clamped: 140 shows 100%, and -5 shows 0%.
    percent = std::clamp(percent, 0, 100);
    progressBar_->setValue(percent);
    percentLabel_->setText(QString::number(percent) + QLatin1Char('%'));
}

// ---- commands ----

void CScanDrive::OnCancel() {
    // scanInProgress_ is set only between EnterScanningState and LeaveScanningState; at any other
    // time Cancel stops the recovery run.
    if (scanInProgress_)
        emit scanCancelRequested();
    else
        recoveryRun_.Cancel();
}

void CScanDrive::OnPause() {
    bool nowPaused;
    if (scanInProgress_) {
        // The scan's paused state is kept and flipped here, while the recovery's is read from and
        // written to recoveryRun_.
        nowPaused = scanPaused_ = !scanPaused_;
        emit scanPauseToggled(nowPaused);
    } else {
        nowPaused = !recoveryRun_.Paused();
        recoveryRun_.SetPaused(nowPaused);
    }
    // Cancel is out of reach while paused.
    cancelButton_->setEnabled(!nowPaused);
    // The second image shows only while held; EnterProgressState switches it back.
    pauseButton_->SetAltShown(nowPaused);
}

void CScanDrive::ReleaseResults() {
    // Notes are hidden and Layout rerun first, so the tab gets back the height the notes took from
    // the band.
    notesLabel_->clear();
    notesLabel_->hide();
    Layout();
    pathDlg_->SetFirstResultShown(false);
    pathDlg_->ClearResults();
    FreeWalkChain();
    // The driver is asked for only when an API exists, as in RunSnapshot.
    if (app::ScanDriver* driver = engine_.Api() ? Driver() : nullptr) driver->Release();
    volumePath_.clear();
}

void CScanDrive::FreeWalkChain() {
    // walkChain_ is nulled before the loop, so the member never points at a deleted record; each
    // next pointer is read before its record is deleted.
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
    // The top band fills rows 1 to 50; the bottom band's fill stops one pixel short of the page's
    // bottom edge.
    painter.fillRect(QRect(0, kTopBandTop, width(), kTopBandBottom - kTopBandTop + 1), kAccentBlue);
    painter.fillRect(QRect(0, height() - BottomBand(), width(), BottomBand() - 1), kPageBackground);
}

int CScanDrive::BottomBand() const {
    // The notes take the lines they need, the band growing for them (the list gives way).
    if (notesLabel_->isHidden() || notesLabel_->text().isEmpty()) return kBottomBand;
    // The notes' room is the width left of Back and Recover: on a page 828 wide with both buttons
    // 100 wide, room is 828 - 20 - 216 = 592, and notes that need 60 pixels there make the band
    // 66.
    const int buttons = recoverButton_->sizeHint().width() + backButton_->sizeHint().width() + 2 * kButtonGap;
    // The notes get at least 40 pixels of room, however narrow the page.
    const int room = std::max(40, width() - 2 * kMargin - buttons);
    return std::max(kBottomBand, notesLabel_->heightForWidth(room) + 6);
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
        // Centred in the 50-pixel band: a button 40 high gets top 1 + (50 - 40) / 2 = 6.
        button->setGeometry(x, kTopBandTop + (kTopBandBottom - kTopBandTop + 1 - size.height()) / 2,
                            size.width(), size.height());
        x += size.width() + kButtonGap;
    }
    const int band = BottomBand();
    // The tab runs 8 pixels in from each side and from y 56 to 4 pixels above the bottom band: on
    // 828 by 560 with a band of 45, it is 812 wide and 455 high.
    tab_->setGeometry(kMargin - 2, kTabTop, w - 2 * (kMargin - 2), h - kTabTop - band - 4);

    // Bottom row, from the right: Recover (Cancel in its place while progress shows), Back
    // (Pause in its place), the percentage, the bar stretching to the label on the left.
    const int bandTop = h - band;
    // Puts the button's right edge at right, centres it in the band, and returns the right edge
    // for the next button one gap to its left.
    auto placeRight = [&](CGdipButton* button, int right) {
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), bandTop + (band - size.height()) / 2, size.width(),
                            size.height());
        return right - size.width() - kButtonGap;
    };
    int right = w - kMargin;
    // Recover and Cancel share the rightmost slot, and Back and Pause the next one;
    // EnterProgressState shows only one of each pair.
    const int afterRecover = placeRight(recoverButton_, right);
    const int afterBack = placeRight(backButton_, afterRecover);
    const int afterCancel = placeRight(cancelButton_, right);
    const int afterPause = placeRight(pauseButton_, afterCancel);
    const int labelHeight = 24;
    const int labelTop = bandTop + (band - labelHeight) / 2;
    const int percentWidth = 52;
    percentLabel_->setGeometry(afterPause - percentWidth, labelTop, percentWidth, labelHeight);
    const int labelWidth = 96;
    progressLabel_->setGeometry(kMargin, labelTop, labelWidth, labelHeight);
    const int barLeft = kMargin + labelWidth + 4;
    // The bar fills the space between the label and the percentage, and std::max keeps it at least
    // 40 pixels wide when that space is smaller.
    const int barRight = afterPause - percentWidth - kButtonGap;
    // The notes take the band from the left margin to one gap short of Back.
    notesLabel_->setGeometry(kMargin, bandTop + 2, std::max(40, afterBack - kMargin), band - 4);
    progressBar_->setGeometry(barLeft, bandTop + (band - 18) / 2, std::max(40, barRight - barLeft), 18);
    // The bottom band's height may have changed, so the bands are painted again.
    update();
}
