// The original's sizes are pixels for an 8-point dialog font at 96 dpi, whose average
// character is 6 pixels wide; Windows scales a dialog with its font. Here a size scales
// with the average character width of the font actually used (the screen's scale factor
// is applied by Qt itself: these are device-independent pixels).
#pragma once

class QFont;

// The factor for `font`: its average character width over 6, never below 1.
double FontScale(const QFont& font);

// `pixels` of the original scaled for `font`, rounded.
int ScaledPixels(const QFont& font, int pixels);
