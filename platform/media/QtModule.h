#pragma once
// The module liblmmedia_qt.so (Qt Multimedia's sound and camera backends),
// opened by the first call that needs it.
#include <QString>

namespace media {

// The module's entry point of that name; nullptr with why set when the module
// cannot be opened or lacks it.
void* QtModuleEntry(const char* name, QString* why);

template <class T>
T* QtModuleBackend(const char* entry, QString* why) {
  using Entry = T* (*)();
  const auto f = reinterpret_cast<Entry>(QtModuleEntry(entry, why));
  return f ? f() : nullptr;
}

}  // namespace media
