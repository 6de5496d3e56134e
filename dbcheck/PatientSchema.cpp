/*
 * Makes a new patient data file by creating an empty database, running the new-file scripts
 * through RunPatientDatabaseScripts in its default transaction, and committing before the file is
 * closed.
 */
#include "PatientSchema.h"

#include "PatientUpgrade.h"

#include <FbDatabase.h>
#include <Folders.h>
#include <dbNameUtils.h>

#include <QDir>
#include <QFileInfo>

namespace dbcheck {

void RunPatientNewFileScripts(db::Database* db, db::Transaction* tr, const QString& scriptFolder) {
  RunPatientDatabaseScripts(db, tr, scriptFolder);
}

void CreatePatientFile(const QString& path, const QString& user, const QString& password,
                       const QString& scriptFolder) {
  db::Database database;
  db::Transaction tr(&database);
  database.setDefaultTransaction(&tr);
  database.setDatabaseName(path);
  database.setParams({QString("USER \"%1\" PASSWORD \"%2\" PAGE_SIZE 4096").arg(user, password)});
  // Set before createDatabase, so that the file is made in dialect 1.
  database.setSqlDialect(1);
  database.createDatabase();
  RunPatientNewFileScripts(&database, &tr, scriptFolder);
  tr.commit();
  database.close();
}

}  // namespace dbcheck
