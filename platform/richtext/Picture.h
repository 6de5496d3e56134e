#pragma once
// Pictures of RTF: the bitmap forms (\dibitmap, \wbitmap) and the blips
// (\pngblip, \jpegblip) read into QImage; pictures written as PNG or JPEG.
#include <QByteArray>
#include <QImage>

#include "RichText.h"

namespace richtext::detail {

// Pictures larger than this are not decoded: a few bytes of PNG can claim
// gigabytes of pixels. A scanned A4 page at 600 dpi has 35 million.
constexpr qint64 kMaxPicturePixels = 50'000'000;

// A null image when the bytes do not decode (format null: any format Qt
// reads) or the picture has more than maxPixels pixels.
QImage loadImage(const QByteArray& bytes, const char* format, qint64 maxPixels = kMaxPicturePixels);
QImage decodePicture(PictureKind kind, const QByteArray& bytes, qint64 maxPixels = kMaxPicturePixels);

// A device-dependent bitmap (\wbitmap): rows top-down, each widthBytes long.
// 1, 8 (grey), 24 and 32 bits a pixel; a null image otherwise.
QImage decodeDdb(const QByteArray& bits, int width, int height, int bitsPixel, int widthBytes,
                 qint64 maxPixels = kMaxPicturePixels);

QByteArray encodePng(const QImage& image);

}  // namespace richtext::detail
