/*
 * Builds the font every page shares and gives a progress bar the flat blue-on-white style sheet,
 * so it looks the same under any desktop style.
 */
#include "app/page_style.h"

#include <QProgressBar>

QFont PageFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

void StyleProgressBar(QProgressBar* bar) {
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid rgb(120,160,190); border-radius: 2px; background: white; }"
        "QProgressBar::chunk { background-color: rgb(0,159,203); }"));
}
