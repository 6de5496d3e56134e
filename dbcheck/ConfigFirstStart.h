#pragma once
// First start on a machine without a configuration database: what an installer
// would ship, made by the program itself.

#include <QString>
#include <functional>

namespace dbcheck {

struct ConfigFirstStartResult {
  bool created = false;  // false: a database was there, or config.ini names a server
  QString configPath;    // the configuration database file
  QString patientPath;   // the patient data file registered for view "0"
  QString stockPath;     // the stock database, "MAGAZZINO.GDB" (config.ini does not name it)
};

struct ConfigFirstStartOptions {
  // How long a program waits for another one that is making the databases.
  int waitSeconds = 300;
  // The line of the information window that tells a waiting program why it
  // waits. Empty: the start-up's status line (ShowThreadStatus, line 0).
  std::function<void(const QString& text)> status;
};

// When config.ini [Database] names no host (and no localhost connection) and
// the configuration database file it names (default CONFIG.GDB in the
// "database" folder beside the program) is missing, creates it at the current
// version with the seed rows, no program password, operator log-in off, one
// workstation row for this computer and the patient data file "pazienti"
// registered for view "0" (created too when missing), and the stock database
// "MAGAZZINO.GDB" at version 100 when missing.
//
// Several programs of the suite may start together on a new installation: one
// makes the files, holding the lock file "<database folder>.lock" beside the
// database folder; the others wait for it (a lock left by a program that died
// is taken over) and then use what it made. Files are built under names of
// this process and put in place only once opened and found at their final
// version, so no program ever sees a half-made database; a failure removes
// only what this process made. Failures throw ConfigUpgradeError or db::Error
// with an Italian message naming the file.
ConfigFirstStartResult EnsureConfigDatabase(const ConfigFirstStartOptions& options = {});

// Test hook: called at the moments of the creation ("locked", "config created",
// "config built", "patient built", "patient in place"), so that a test can stop
// a child process there. The programs never set it.
void SetFirstStartHook(std::function<void(const QString& moment)> hook);

// The lock file that guards the creation of the databases in `databaseFolder`.
QString FirstStartLockPath(const QString& databaseFolder);

}  // namespace dbcheck
