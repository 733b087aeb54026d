/*
 * Maps an image file name to exactly one Qt decoder and decodes the bytes with it. Anything too
 * large or undecodable is refused with a reason for the page.
 */
#include "presentation/preview_picture.h"

#include <QBuffer>
#include <QImageReader>

#include "core/preview_format.h"

QByteArray PictureFormatOf(const QString& fileName) {
    if (app::PreviewKindOf(fileName.toStdU16String()) != app::PREVIEW_IMAGE) return {};
    // lastIndexOf returns -1 when there is no dot, so the whole name is compared; for example,
    // "Photo.JPG" gives "jpeg".
    const QString ext = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    if (ext == u"png") return "png";
    if (ext == u"jpg") return "jpeg";
    if (ext == u"bmp") return "bmp";
    if (ext == u"tif") return "tiff";
    return {};
}

QImage DecodePreviewPicture(const QString& fileName, const QByteArray& bytes, QString* why) {
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return QImage();
    };
    const QByteArray format = PictureFormatOf(fileName);
    if (format.isEmpty()) return refuse(QStringLiteral("This file is not a picture the preview shows."));
    // QBuffer takes a non-const array, hence the local copy.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kPreviewPictureAllocationMB);
    // The size comes from the header before any pixels are decoded. For example, 8000 x 5000 is
    // 40,000,000 pixels, over the 33,554,432 limit, so it is refused. An unreadable size skips
    // this check, and read() then reports the error.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kPreviewPictureMaxPixels)
        return refuse(
            QStringLiteral("The picture is too large to preview (%1 x %2 pixels; at most %3 million pixels).")
                .arg(size.width())
                .arg(size.height())
                .arg(kPreviewPictureMaxPixels >> 20));
    QImage picture = reader.read();
    if (picture.isNull())
        return refuse(QStringLiteral("The picture cannot be shown: %1").arg(reader.errorString()));
    return picture;
}
