// The OK / Cancel buttons of the program's dialogs as one QDialogButtonBox: the buttons
// keep their control numbers as object names and their texts, OK is the default button,
// and the box's accepted and rejected signals close the dialog through its accept and
// reject (which the dialogs override to check and read their fields).
#pragma once

#include <QDialogButtonBox>

class QDialog;

// `cancelNumber` null: an OK button alone.
QDialogButtonBox* MakeDialogButtons(QDialog* dialog, const char* okNumber, const char* cancelNumber,
                                    Qt::Orientation orientation = Qt::Horizontal);
