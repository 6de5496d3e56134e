// The layout and template-list readers on arbitrary bytes: never a crash, never
// a read past the end, never an unbounded allocation.
#include <cstddef>
#include <cstdint>

#include "StatusItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto a = LoadStatusArrayFromStream(&bytes);
  bool ok = false;
  auto l = ReadStatusList(bytes, &ok);
  if (ok && l->Count() > 0) (void)l->Stream();
  return a->Count() >= 0 ? 0 : 1;
}
