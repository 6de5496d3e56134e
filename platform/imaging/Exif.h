// EXIF blocks of the JPEG files the suite stores: the acquisition and paste
// paths write date-time, software, description, resolution and a thumbnail;
// the image archive reads them back from files that anyone may have touched.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <optional>

namespace imaging {

struct ExifFields {
  QDateTime dateTime;   // local time; invalid = left out
  QString software;     // empty = left out
  QString description;  // empty = left out
  double dpi = 0;       // dots per inch on both axes; 0 (or not a positive number) = left out
  // Filled by ReadExif when the block carries a readable thumbnail; EncodeJpeg
  // ignores it and always makes a fresh one from the picture it encodes.
  QImage thumbnail;
};

// "%d:%d:%d %d:%d:%d" (year, month, day, hour, minute, second), no leading zeros.
QString FormatExifDateTime(const QDateTime&);

// The picture as JPEG at `quality` (0-100, -1 = Qt's default) with an EXIF block
// written by Exiv2 (APP1, little-endian TIFF) right after the JFIF header: IFD0 with the fields
// that are set, IFD1 with a JPEG thumbnail (longest side 160) when the block
// stays within one segment. The JFIF density is set from `fields.dpi` too.
// Empty on a null picture or an encoder failure.
QByteArray EncodeJpeg(const QImage&, const ExifFields&, int quality);

// The EXIF fields of a JPEG file (either byte order), read with Exiv2. nullopt
// when the data is no JPEG, has no EXIF block or the block cannot be read at
// all; inside a readable block a damaged entry (value, thumbnail or IFD1
// outside the block) leaves its field empty. Tags this program does not write
// are skipped.
std::optional<ExifFields> ReadExif(const QByteArray& jpeg);

// Every EXIF entry of a JPEG by its Exiv2 key ("Exif.Image.Make", "Exif.Photo.Flash" ...):
// numbers in their plain text form (rationals as decimal numbers), texts up to
// their first NUL, the Windows "XP" texts decoded from UTF-16. Empty when the
// data is no JPEG or has no readable block.
using ExifTags = QMap<QString, QString>;
ExifTags ReadExifTags(const QByteArray& jpeg);

}  // namespace imaging
