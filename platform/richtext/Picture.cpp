/*
 * Turns the raw bytes of RTF pictures into QImage, and images into PNG bytes. Encoded formats go
 * through loadImage, which compares the claimed size with the limit before decoding. A DIB first
 * gets a file header so that it can take the same path, while decodeDdb copies the rows of a
 * device-dependent bitmap itself. A failed decode comes back as a null image.
 */
#include "Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace richtext::detail {

namespace {

// Does not check bounds: the caller must know that four bytes exist at this offset.
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// A DIB is a BMP file without its 14-byte file header; the header needs the
// offset of the pixel bits, which follow the info header, the colour masks and
// the colour table.
QImage decodeDib(const QByteArray& dib, qint64 maxPixels) {
  if (dib.size() < 12) return {};
  const quint32 headerSize = le32(dib, 0);
  if (headerSize < 12 || headerSize > quint32(dib.size())) return {};
  qint64 bitsOffset = 0;
  if (headerSize == 12) {
    const int bitCount = le16(dib, 10);
    // Palette entries take 3 bytes here: 8 bits a pixel give 256 of them, so the pixels start at
    // 12 + 768 = 780.
    const qint64 colours = bitCount <= 8 ? (qint64(1) << bitCount) : 0;
    bitsOffset = 12 + 3 * colours;
  } else {
    if (headerSize < 40) return {};
    const int bitCount = le16(dib, 14);
    const quint32 compression = le32(dib, 16);
    const quint32 used = le32(dib, 32);
    if (used > 65536) return {};
    // A count of zero means the full palette of the depth: 4 bits a pixel give 16 entries of 4
    // bytes, so after a 40-byte header without masks the pixels start at 40 + 64 = 104.
    const qint64 colours = used ? used : (bitCount <= 8 ? (qint64(1) << bitCount) : 0);
    // BI_BITFIELDS and BI_ALPHABITFIELDS put their masks after a 40-byte header.
    const qint64 masks = headerSize != 40 ? 0 : compression == 3 ? 12 : compression == 6 ? 16 : 0;
    bitsOffset = headerSize + masks + 4 * colours;
  }
  if (bitsOffset > dib.size()) return {};
  QByteArray bmp(14, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Both fields count from the start of the file, hence the added 14.
  qToLittleEndian<quint32>(quint32(14 + dib.size()), bmp.data() + 2);
  qToLittleEndian<quint32>(quint32(14 + bitsOffset), bmp.data() + 10);
  bmp += dib;
  return loadImage(bmp, "BMP", maxPixels);
}

}  // namespace

QImage loadImage(const QByteArray& bytes, const char* format, qint64 maxPixels) {
  QByteArray data = bytes;
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, format);
  const QSize size = reader.size();
  // The product is taken in 64 bits, so that large claimed sides cannot overflow and slip under
  // the limit.
  if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) return {};
  return reader.read();
}

QImage decodePicture(PictureKind kind, const QByteArray& bytes, qint64 maxPixels) {
  switch (kind) {
    case PictureKind::Png: return loadImage(bytes, "PNG", maxPixels);
    case PictureKind::Jpeg: return loadImage(bytes, "JPEG", maxPixels);
    case PictureKind::Dib: return decodeDib(bytes, maxPixels);
    case PictureKind::None: break;
  }
  return {};
}

QImage decodeDdb(const QByteArray& bits, int width, int height, int bitsPixel, int widthBytes, qint64 maxPixels) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return {};
  if (qint64(width) * height > maxPixels) return {};
  // minRow is what the pixels fill, widthBytes the stored stride. When none is given, rows are
  // padded to 16 bits: 17 one-bit pixels fill 3 bytes but take 4.
  const qint64 minRow = (qint64(width) * bitsPixel + 7) / 8;
  if (widthBytes <= 0) widthBytes = int(((qint64(width) * bitsPixel + 15) / 16) * 2);
  // Keeps the row copies below inside bits.
  if (widthBytes < minRow || qint64(widthBytes) * height > bits.size()) return {};
  QImage::Format f;
  switch (bitsPixel) {
    case 1: f = QImage::Format_Mono; break;
    case 8: f = QImage::Format_Grayscale8; break;
    case 24: f = QImage::Format_BGR888; break;
    case 32: f = QImage::Format_RGB32; break;
    default: return {};
  }
  QImage img(width, height, f);
  if (img.isNull()) return {};
  if (bitsPixel == 1) img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // Copied row by row because QImage aligns its lines to 4 bytes, which the source stride need not
  // match.
  for (int y = 0; y < height; ++y)
    memcpy(img.scanLine(y), bits.constData() + qint64(y) * widthBytes, size_t(minRow));
  return img;
}

QByteArray encodePng(const QImage& image) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  image.save(&buf, "PNG");
  return out;
}

}  // namespace richtext::detail
