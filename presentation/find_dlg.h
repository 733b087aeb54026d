// CFindDlg (dialog 211): asks for a text to find in the file names, with "Match Case" and
// "Match Word"; the scan page keeps the rows whose names match.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFindDlg(QWidget* parent = nullptr);

    // Read from the controls when the dialog is accepted.
    QString findText;
    bool matchCase = false;
    bool matchWord = false;

    void accept() override;

private:
    QLineEdit* text_;
    QCheckBox* matchCase_;
    QCheckBox* matchWord_;
};
