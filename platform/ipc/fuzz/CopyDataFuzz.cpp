// WM_COPYDATA records arrive from other programs: the decoder must refuse
// any byte string it cannot read, never crash or read past the record.
#include "CopyData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray wire = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const ipc::CopyDataDecode d = ipc::DecodeCopyData(wire);
  if (d.record) {
    // A record that passed is consistent with what was received.
    if (d.record->data.size() > qsizetype(size)) __builtin_trap();
    (void)d.record->lines();
  } else if (d.error.isEmpty()) {
    __builtin_trap();
  }
  return 0;
}
