// Draws the hex dump's header line over the columns of the lines below it. The header's
// text is kept as it is (what the list holds and sorts), but its labels are spaced for
// another font than the dump's fixed-width one; drawn as text they drift away from the
// bytes they name. Each label is drawn centred over its column instead; every other line
// is drawn as usual.
#pragma once

#include <QStyledItemDelegate>

class HexHeaderDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
