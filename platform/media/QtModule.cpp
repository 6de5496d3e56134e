/*
 * Looks up entry points by name through one static library object, built on the first call and
 * shared by later ones.
 */
#include "QtModule.h"

#include "OnDemandLibrary.h"

namespace media {

void* QtModuleEntry(const char* name, QString* why) {
  static loader::OnDemandLibrary module("liblmmedia_qt.so", loader::OnDemandLibrary::Suite);
  void* entry = module.resolve(name);
  if (!entry && why) *why = module.error();
  return entry;
}

}  // namespace media
