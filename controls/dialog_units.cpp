#include "controls/dialog_units.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

double FontScale(const QFont& font) {
    // The average as dialog units define it: the width of the 52 Latin letters over 52.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = QFontMetricsF(font).horizontalAdvance(letters) / 52.0;
    return std::max(1.0, average / 6.0);
}

int ScaledPixels(const QFont& font, int pixels) { return int(std::lround(pixels * FontScale(font))); }
