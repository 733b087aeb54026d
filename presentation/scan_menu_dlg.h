// CScanMenuDlg (dialog 215): the file-type choice made before a scan. Five check boxes,
// "All files(*.*)" (1069) and the categories Images, Video, Audio and Document (1075 to
// 1078), all ticked on opening; "OK" (1046) closes with the choice as typeSelection digits
// (units all files, tens images, hundreds video, thousands audio, ten-thousands documents;
// 1 = chosen). Escape cancels. Ticking "All files" ticks every category; a category click
// ticks "All files" exactly when all four categories are ticked. Below the categories, a
// box (object name "recycled", unticked on opening) adds TYPE_RECYCLED: the files still in a
// Windows Recycle Bin that was not emptied are offered too.
#pragma once

#include <QDialog>

class QCheckBox;

class CScanMenuDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanMenuDlg(QWidget* parent = nullptr);

    // The typeSelection digits of the boxes as they stand; after OK, the dialog's result.
    int TypeSelection() const;
    // The digits of five choices.
    static int TypeSelectionOf(bool all, bool images, bool video, bool audio, bool document);

private:
    void OnAllClicked();
    void OnCategoryClicked();

    QCheckBox* all_;
    QCheckBox* categories_[4];
    QCheckBox* recycled_;
};
