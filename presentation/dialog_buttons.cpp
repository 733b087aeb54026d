/*
 * Builds a dialog's OK button and, when a cancel number is given, a Cancel button in one box owned
 * by the dialog. Each button is named by its control number, and the box's accepted and rejected
 * signals are routed into the dialog's accept and reject.
 */
#include "presentation/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>

QDialogButtonBox* MakeDialogButtons(QDialog* dialog, const char* okNumber, const char* cancelNumber,
                                    Qt::Orientation orientation) {
    auto* box = new QDialogButtonBox(orientation, dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QLatin1String(okNumber));
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    if (cancelNumber) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QLatin1String(cancelNumber));
        // Cancel does not become the default button when it takes focus, so Enter keeps pressing
        // OK.
        cancel->setAutoDefault(false);
        box->addButton(cancel, QDialogButtonBox::RejectRole);
    }
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}
