// Draws the rows of the deleted-file list: the check image of bitmap 201 in column 0, and
// every text of the row in the colour the model gives (its recovery chance), on the blue
// selection fill when the row is selected.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class FileListModel;

class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListRowDelegate(const FileListModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Cell 0 (empty box) or 1 (ticked box) of bitmap 201.
    static QPixmap RowCheckImage(bool checked);
    static QColor SelectionFill() { return QColor(49, 153, 253); }

    bool drawCheckBoxes = true;  // the check-box style of the list

private:
    const FileListModel* model_;
};
