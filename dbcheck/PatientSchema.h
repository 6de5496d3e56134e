#pragma once
// The patient data file at the current version, as new files are created:
// the six script files beside the program, then the three seed rows.

#include <QString>
#include <QStringList>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace dbcheck {

// Runs the new-file scripts (PatientDatabaseScripts() of the connection
// helpers, in that order) from `scriptFolder` (empty = the program's folder)
// and inserts the placeholder patient, its folder 0 and the settings row at
// the current version. `db` is a freshly created, empty dialect-1 database.
// A missing or failing script throws db::Error naming it; what ran stays.
void RunPatientNewFileScripts(db::Database* db, db::Transaction* tr, const QString& scriptFolder = QString());

// Creates a new patient data file at `path` (embedded engine, dialect 1,
// page size 4096) and runs RunPatientNewFileScripts on it.
void CreatePatientFile(const QString& path, const QString& user, const QString& password,
                       const QString& scriptFolder = QString());

}  // namespace dbcheck
