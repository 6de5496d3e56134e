/*
 * Builds the ingredient database from its script in the folder of a configuration database, unless
 * one is already there. The work goes into a file named after the process id; the rename to the
 * final name comes last, so other programs never open a half-filled database.
 */
#include "InciDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ConfigSchema.h"
#include "ConfigUpgrade.h"
#include "FbDatabase.h"

namespace dbcheck {

QStringList InciDatabaseScripts() { return {QStringLiteral("newInci.txt")}; }

bool EnsureInciDatabase(const QString& configPath, const QString& scriptFolder) {
  const QString folder = QFileInfo(configPath).absolutePath();
  const QString path = QDir(folder).filePath(QStringLiteral("inci.gdb"));
  if (QFileInfo::exists(path)) return false;
  const QString building = path + QStringLiteral(".%1.building").arg(QCoreApplication::applicationPid());
  // Clears what a stopped run with the same process id may have left.
  QFile::remove(building);
  try {
    db::Database db;
    db.setDatabaseName(building);
    db.setParams({QStringLiteral("USER \"SYSDBA\" PASSWORD \"\" PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8")});
    db.setSqlDialect(1);
    db.createDatabase();
    RunSchemaScripts(db, InciDatabaseScripts(), scriptFolder,
                     QStringLiteral("File script mancante per il database degli ingredienti: %1"));
    db.close();
    // QFile::rename does not overwrite: of two programs building at once, the later fails here and
    // drops its own copy.
    if (!QFile::rename(building, path)) {
      QFile::remove(building);
      if (QFileInfo::exists(path)) return false;  // made meanwhile by another program
      throw ConfigUpgradeError(QStringLiteral("Impossibile creare il database degli ingredienti %1")
                                   .arg(QDir::toNativeSeparators(path)));
    }
  } catch (...) {
    QFile::remove(building);
    throw;
  }
  return true;
}

}  // namespace dbcheck
