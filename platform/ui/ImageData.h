#pragma once
// Pictures stored as the bytes of a picture file (database blobs, messages).
//
// QImage::loadFromData without a format asks every image plug-in installed
// whether it can read the data before it tries Qt's own readers, so the first
// such call of a process loads all of them (a dozen libraries with theirs). The
// format is read here from the file's first bytes instead, and only its reader
// is used; data no known header announces goes to QImage's own detection.
#include <QByteArray>
#include <QImage>
#include <QPixmap>

namespace ui {

// "PNG", "BMP", "JPEG", "GIF", "ICO", "TIFF", "WEBP" from the file header;
// empty when no known header is there.
QByteArray ImageDataFormat(const QByteArray& bytes);

// The picture in bytes: read by the reader of its header's format, or by
// QImage's own detection when that fails or no header is known. False, with a
// null image, when no reader can read it (as QImage::loadFromData).
bool LoadImageData(QImage& image, const QByteArray& bytes);
bool LoadImageData(QPixmap& pixmap, const QByteArray& bytes);

}  // namespace ui
