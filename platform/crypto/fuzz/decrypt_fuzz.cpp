// Deciphering reads files from disk that anyone may have damaged.
#include "Encryption.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TEncryption cipher("k2m9wopa", 262144);
  QByteArray plain;
  cipher.Decrypt(QByteArray(reinterpret_cast<const char*>(data), int(size)), plain);
  return 0;
}
