// CFilterDlg (dialog 212): keeps the rows of one file-type category ("By Filename:") or the
// rows whose creation or last-write time lies between two dates ("By Date:"). The date
// pickers start at the moment the dialog opens and carry that time of day.
#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QDateTimeEdit;
class QRadioButton;

class CFilterDlg : public QDialog {
    Q_OBJECT
public:
    struct Params {
        int mode = 0;      // 0 by category, 1 by date, -1 none
        int category = 0;  // 0..4, -1 when the box holds no selection
        int dateKind = 0;  // 0 created, 1 modified, -1 when the box holds no selection
        int64_t from = 0;  // seconds since 1970 UTC
        int64_t to = 0;
    };

    // `initial` gives the mode and the two box selections to start with (the scan page's
    // remembered state); without it "By Filename:" and the first entries are selected.
    explicit CFilterDlg(QWidget* parent = nullptr, const Params* initial = nullptr);

    Params params;  // read from the controls when the dialog is accepted
    void accept() override;

    // The pickers' range: the dates that have a point in time.
    static QDateTime EarliestDate();
    static QDateTime LatestDate();

private:
    QRadioButton* byName_;
    QRadioButton* byDate_;
    QComboBox* category_;
    QComboBox* dateKind_;
    QDateTimeEdit* from_;
    QDateTimeEdit* to_;
};
