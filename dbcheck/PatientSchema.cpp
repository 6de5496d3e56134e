#include "PatientSchema.h"

#include "PatientUpgrade.h"

#include <FbDatabase.h>
#include <Folders.h>
#include <dbNameUtils.h>

#include <QDir>
#include <QFileInfo>

namespace dbcheck {

void RunPatientNewFileScripts(db::Database* db, db::Transaction* tr, const QString& scriptFolder) {
  db::Transaction* t = tr ? tr : db->defaultTransaction();
  const QDir folder(scriptFolder.isEmpty() ? settings::programFolder() : scriptFolder);
  db::ScriptRunner runner(db, t);
  for (const QString& name : PatientDatabaseScripts()) {
    const QString path = folder.filePath(name);
    if (!QFileInfo::exists(path))
      throw db::Error(QString("File script mancante: %1").arg(QDir::toNativeSeparators(path)));
    runner.loadFromFile(path);
    t->startIfNeeded();
    runner.execute();
    runner.clear();
  }
  const QStringList seeds = {
      "insert into anagrafica (COGNOME, CODICE_CLIENTE,cli_for) Values ('Dato Anagrafico',0,-1)",
      "insert into cartelle (CODICE_CLIENTE,NUMERO_CARTELLA) Values (0,0);",
      QString("insert into impostazioni  (ID,VERSIONE) Values (0,%1)").arg(QString("'%1'").arg(CurrentPatientFileVersion)),
  };
  for (const QString& sql : seeds) {
    runner.setScript(sql);
    t->startIfNeeded();
    runner.execute();
    runner.clear();
  }
  if (t->inTransaction()) t->commitRetaining();
}

void CreatePatientFile(const QString& path, const QString& user, const QString& password,
                       const QString& scriptFolder) {
  db::Database database;
  db::Transaction tr(&database);
  database.setDefaultTransaction(&tr);
  database.setDatabaseName(path);
  database.setParams({QString("USER \"%1\" PASSWORD \"%2\" PAGE_SIZE 4096").arg(user, password)});
  database.setSqlDialect(1);
  database.createDatabase();
  RunPatientNewFileScripts(&database, &tr, scriptFolder);
  tr.commit();
  database.close();
}

}  // namespace dbcheck
