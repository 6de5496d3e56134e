#include "modules/ModuleHost.h"

#include <QAction>

#include "DMShared.h"

namespace modulehost {

TDMClt* FindDataModule(const QString& name) {
  // The program has one data module of this kind; others (the appointment book's) are no TDMClt.
  if (DMClt && dmshared::Object(*DMClt).objectName() == name) return DMClt;
  return nullptr;
}

QObject* Component(TDMClt& dm, const QString& name) { return dmshared::FindComponent(dm, name); }

QAction* Command(TDMClt& dm, const QString& name) {
  try {
    return dmshared::Command(dm, name);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace modulehost
