#pragma once
// What a chart library running inside the main program reaches of it without its
// headers' internals: the application's data module found by component name, its
// components and commands by name. A name that is not there gives nullptr (the
// library's property stays empty), never an error.
#include <QString>

class QAction;
class QObject;
class TDMClt;

namespace modulehost {

// The application's data modules in order, the first whose component name is exactly name.
TDMClt* FindDataModule(const QString& name);
// A component of the data module (datasets, timers ...); nullptr when none. The configuration
// database and its transaction are dmshared::ConfigDatabase / ConfigTransaction.
QObject* Component(TDMClt& dm, const QString& name);
// A command of the data module; nullptr for a name that is no command.
QAction* Command(TDMClt& dm, const QString& name);

}  // namespace modulehost
