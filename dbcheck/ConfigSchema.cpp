/*
 * Creates the configuration database and fills it from SQL script files. CreateConfigDatabaseFile
 * comes first and leaves the connection open on the new file; BuildConfigSchema then runs the
 * scripts and records the version, while BuildOldestConfigSchema only runs its scripts.
 */
#include "ConfigSchema.h"

#include <QDir>
#include <QFileInfo>

#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "Folders.h"

namespace dbcheck {

QStringList ConfigNewDatabaseScripts() {
  return {"newConfig.txt", "newConfigCommon.txt", "newConfigImplant.txt", "newConfigSeed.txt"};
}

QStringList ConfigOldestDatabaseScripts() { return {"newConfigPre102.txt", "newConfigCommon.txt"}; }

void RunConfigScripts(db::Database& db, const QStringList& scripts, const QString& folder) {
  RunSchemaScripts(db, scripts, folder, QString("File script mancante per il database di configurazione: %1"));
}

void RunSchemaScripts(db::Database& db, const QStringList& scripts, const QString& folder, const QString& missingText) {
  const QDir dir(folder.isEmpty() ? settings::programFolder() : folder);
  QStringList paths;
  // Every path is checked before the first script runs, so a missing file leaves the database
  // untouched.
  for (const QString& name : scripts) {
    const QString path = dir.filePath(name);
    if (!QFileInfo(path).isFile())
      throw ConfigUpgradeError(missingText.arg(QDir::toNativeSeparators(path)));
    paths << path;
  }
  db::Transaction tr(&db);
  db::ScriptRunner runner(&db, &tr);
  for (const QString& path : paths) {
    runner.loadFromFile(path);
    try {
      runner.execute();
    } catch (const db::Error& e) {
      // Undoes only what the failing script left uncommitted; the scripts before it stay.
      if (tr.inTransaction()) tr.rollback();
      throw ConfigUpgradeError(
          QString("Script %1 non eseguito: %2").arg(QDir::toNativeSeparators(path), e.message()));
    }
    runner.clear();
    // Committed script by script, so later scripts can use the tables of earlier ones.
    if (tr.inTransaction()) tr.commit();
  }
}

void BuildConfigSchema(db::Database& db, const QString& folder) {
  RunConfigScripts(db, ConfigNewDatabaseScripts(), folder);
  // The version goes in last, so a build that stopped midway never carries the current number.
  db::Transaction tr(&db);
  WriteConfigVersion(db, &tr, QString::number(ConfigCurrentVersion));
  tr.commit();
}

void BuildOldestConfigSchema(db::Database& db, const QString& folder) {
  RunConfigScripts(db, ConfigOldestDatabaseScripts(), folder);
}

void CreateConfigDatabaseFile(db::Database& db, const QString& path) {
  if (db.connected()) db.close();
  db.setDatabaseName(path);
  db.setParams({"USER \"SYSDBA\" PASSWORD \"\" PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8"});
  db.setSqlDialect(1);
  db.createDatabase();
}

}  // namespace dbcheck
