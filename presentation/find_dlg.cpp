/*
 * Builds the find dialog with a name field, two match options and a vertical OK/Cancel box. It
 * copies the field and the options into findText, matchCase and matchWord only when the dialog is
 * accepted, so a cancelled dialog leaves them as they were.
 */
#include "presentation/find_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "presentation/dialog_buttons.h"

CFindDlg::CFindDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("211"));
    setWindowTitle(QStringLiteral("Find Dialog"));
    setModal(true);
    // The label ends in a full-width colon.
    auto* label = new QLabel(QStringLiteral("File Name\uFF1A"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("1023"));
    matchCase_ = new QCheckBox(QStringLiteral("Match Case"), this);
    matchCase_->setObjectName(QStringLiteral("1068"));
    matchWord_ = new QCheckBox(QStringLiteral("Match Word"), this);
    matchWord_->setObjectName(QStringLiteral("1067"));
    // OK beside the text, Cancel below it.
    QDialogButtonBox* buttons = MakeDialogButtons(this, "1", "2", Qt::Vertical);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(text_, 0, 1, 1, 2);
    grid->addWidget(buttons, 0, 3, 2, 1);
    grid->addWidget(matchCase_, 1, 1);
    grid->addWidget(matchWord_, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    text_->setMinimumWidth(180);
    // Focus starts in the text field so the name can be typed at once.
    text_->setFocus();
}

void CFindDlg::accept() {
    // The text is stored exactly as typed, with no trimming.
    findText = text_->text();
    matchCase = matchCase_->isChecked();
    matchWord = matchWord_->isChecked();
    QDialog::accept();
}
