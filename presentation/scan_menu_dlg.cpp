/*
 * Builds the pre-scan file-type dialog and turns its boxes into one typeSelection number. The
 * constructor makes every box through Box, which ticks it and names it by its dialog number. It
 * then unticks only the recycled box. The four category boxes sit in a fixed array, so
 * TypeSelection and both click handlers read them in the order images, video, audio, document.
 * Only user clicks reach OnAllClicked and OnCategoryClicked, which keep "All files" and the
 * categories in step; TypeSelection reads the boxes as they stand whenever it is called.
 */
#include "presentation/scan_menu_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/file_types.h"
#include "presentation/dialog_buttons.h"

namespace {

// Passes the length explicitly, so the caption view does not have to be null-terminated.
QString FromView(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Every box starts ticked, and its object name carries the dialog's control number so the box can
// be found by that number.
QCheckBox* Box(const QString& number, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(number);
    box->setChecked(true);
    return box;
}

}  // namespace

CScanMenuDlg::CScanMenuDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("215"));
    // The dialog has no caption: a frame without a title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Scan the following type of files:"), this);
    all_ = Box(QStringLiteral("1069"), FromView(app::kCaptionAllFilesSelection), group);
    categories_[0] = Box(QStringLiteral("1075"), FromView(app::kCaptionImages), group);
    categories_[1] = Box(QStringLiteral("1076"), FromView(app::kCaptionVideo), group);
    categories_[2] = Box(QStringLiteral("1077"), FromView(app::kCaptionAudio), group);
    categories_[3] = Box(QStringLiteral("1078"), FromView(app::kCaptionDocument), group);

    auto* boxes = new QVBoxLayout(group);
    boxes->addWidget(all_);
    for (QCheckBox* box : categories_) boxes->addWidget(box);

    recycled_ = Box(QStringLiteral("recycled"), QStringLiteral("Also files still in the Recycle Bin"), this);
    // Box ticks every box it makes, so the recycled box, which opens unticked, is unticked here
    // after it is created.
    recycled_->setChecked(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(recycled_);
    layout->addWidget(MakeDialogButtons(this, "1046", nullptr));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // `clicked` comes from the user only, never from setChecked, so the rules below run for
    // the user's clicks alone.
    connect(all_, &QCheckBox::clicked, this, &CScanMenuDlg::OnAllClicked);
    for (QCheckBox* box : categories_)
        connect(box, &QCheckBox::clicked, this, &CScanMenuDlg::OnCategoryClicked);
}

// Adds the flag of each choice that is true and nothing for the others; five false choices give 0.
int CScanMenuDlg::TypeSelectionOf(bool all, bool images, bool video, bool audio, bool document) {
    return (all ? app::TYPE_ALL : 0) + (images ? app::TYPE_IMAGES : 0) + (video ? app::TYPE_VIDEO : 0) +
           (audio ? app::TYPE_AUDIO : 0) + (document ? app::TYPE_DOCUMENTS : 0);
}

int CScanMenuDlg::TypeSelection() const {
    return TypeSelectionOf(all_->isChecked(), categories_[0]->isChecked(), categories_[1]->isChecked(),
                           categories_[2]->isChecked(), categories_[3]->isChecked()) +
           (recycled_->isChecked() ? app::TYPE_RECYCLED : 0);
}

// Unticking "All files" leaves the categories as they are; only ticking it changes them, and then
// it ticks all four.
void CScanMenuDlg::OnAllClicked() {
    if (!all_->isChecked()) return;
    for (QCheckBox* box : categories_) box->setChecked(true);
}

// Unticking any category unticks "All files", and ticking the last unticked one ticks it again.
// setChecked emits no clicked, so OnAllClicked does not run in turn.
void CScanMenuDlg::OnCategoryClicked() {
    bool every = true;
    for (QCheckBox* box : categories_) every = every && box->isChecked();
    all_->setChecked(every);
}
