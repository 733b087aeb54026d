// The program's artwork addressed by resource number, as its dialogs name it: PNG images
// ":/png/N", bitmaps ":/bitmap/N" and icons ":/icon/N" (resources/*.qrc). The pictures are
// SVG or PNG files; SVG ones are rendered at their own size, or at the size asked for.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

enum class ResourceKind { Png, Bitmap, Icon };

// ":/png/180" and so on.
QString ResourceImagePath(ResourceKind kind, int number);

// The picture, at `size` when one is given (else its own size); a null pixmap when the
// program has no such resource.
QPixmap ResourceImage(ResourceKind kind, int number, QSize size = {});

// An icon from the freedesktop theme when the desktop has it, else the program's own
// picture `fallbackNumber` (a PNG resource).
QIcon ThemeIconOr(const QString& themeName, int fallbackNumber);
