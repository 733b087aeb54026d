/*
 * Loads numbered artwork from the Qt resource system. A kind and number become a path, and the
 * file's bytes are decoded as PNG when they start with the PNG signature, otherwise rendered as
 * SVG. Theme icons fall back to a 32 by 32 PNG resource.
 */
#include "controls/resource_image.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QString ResourceImagePath(ResourceKind kind, int number) {
    const char* prefix = kind == ResourceKind::Png      ? ":/png/"
                         : kind == ResourceKind::Bitmap ? ":/bitmap/"
                                                        : ":/icon/";
    return QString::fromLatin1(prefix) + QString::number(number);
}

QPixmap ResourceImage(ResourceKind kind, int number, QSize size) {
    const QString path = ResourceImagePath(kind, number);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Only these four signature bytes decide; anything else goes to the SVG renderer, and
    // unparsable data gives a null pixmap.
    if (bytes.startsWith("\x89PNG")) {
        QPixmap image;
        image.loadFromData(bytes, "PNG");
        if (!image.isNull() && size.isValid() && image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    // An invalid, default-constructed size means the drawing's own default size.
    const QSize target = size.isValid() ? size : renderer.defaultSize();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon ThemeIconOr(const QString& themeName, int fallbackNumber) {
    QIcon own(ResourceImage(ResourceKind::Png, fallbackNumber, QSize(32, 32)));
    return QIcon::fromTheme(themeName, own);
}
