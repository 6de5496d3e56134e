// The header readers see files anyone may have made: they must stay within the
// data, never crash, and leave a resolution written where a reader finds it.
#include "PictureFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
  int w = 0, h = 0, bits = 0, x = 0, y = 0;
  (void)imaging::ReadJpegDimensions(raw, w, h, bits);
  (void)imaging::GetJpegFileDpi(raw, x, y);
  (void)imaging::BmpGraphicDpi(raw);
  QByteArray copy = raw;
  if (imaging::SetJpegStreamDpi(copy, 123, 45)) {
    x = y = 0;
    if (imaging::GetJpegFileDpi(copy, x, y) != 123 || y != 45) __builtin_trap();
  }
  return 0;
}
