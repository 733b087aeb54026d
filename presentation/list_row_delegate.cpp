/*
 * Paints each list cell from the model's row array: the check column shows one of two cached image
 * cells picked by the row's checked flag, and every other column draws the model's cell text in
 * the row's foreground colour, indented 5 pixels and clipped to the cell. A selected row gets the
 * flat fill first, in place of the style's own selection drawing.
 */
#include "presentation/list_row_delegate.h"

#include <QPainter>
#include <array>

#include "presentation/file_list_model.h"

namespace {
constexpr int kCheckCell = 15;
constexpr int kCheckLeft = 6;
constexpr int kTextIndent = 5;
}  // namespace

ListRowDelegate::ListRowDelegate(const FileListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QPixmap ListRowDelegate::RowCheckImage(bool checked) {
    // Cut once, on the first call, from a strip holding two 15-pixel cells side by side: cell 0 at
    // x 0 and cell 1 at x 15.
    static const std::array<QPixmap, 2> cells = [] {
        const QPixmap strip(QStringLiteral(":/bitmap/201"));
        return std::array<QPixmap, 2>{strip.copy(0, 0, kCheckCell, kCheckCell),
                                      strip.copy(kCheckCell, 0, kCheckCell, kCheckCell)};
    }();
    return cells[checked ? 1 : 0];
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const FileListItem* row = model_->Row(index.row());
    if (!row) return;
    painter->save();
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, SelectionFill());
    if (index.column() == FileListModel::kCheck) {
        if (drawCheckBoxes)
            painter->drawPixmap(option.rect.left() + kCheckLeft, option.rect.top() + 1,
                                RowCheckImage(row->checked != 0));
    } else {
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        painter->setFont(option.font);
        const QRect textRect = option.rect.adjusted(kTextIndent, 0, 0, 0);
        painter->setClipRect(option.rect);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          model_->CellText(index.row(), index.column()));
    }
    painter->restore();
}
