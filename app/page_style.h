// The look the main window and its pages share: the page font (Arial, 16 pixels,
// semi-bold), the colours, and the progress bar drawn in the program's blue.
#pragma once

#include <QColor>
#include <QFont>

class QProgressBar;

inline const QColor kAccentBlue{0, 159, 203};        // main window, bands, progress labels
inline const QColor kPageBackground{209, 224, 241};  // both pages

// Arial (Liberation Sans here), 16 pixels high, weight 600.
QFont PageFont();

// A flat bar in the program's blue on white, the same on every desktop style.
void StyleProgressBar(QProgressBar* bar);
