#include "presentation/hex_header_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include "core/preview_format.h"

namespace {

// A dump line with 16 bytes, as HexDumpLines writes them: its prefixes give each column's
// position in any font.
QString SampleLine() {
    QString line = QStringLiteral("00000000      ");
    for (int i = 0; i < 16; ++i) line += QStringLiteral("00  ");
    return line;
}

}  // namespace

void HexHeaderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text != QLatin1String(app::kHexDumpHeader)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);  // background, selection, focus

    const QRectF area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The margin the style leaves before an item's text.
    const qreal margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QFontMetricsF metrics(item.font);
    const QString sample = SampleLine();
    // Centres `label` over the characters [first, first + count) of a dump line.
    auto draw = [&](const QString& label, int first, int count) {
        const qreal left = metrics.horizontalAdvance(sample.left(first));
        const qreal width = metrics.horizontalAdvance(sample.mid(first, count));
        const qreal x = area.left() + margin + left + (width - metrics.horizontalAdvance(label)) / 2;
        painter->drawText(QPointF(x, area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent()),
                          label);
    };
    painter->save();
    painter->setFont(item.font);
    painter->setPen(
        item.palette.color(item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QStringList labels = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);  // "offset", "0" .. "F"
    if (!labels.isEmpty()) draw(labels.front(), 0, 8);
    for (int column = 0; column + 1 < labels.size() && column < 16; ++column)
        draw(labels.at(column + 1), 14 + 4 * column, 2);
    painter->restore();
}
