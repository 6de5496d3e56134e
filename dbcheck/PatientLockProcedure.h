#pragma once
// The lock procedure PR_LOCKREC of a patient data file. Files made by older
// programs carry a procedure that does not tell the other holders when a
// patient is released; the program brings it to the form of the new-file
// script ("newgdbfile.txt" beside the program) the first time it uses a file.
#include <QString>

namespace db {
class Database;
}

namespace dbcheck {

// The script's PR_LOCKREC as a CREATE OR ALTER statement; empty when the script
// cannot be read or holds no such procedure. scriptFolder empty = the program's folder.
QString LockProcedureStatement(const QString& scriptFolder = QString());

// Replaces the file's PR_LOCKREC when its body differs from the script's
// (blanks and line ends aside). True when it was replaced. Database errors reach
// the caller; a missing script changes nothing.
bool EnsureLockProcedure(db::Database& database, const QString& scriptFolder = QString());

}  // namespace dbcheck
