#include "ModuleHost.h"

#include <QAction>

#include "DMClt.h"

namespace modulehost {

TDMClt* FindDataModule(const QString& name) {
  // The program has one data module of this kind; others (the appointment book's) are no TDMClt.
  if (DMClt && DMClt->objectName() == name) return DMClt;
  return nullptr;
}

QObject* Component(TDMClt& dm, const QString& name) { return dm.FindComponent(name); }

QAction* Command(TDMClt& dm, const QString& name) {
  try {
    return dm.Action(name);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace modulehost
