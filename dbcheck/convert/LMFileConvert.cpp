// File-conversion module: loaded from the program's folder when a patient data
// file is older than the program, and called with a statement bound to the
// open file and its default transaction.

#include <FbDatabase.h>
#include <ConfigUpgrade.h>
#include <PatientUpgrade.h>

#include <QDebug>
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

namespace {

// Notes of the configuration upgrade and of its start-up check go to the program's log.
dbcheck::ConfigUpgradeOptions loggedOptions() {
  dbcheck::ConfigUpgradeOptions o;
  o.log = [](const dbcheck::ConfigUpgradeNote& n) { qWarning().noquote() << n.text(); };
  return o;
}

}  // namespace

// The configuration database: brought to the current version by the step-by-step
// upgrade; anything short of it is an error for the caller to report. A file
// that reaches it gets the seed rows an earlier, stopped upgrade left out.
extern "C" __attribute__((visibility("default"))) void ModificaVersioneConfig(db::Query* stmt) {
  if (!stmt || !stmt->database())
    throw dbcheck::ConfigUpgradeError("Nessun database di configurazione da convertire");
  db::Database* database = stmt->database();
  db::Transaction* tr = stmt->transaction() ? stmt->transaction() : database->defaultTransaction();
  try {
    const dbcheck::ConfigUpgradeResult r = dbcheck::UpgradeConfigDatabase(*database, tr, QString(), loggedOptions());
    if (r.outcome == dbcheck::ConfigUpgradeResult::Outcome::NotANumber)
      throw dbcheck::ConfigUpgradeError(r.message);
    tr->startIfNeeded();
    const QString reached = dbcheck::ReadConfigVersion(*database, tr);
    if (reached.toInt() < dbcheck::ConfigCurrentVersion)
      throw dbcheck::ConfigUpgradeError(QString("%1: il database di configurazione è rimasto alla versione %2, richiesta %3")
                                            .arg(database->databaseName(), reached.isEmpty() ? QString("nessuna") : reached)
                                            .arg(dbcheck::ConfigCurrentVersion));
    dbcheck::CompleteConfigSeedRows(*database, tr, loggedOptions());
  } catch (const db::Error& e) {
    throw dbcheck::ConfigUpgradeError(QString("%1: %2").arg(database->databaseName(), e.message()));
  }
}

// The start-up check of a configuration database at the current version:
// adds the seed rows it lacks, changing no row that is there.
extern "C" __attribute__((visibility("default"))) void CompletaRigheConfig(db::Query* stmt) {
  if (!stmt || !stmt->database()) return;
  db::Database* database = stmt->database();
  db::Transaction* tr = stmt->transaction() ? stmt->transaction() : database->defaultTransaction();
  try {
    dbcheck::CompleteConfigSeedRows(*database, tr, loggedOptions());
  } catch (const db::Error& e) {
    throw dbcheck::ConfigUpgradeError(QString("%1: %2").arg(database->databaseName(), e.message()));
  }
}
