/*
 * Completes data file names: "dati" becomes "dati.gdb", while "Dati.FDB" is kept.
 */
#include "NewDataFile.h"

const char* const kNewDataFileWaitText =
    "Attendere: creazione del nuovo file dati in corso. L'operazione può durare alcuni minuti.";

QString DataFileNameWithSuffix(const QString& path) {
  const QString p = path.trimmed();
  // A blank name stays empty instead of becoming ".gdb".
  if (p.isEmpty() || p.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive) ||
      p.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive))
    return p;
  return p + QStringLiteral(".gdb");
}
