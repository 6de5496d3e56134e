// File-conversion module: loaded from the program's folder when a patient data
// file is older than the program, and called with a statement bound to the
// open file and its default transaction.

#include <FbDatabase.h>
#include <PatientUpgrade.h>

#include <QString>

namespace {

// The statement's database must be a patient data file with its settings row.
void checkPatientFile(db::Database* database, db::Transaction* tr) {
  tr->startIfNeeded();
  db::Query q(database, tr);
  q.setSQL(
      "SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 and "
      "RDB$RELATION_NAME = 'ANAGRAFICA'");
  if (q.scalar().toString().trimmed() != "ANAGRAFICA")
    throw dbcheck::PatientUpgradeError("il file non è un file pazienti");
  bool hasRow = false;
  dbcheck::readPatientFileVersion(database, tr, &hasRow);
  if (!hasRow)
    throw dbcheck::PatientUpgradeError(QString("Database %1 non corretto").arg(database->databaseName()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ModificaVersioneFile(db::Query* stmt) {
  if (!stmt || !stmt->database()) throw dbcheck::PatientUpgradeError("Nessun file pazienti da convertire");
  db::Database* database = stmt->database();
  db::Transaction* tr = stmt->transaction() ? stmt->transaction() : database->defaultTransaction();
  try {
    checkPatientFile(database, tr);
    dbcheck::UpgradePatientFile(database, tr, {});
    const QString reached = dbcheck::readPatientFileVersion(database, tr);
    if (reached != QString::number(dbcheck::CurrentPatientFileVersion))
      throw dbcheck::PatientUpgradeError(
          QString("%1: il file è rimasto alla versione %2, richiesta %3")
              .arg(database->databaseName(), reached)
              .arg(dbcheck::CurrentPatientFileVersion));
  } catch (const db::Error& e) {
    throw dbcheck::PatientUpgradeError(QString("%1: %2").arg(database->databaseName(), e.message()));
  }
}
