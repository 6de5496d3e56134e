#pragma once
// Pictures of RTF: the bitmap forms (\dibitmap, \wbitmap) and the blips
// (\pngblip, \jpegblip) read into QImage; pictures written as PNG or JPEG.
#include <QByteArray>
#include <QImage>

#include "RichText.h"

namespace richtext::detail {

// A null image when the bytes do not decode as the kind says.
QImage decodePicture(PictureKind kind, const QByteArray& bytes);

// A device-dependent bitmap (\wbitmap): rows top-down, each widthBytes long.
// 1, 8 (grey), 24 and 32 bits a pixel; a null image otherwise.
QImage decodeDdb(const QByteArray& bits, int width, int height, int bitsPixel, int widthBytes);

QByteArray encodePng(const QImage& image);

}  // namespace richtext::detail
