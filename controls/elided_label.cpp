/*
 * Draws the label normally while its text fits the contents rectangle. Otherwise it paints the
 * text cut off on the right, using the label's own alignment, palette and foreground role. SetText
 * keeps the full text as the tool tip.
 */
#include "controls/elided_label.h"

#include <QPainter>
#include <QStyle>

void ElidedLabel::SetText(const QString& text) {
    setText(text);
    setToolTip(text);
}

bool ElidedLabel::Elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!Elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
