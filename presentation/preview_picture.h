// Decodes the picture of an image file for the preview: only the decoder its extension
// names (png, jpg as jpeg, bmp, tif as tiff) may read the bytes, never one chosen from their
// contents, so an SVG or MNG named .png goes nowhere but the PNG decoder. Qt's allocation
// limit is set explicitly and pictures larger than the preview shows are refused before
// they are decoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The most pixels decoded (about 128 MB as 32-bit pixels), and Qt's allocation limit in MB.
inline constexpr qint64 kPreviewPictureMaxPixels = qint64(32) << 20;
inline constexpr int kPreviewPictureAllocationMB = 160;

// The Qt image format that decodes files named `fileName` ("" when none may).
QByteArray PictureFormatOf(const QString& fileName);

// The picture, or a null image with the reason in `why`.
QImage DecodePreviewPicture(const QString& fileName, const QByteArray& bytes, QString* why);
