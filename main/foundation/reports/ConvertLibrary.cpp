/*
 * Loads a shared library from the program folder, calls its one entry with the caller's database,
 * report and row id, and unloads it again on each path after a successful load, exceptions
 * included.
 */
#include "ConvertLibrary.h"

#include <QDir>
#include <QLibrary>

#include "Folders.h"

namespace reports {

bool ConvertWithLibrary(db::Database* database, rpt::Report* report, int id) {
  if (!report) return false;
  QLibrary lib(QDir(settings::programFolder()).filePath(QStringLiteral("libLMStampeConvert.so")));
  if (!lib.load()) return false;
  using Convert = void (*)(db::Database*, rpt::Report*, int);
  const auto convert = reinterpret_cast<Convert>(lib.resolve("ConvertiStampe"));
  if (!convert) {
    lib.unload();
    return false;
  }
  try {
    convert(database, report, id);
  } catch (...) {
    lib.unload();
    throw;
  }
  lib.unload();
  return true;
}

}  // namespace reports
