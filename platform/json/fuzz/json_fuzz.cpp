// Replies of the cloud and of the health-expense relay come from the network.
// What the parser takes, the writer writes and the parser reads back the same.
#include "Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  QString error;
  const json::Value v = json::parse(text, &error);
  json::parseObject(text);
  if (error.isEmpty()) {
    const QString once = json::write(v);
    QString again;
    if (json::write(json::parse(once, &again)) != once || !again.isEmpty()) std::abort();
  }
  return 0;
}
