// The image archive reads EXIF blocks from files that anyone may have made:
// the reader must refuse what it cannot read, never crash or read past it.
#include "Exif.h"

#include <QtEndian>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)imaging::ReadExif(raw);
  // The same bytes as the TIFF structure of an APP1 segment, so that most
  // inputs reach the IFD reader rather than stopping at the segment walk.
  if (size <= 65527) {
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    QByteArray len(2, '\0');
    qToBigEndian(quint16(size + 8), len.data());
    jpeg += len + QByteArray("Exif\0\0", 6) + raw + QByteArray("\xFF\xD9", 2);
    const auto f = imaging::ReadExif(jpeg);
    if (f && (!f->thumbnail.isNull() && (f->thumbnail.width() > 2048 || f->thumbnail.height() > 2048)))
      __builtin_trap();
  }
  return 0;
}
