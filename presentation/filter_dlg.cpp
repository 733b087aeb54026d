/*
 * Builds the filter dialog's two radio options, the category and date-kind boxes and the two date
 * pickers, and presets them from the Params given to the constructor. On accept it copies the
 * controls back into params before closing. The pickers' range of 1970..3000 matches the years
 * TimeKey gives a point in time. from and to leave the dialog as seconds since 1970, taken from
 * the pickers' local date and time.
 */
#include "presentation/filter_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/file_types.h"
#include "presentation/dialog_buttons.h"

namespace {

// The view's length is passed, so the caption constants need no terminator.
QString FromView(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// The selection of an editable box: a typed text that is not the selected entry is none.
int Selection(const QComboBox* box) {
    const int index = box->currentIndex();
    // Example: if the user types "Im" into the category box, currentText no longer equals the
    // selected entry's text, so the result is -1 rather than the old index.
    return index >= 0 && box->currentText() == box->itemText(index) ? index : -1;
}

QDateTimeEdit* DatePicker(const QString& name, QWidget* parent) {
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    // The display format shows only the date, but the value still keeps the time of day.
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    picker->setDateTimeRange(CFilterDlg::EarliestDate(), CFilterDlg::LatestDate());
    QDateTime now = QDateTime::currentDateTime();
    // Rebuilding the time drops the milliseconds, so from and to are whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    picker->setDateTime(now);
    return picker;
}

}  // namespace

QDateTime CFilterDlg::EarliestDate() { return QDateTime(QDate(1970, 1, 1), QTime(0, 0)); }
QDateTime CFilterDlg::LatestDate() { return QDateTime(QDate(3000, 12, 31), QTime(23, 59, 59)); }

CFilterDlg::CFilterDlg(QWidget* parent, const Params* initial) : QDialog(parent) {
    setObjectName(QStringLiteral("212"));
    setWindowTitle(QStringLiteral("Filter Dialog"));
    setModal(true);
    auto* group = new QGroupBox(this);
    byName_ = new QRadioButton(QStringLiteral("By Filename:"), group);
    byName_->setObjectName(QStringLiteral("1070"));
    byDate_ = new QRadioButton(QStringLiteral("By Date:"), group);
    byDate_->setObjectName(QStringLiteral("1071"));
    auto* radios = new QButtonGroup(this);
    // The group makes the two radios exclusive, and the ids 0 and 1 are the values of Params.mode.
    radios->addButton(byName_, 0);
    radios->addButton(byDate_, 1);

    category_ = new QComboBox(group);
    category_->setObjectName(QStringLiteral("1073"));
    category_->setEditable(true);
    // NoInsert keeps typed text out of the lists, so the boxes always hold their five and two
    // entries.
    category_->setInsertPolicy(QComboBox::NoInsert);
    category_->addItems({FromView(app::kCaptionAllFilesFilter), FromView(app::kCaptionImages),
                         FromView(app::kCaptionVideo), FromView(app::kCaptionAudio),
                         FromView(app::kCaptionDocument)});
    dateKind_ = new QComboBox(group);
    dateKind_->setObjectName(QStringLiteral("1074"));
    dateKind_->setEditable(true);
    dateKind_->setInsertPolicy(QComboBox::NoInsert);
    dateKind_->addItems({QStringLiteral("Date Created"), QStringLiteral("Date Modified")});
    from_ = DatePicker(QStringLiteral("1076"), group);
    to_ = DatePicker(QStringLiteral("1077"), group);

    // The from and to fields of Params are not used for presets; both pickers always start at the
    // current time.
    const Params start = initial ? *initial : Params{};
    byName_->setChecked(start.mode == 0);
    byDate_->setChecked(start.mode == 1);
    // An out-of-range category such as -1 falls back to entry 0, and any dateKind other than 1
    // selects the created date.
    category_->setCurrentIndex(start.category >= 0 && start.category < 5 ? start.category : 0);
    dateKind_->setCurrentIndex(start.dateKind == 1 ? 1 : 0);

    auto* grid = new QGridLayout(group);
    grid->addWidget(byName_, 0, 0);
    grid->addWidget(category_, 0, 1, 1, 3);
    grid->addWidget(byDate_, 1, 0);
    grid->addWidget(dateKind_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("From:"), group), 2, 0, Qt::AlignRight);
    grid->addWidget(from_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("To:"), group), 2, 2, Qt::AlignRight);
    grid->addWidget(to_, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(MakeDialogButtons(this, "1", "2"));
    category_->setMinimumWidth(360);
}

void CFilterDlg::accept() {
    // Selections are read as they stand, so -1 reaches params when the typed text matches no
    // entry.
    params.category = Selection(category_);
    params.from = from_->dateTime().toSecsSinceEpoch();
    params.to = to_->dateTime().toSecsSinceEpoch();
    params.dateKind = Selection(dateKind_);
    // -1 results only when neither radio is checked, for example when the initial mode was neither
    // 0 nor 1 and the user clicked neither option.
    params.mode = byName_->isChecked() ? 0 : byDate_->isChecked() ? 1 : -1;
    QDialog::accept();
}
