#pragma once
// Between lmimaging and its Exiv2 module (liblmimaging_exiv2.so): the entry
// the module exports, "lmImagingExifCodec", gives these two functions. The
// module uses nothing of lmimaging: the date-time comes to it as its text
// (FormatExifDateTime), so it also opens from a library loaded locally.
#include <optional>

#include "Exif.h"

namespace imaging::detail {

struct ExifCodec {
  QByteArray (*encodeJpeg)(const QImage&, const ExifFields&, const QString& dateTimeText, int quality);
  std::optional<ExifFields> (*readExif)(const QByteArray& jpeg);
  ExifTags (*readTags)(const QByteArray& jpeg);
};

}  // namespace imaging::detail
