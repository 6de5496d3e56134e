/*
 * Names a picture's format from its leading bytes, then hands the bytes to the one Qt reader for
 * that format, with QImage's own detection as the fallback. The pixmap overload decodes through
 * the image overload and converts the result.
 */
#include "ImageData.h"

#include <QBuffer>
#include <QImageReader>

namespace ui {

QByteArray ImageDataFormat(const QByteArray& b) {
  auto starts = [&](const char* magic, int size, int at = 0) {
    // The length is checked first, so short or empty data simply fails to match; the explicit size
    // lets a magic contain zero bytes.
    return b.size() >= at + size && b.mid(at, size) == QByteArray::fromRawData(magic, size);
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (starts("\xff\xd8\xff", 3)) return "JPEG";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
  if (starts("BM", 2) && b.size() >= 26) return "BMP";
  if (starts("\0\0\1\0", 4)) return "ICO";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
  // Bytes 4 to 7 hold the RIFF size and are skipped.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WEBP";
  return {};
}

bool LoadImageData(QImage& image, const QByteArray& bytes) {
  const QByteArray format = ImageDataFormat(bytes);
  if (!format.isEmpty()) {
    QByteArray data = bytes;  // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // With detection on, a reader given a format still asks every plug-in first.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    image = reader.read();
    if (!image.isNull()) return true;
  }
  return image.loadFromData(bytes);
}

bool LoadImageData(QPixmap& pixmap, const QByteArray& bytes) {
  QImage image;
  const bool read = LoadImageData(image, bytes);
  pixmap = read ? QPixmap::fromImage(std::move(image)) : QPixmap();
  return read;
}

}  // namespace ui
