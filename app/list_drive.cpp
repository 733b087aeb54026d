/*
 * The drive-selection page: a grid of volumes taken from the engine state and any images named on
 * the command line, with a bottom band that holds either the idle controls (Scan, file types, the
 * poor-chance box, the short-name code page) or the scanning controls (label, bar, percentage,
 * Pause, Cancel). ShowScanningControls switches between the two sets, and Layout places both on
 * every resize. Scan checks the selected row and then either loads a previous scan result or
 * switches to the scanning set and emits scanRequested. The page runs no scan itself: status,
 * busy, pause, cancel, code page and type choices all leave through signals. RebuildDriveList
 * restarts the engine and keeps the chosen volume when it is still listed.
 */
#include "app/list_drive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>

#include "core/scan_result_name.h"
#include "app/engine_state.h"
#include "app/page_style.h"
#include "app/scan_progress.h"
#include "app/udisks_device_access.h"
#include "controls/dialog_units.h"
#include "controls/gdip_button.h"
#include "presentation/my_super_grid.h"
#include "platform/codepage.h"
#include "presentation/scan_menu_dlg.h"

namespace {

// The file systems the engine reads, as the Type column names them.
bool IsScannableFileSystem(const QString& type) {
    // FAT is matched by prefix, so every type beginning with "FAT" passes; exFAT does not begin
    // with "FAT" and is compared whole.
    return type == QLatin1String("NTFS") || type.startsWith(QLatin1String("FAT")) ||
           type == QLatin1String("exFAT");
}

constexpr int kMargin = 10;
// Top of the grid; the heading above it is given this height less 6.
constexpr int kGridTop = 30;
// Height of the bottom band under the grid; both sets of bottom controls are centred vertically in
// it.
constexpr int kGridBottomGap = 45;
constexpr int kButtonGap = 8;
constexpr int kDetailsColumnGap = 8;  // column 3 gets the client width less the other columns and this
// Starting width of the page, equal to the main window's kMinWidth.
constexpr int kPageWidth = 828;
constexpr int kBandGap = 24;  // between the check box and the code-page choice

// The code pages offered for FAT short names: the DOS ones of the countries most volumes
// come from, and Windows-1252 for short names some tools write in the ANSI code page.
struct OfferedCodePage {
    uint32_t number;
    const char* name;
};
// Entries that platform::OemCodePageKnown rejects are left out of the choice box, so the list
// shown can be shorter than this table.
constexpr OfferedCodePage kOfferedCodePages[] = {
    {437, "DOS Latin US"}, {850, "DOS Western Europe"},       {852, "DOS Central Europe"},
    {866, "DOS Cyrillic"}, {932, "Japanese Shift JIS"},       {936, "Simplified Chinese GBK"},
    {949, "Korean"},       {950, "Traditional Chinese Big5"}, {1252, "Windows Western"}};

// With a name it gives, for example, "850 DOS Western Europe"; without one (a code page outside
// the table) it gives only the number.
QString CodePageText(uint32_t number, const char* name) {
    return name ? QStringLiteral("%1 %2").arg(number).arg(QLatin1String(name)) : QString::number(number);
}

// `number` becomes the label's object name; the WindowText colour sets the text colour, and the
// translucent background lets the page colour show through.
QLabel* MakeLabel(QWidget* parent, const char* number, const QString& text, const QColor& colour,
                  const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(number));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

CListDrive::CListDrive(EngineState& engine, const QStringList& volumes, QWidget* parent)
    : QWidget(parent), engine_(engine), pageFont_(PageFont()) {
    setObjectName(QStringLiteral("129"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kPageBackground);
    setPalette(background);

    heading_ = MakeLabel(this, "1033", QStringLiteral("Select the drive / partition you wish to scan"),
                         Qt::black, pageFont_);
    grid_ = new CMySuperGrid(this);
    grid_->setObjectName(QStringLiteral("4097"));
    grid_->setFrameShape(QFrame::NoFrame);  // no sunken client edge
    grid_->setFocusPolicy(Qt::StrongFocus);
    connect(grid_, &CMySuperGrid::statusText, this, &CListDrive::statusText);
    connect(grid_, &CMySuperGrid::loadScanResult, this, &CListDrive::LoadPreviousScan);
    // Read access to a device is asked for through UDisks, and only the ok flag of that answer
    // reaches the grid.
    grid_->SetReadAccessRequest(
        [](const QString& device) { return OpenDeviceReadOnlyThroughUDisks(device).ok; });

    scanButton_ = MakeImageButton(this, "1036", 180, QStringLiteral("scan"));
    fileTypeButton_ = MakeImageButton(this, "1045", 214, QStringLiteral("Choose file types, then scan"));
    showPoorBox_ = new QCheckBox(QStringLiteral("Show files with a poor chance"), this);
    showPoorBox_->setObjectName(QStringLiteral("showPoor"));
    showPoorBox_->setFont(pageFont_);
    connect(showPoorBox_, &QCheckBox::toggled, this, &CListDrive::allChancesChosen);
    codePageLabel_ =
        MakeLabel(this, "codePageLabel", QStringLiteral("Code page of short names:"), Qt::black, pageFont_);
    codePageBox_ = new QComboBox(this);
    codePageBox_->setObjectName(QStringLiteral("codePage"));
    QFont choiceFont = pageFont_;
    choiceFont.setWeight(QFont::Normal);
    codePageBox_->setFont(choiceFont);
    codePageBox_->setToolTip(
        QStringLiteral("How the 8.3 names of FAT volumes (files without a long name, as cameras and DOS "
                       "write them) are read; it applies to the next scan"));
    // Only code pages the platform layer knows are offered.
    for (const OfferedCodePage& page : kOfferedCodePages)
        if (platform::OemCodePageKnown(page.number))
            codePageBox_->addItem(CodePageText(page.number, page.name), page.number);
    codePageLabel_->setBuddy(codePageBox_);
    // Selects platform::OemCodePage(); if it is not among the offered entries, ShowCodePage adds
    // it.
    ShowCodePage(platform::OemCodePage());
    // Connected after the first selection, and ShowCodePage blocks signals, so code-driven
    // selections stay quiet and only the user's choice emits codePageChosen; index -1 (an emptied
    // box) emits nothing.
    connect(codePageBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) emit codePageChosen(codePageBox_->itemData(index).toUInt());
    });
    scanningLabel_ = MakeLabel(this, "1046", QStringLiteral("Scanning:"), kAccentBlue, pageFont_);
    percentLabel_ = MakeLabel(this, "1047", QStringLiteral("0%"), kAccentBlue, pageFont_);
    percentLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("1039"));
    // The bar works in per mille, the same 0–1000 range that SetProgress clamps to.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    StyleProgressBar(progressBar_);
    pauseButton_ = MakeImageButton(this, "1038", 181, QStringLiteral("pause"));
    // The alternative image is the one shown while paused (see OnPause).
    pauseButton_->LoadAltImage(193);
    cancelButton_ = MakeImageButton(this, "1040", 196, QStringLiteral("Cancel"));
    for (QWidget* hidden : std::initializer_list<QWidget*>{scanningLabel_, progressBar_, percentLabel_,
                                                           pauseButton_, cancelButton_})
        hidden->hide();

    connect(scanButton_, &QAbstractButton::clicked, this, &CListDrive::OnScan);
    connect(fileTypeButton_, &QAbstractButton::clicked, this, &CListDrive::OnFileTypes);
    connect(pauseButton_, &QAbstractButton::clicked, this, &CListDrive::OnPause);
    connect(cancelButton_, &QAbstractButton::clicked, this, &CListDrive::OnCancel);

    // Each image that cannot be added contributes its error text, or its own path when the error
    // is empty; the failures are joined with two spaces.
    QStringList failures;
    for (const QString& volume : volumes) {
        QString error;
        if (!grid_->AddDiskImage(volume, &error)) failures << (error.isEmpty() ? volume : error);
    }
    FillGrid();
    // The volume the user named is the one to scan.
    for (const QString& volume : volumes)
        if (SelectNamedVolume(volume)) break;
    // Said once the main window listens.
    if (!failures.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, failures] { emit statusText(failures.join(QStringLiteral("  "))); },
            Qt::QueuedConnection);

    // This is only a starting size: every later resize runs Layout.
    resize(kPageWidth, 560);
}

CListDrive::~CListDrive() = default;

// A first row is selected only when the grid has rows and none is selected yet, so an existing
// selection survives a refill.
void CListDrive::FillGrid() {
    grid_->RefillVolumes(engine_.Volumes());
    if (grid_->GetItemCount() > 0 && grid_->GetSelectedItem() < 0) grid_->SelectItem(0);
}

// ---- scanning arrangement ----

void CListDrive::ShowScanningControls(bool on) {
    // Bar and percentage are reset to 0 on both entering and leaving, so the next scan starts from
    // 0%.
    SetProgress(0);
    scanningLabel_->setVisible(on);
    percentLabel_->setVisible(on);
    progressBar_->setVisible(on);
    pauseButton_->setVisible(on);
    cancelButton_->setVisible(on);
    scanButton_->setVisible(!on);
    fileTypeButton_->setVisible(!on);
    showPoorBox_->setVisible(!on);
    codePageLabel_->setVisible(!on);
    codePageBox_->setVisible(!on);
    // Entering the scanning set always starts unpaused, with Cancel enabled and the normal pause
    // image; leaving it leaves paused_ as it was.
    if (on) {
        cancelButton_->setEnabled(true);
        pauseButton_->SetAltShown(false);
        paused_ = false;
    }
}

void CListDrive::ShowCodePage(uint32_t codePage) {
    // Blocks signals so that showing a code page never emits codePageChosen.
    const QSignalBlocker quiet(codePageBox_);
    int index = codePageBox_->findData(codePage);
    if (index < 0) {
        // One chosen on the command line beyond the common ones.
        codePageBox_->addItem(CodePageText(codePage, nullptr), codePage);
        index = codePageBox_->count() - 1;
    }
    codePageBox_->setCurrentIndex(index);
}

void CListDrive::SetProgress(int perMille) {
    // Out-of-range input is clamped: -5 shows as 0 and 1200 as 1000, a full bar.
    perMille = std::clamp(perMille, 0, 1000);
    progressBar_->setValue(perMille);
    percentLabel_->setText(PerMilleText(uint32_t(perMille)));
}

void CListDrive::RebuildDriveList() {
    // The selected path is read before DeleteAll and the engine restart wipe the rows, so the
    // choice can be found again afterwards.
    const int selected = grid_->GetSelectedItem();
    const QString selectedPath = selected >= 0 ? grid_->VolumePath(selected) : QString();
    grid_->DeleteAll();
    engine_.Shutdown();
    engine_.Startup();
    FillGrid();
    // Keep the user's choice when the volume is still there.
    if (!selectedPath.isEmpty()) {
        for (int row = 0; row < grid_->GetItemCount(); ++row) {
            if (grid_->VolumePath(row) == selectedPath) {
                grid_->SelectItem(row);
                break;
            }
        }
    }
}

QString CListDrive::SelectedVolumePath() const { return grid_->SelectedVolumePath(); }

// Compares each row's path with `volume` both as given and in absolute form, skipping rows without
// a path and previous-scan rows, and selects the first row that matches.
bool CListDrive::SelectNamedVolume(const QString& volume) {
    const QString wanted = QFileInfo(volume).absoluteFilePath();
    for (int row = 0; row < grid_->GetItemCount(); ++row) {
        QString path = grid_->VolumePath(row);
        if (path.isEmpty() || grid_->IsPreviousScanRow(row)) continue;
        // A volume inside a whole-disk image is "PATH@OFFSET+LENGTH".
        if (const int at = path.lastIndexOf(u'@'); at > 0 && !QFileInfo::exists(path)) path.truncate(at);
        // The suffix is cut only when the full text is not an existing file, so a file whose own
        // name holds "@" is still compared whole; "/img/disk.raw@1048576+2097152" is compared as
        // "/img/disk.raw".
        if (path == volume || QFileInfo(path).absoluteFilePath() == wanted) {
            grid_->SelectItem(row);
            return true;
        }
    }
    return false;
}

// ---- commands ----

void CListDrive::OnScan() {
    const int row = grid_->GetSelectedItem();
    // With no row selected only a message box appears and nothing is emitted.
    if (row < 0) {
        QMessageBox::information(this, QStringLiteral("No Selection"),
                                 QStringLiteral("Please select Drive to scan"));
        return;
    }
    // A previous-scan row loads its stored result instead of scanning.
    if (grid_->IsPreviousScanRow(row)) {
        LoadPreviousScan(grid_->ScanResultFileName(row));
        return;
    }
    // A file system the engine does not read is said as such before anything is opened
    // (the Type column comes from libblkid; empty when it could not tell).
    const QString type = grid_->GetItemText(row, 1);
    // An empty type passes, so a volume whose file system could not be told is still offered to
    // the scan.
    if (!type.isEmpty() && !IsScannableFileSystem(type)) {
        emit statusText(
            QStringLiteral(
                "Cannot scan %1: its file system is %2; only NTFS, FAT and exFAT volumes can be scanned.")
                .arg(grid_->GetItemText(row, 0), type));
        return;
    }
    // The page switches to its scanning set before emitting scanRequested; the scan itself is
    // started by whatever receives that signal.
    ShowScanningControls(true);
    emit scanRequested();
}

void CListDrive::OnFileTypes() {
    CScanMenuDlg dialog(this);
    // A cancelled dialog changes nothing. On accept, the types are emitted before OnScan so that a
    // receiver already holds them when scanRequested follows; they stay emitted even if OnScan
    // then refuses.
    if (dialog.exec() != QDialog::Accepted) return;
    emit typeSelectionChosen(dialog.TypeSelection());
    OnScan();
}

void CListDrive::OnPause() {
    // While paused, Cancel is disabled and the button shows its alternative image; a second click
    // undoes both.
    paused_ = !paused_;
    cancelButton_->setEnabled(!paused_);
    pauseButton_->SetAltShown(paused_);
    emit pauseToggled(paused_);
}

void CListDrive::OnCancel() {
    // Only signals are emitted here; the scanning controls stay until ShowScanningControls is
    // called.
    emit cancelRequested();
    emit statusText(QStringLiteral("Scan is cancelled"));
}

void CListDrive::LoadPreviousScan(const QString& fileName) {
    if (fileName.isEmpty()) return;
    // The bare file name is looked up in the folder app::kScanResultFolder.
    const QString path = QDir(QString::fromLatin1(app::kScanResultFolder)).filePath(fileName);
    emit busyRequested(true);
    // Without a receiver for loadScanResult nothing would end the busy state, so in that case it
    // is ended here and the failure is reported.
    if (isSignalConnected(QMetaMethod::fromSignal(&CListDrive::loadScanResult))) {
        emit loadScanResult(path);  // the loader ends the busy state
        return;
    }
    emit busyRequested(false);
    emit statusText(QStringLiteral("Cannot load %1: this program cannot read scan result files").arg(path));
}

void CListDrive::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are consumed even while scanning, so they never reach QWidget's handling;
    // all other keys pass on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The page's default command, Scan (a reminder when nothing is selected), unless a
        // scan is already under way.
        if (scanButton_->isVisible()) OnScan();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- layout ----

void CListDrive::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Both sets of bottom controls are placed every time, visible or not, so switching between them
// needs no new layout.
void CListDrive::Layout() {
    const int w = width();
    const int h = height();
    heading_->setGeometry(kMargin + 2, 4, w - 2 * kMargin, kGridTop - 6);
    // The grid fills the full width between the heading and the bottom band.
    grid_->setGeometry(0, kGridTop, w, h - kGridTop - kGridBottomGap);
    // Details takes what the other columns leave (they keep the original's widths, scaled
    // with the font); with a large font the Drive column gives way first, so Details keeps
    // room for its text.
    const QFont font = grid_->font();
    const int detailsRoom = ScaledPixels(font, 235);
    const int typeAndCapacity = grid_->columnWidth(1) + grid_->columnWidth(2);
    // Say w is 828, Type plus Capacity is 200, detailsRoom is 235 and the scaled bounds are 140
    // and 300: Drive would get 828-200-235-8 = 385, which is clamped to 300.
    grid_->setColumnWidth(0, std::clamp(w - typeAndCapacity - detailsRoom - kDetailsColumnGap,
                                        ScaledPixels(font, 140), ScaledPixels(font, 300)));
    const int others = grid_->columnWidth(0) + typeAndCapacity;
    // Continuing that example, Details gets 828-(300+200)-8 = 320; it is never narrower than 80.
    grid_->setColumnWidth(3, std::max(80, w - others - kDetailsColumnGap));

    const int bandTop = h - kGridBottomGap;
    // Centres a control of the given height in the band: with h 560 the band starts at 515, and a
    // 24-high control sits at 515+(45-24)/2 = 525.
    auto centreY = [&](int height) { return bandTop + (kGridBottomGap - height) / 2; };
    // Scan at the bottom right, the file-type button tucked against its lower right corner.
    const QSize typeSize = fileTypeButton_->sizeHint();
    const QSize scanSize = scanButton_->sizeHint();
    // Scan ends where the file-type button begins, and that button's bottom edge lines up with
    // Scan's bottom (bottom()+1 is one past Scan's last row).
    const int scanRight = w - kMargin - typeSize.width();
    scanButton_->setGeometry(scanRight - scanSize.width(), centreY(scanSize.height()), scanSize.width(),
                             scanSize.height());
    fileTypeButton_->setGeometry(scanRight, scanButton_->geometry().bottom() + 1 - typeSize.height(),
                                 typeSize.width(), typeSize.height());

    const QSize boxSize = showPoorBox_->sizeHint();
    showPoorBox_->setGeometry(kMargin + 2, centreY(boxSize.height()), boxSize.width(), boxSize.height());
    // The code-page choice after it, as long as it leaves Scan its room.
    const QSize labelSize = codePageLabel_->sizeHint();
    const QSize choiceSize = codePageBox_->sizeHint();
    const int labelLeft = showPoorBox_->geometry().right() + 1 + kBandGap;
    codePageLabel_->setGeometry(labelLeft, centreY(labelSize.height()), labelSize.width(),
                                labelSize.height());
    const int choiceLeft = labelLeft + labelSize.width() + kButtonGap;
    // The choice is narrowed to leave kBandGap before Scan; when no room is left, its width
    // becomes 0 rather than negative.
    const int choiceWidth =
        std::min(choiceSize.width(), scanButton_->geometry().left() - kBandGap - choiceLeft);
    codePageBox_->setGeometry(choiceLeft, centreY(choiceSize.height()), std::max(0, choiceWidth),
                              choiceSize.height());

    // Scanning: Cancel at the right, Pause before it, the percentage, the bar stretching.
    int right = w - kMargin;
    // Cancel is placed at the right edge and Pause to its left; `right` then ends kButtonGap to
    // the left of Pause.
    for (CGdipButton* button : {cancelButton_, pauseButton_}) {
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), centreY(size.height()), size.width(), size.height());
        right -= size.width() + kButtonGap;
    }
    const int percentWidth = 60;
    percentLabel_->setGeometry(right - percentWidth, centreY(24), percentWidth, 24);
    const int labelWidth = 100;
    scanningLabel_->setGeometry(kMargin + 2, centreY(24), labelWidth, 24);
    const int barLeft = kMargin + 2 + labelWidth;
    // The bar runs from the end of the Scanning label up to kButtonGap before the percentage, and
    // is kept at least 40 pixels wide.
    progressBar_->setGeometry(barLeft, centreY(18), std::max(40, right - percentWidth - kButtonGap - barLeft),
                              18);
    update();
}
