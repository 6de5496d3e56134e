#pragma once
// Between lmimaging and its Exiv2 module (liblmimaging_exiv2.so): the entry
// the module exports, "lmImagingExifCodec", gives these two functions.
#include <optional>

#include "Exif.h"

namespace imaging::detail {

struct ExifCodec {
  QByteArray (*encodeJpeg)(const QImage&, const ExifFields&, int quality);
  std::optional<ExifFields> (*readExif)(const QByteArray& jpeg);
};

}  // namespace imaging::detail
