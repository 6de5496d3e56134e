#pragma once
// First start on a machine without a configuration database: what an installer
// would ship, made by the program itself.

#include <QString>

namespace dbcheck {

struct ConfigFirstStartResult {
  bool created = false;  // false: a database was there, or config.ini names a server
  QString configPath;    // the configuration database file
  QString patientPath;   // the patient data file registered for view "0"
};

// When config.ini [Database] names no host (and no localhost connection) and
// the configuration database file it names (default CONFIG.GDB in the
// "database" folder beside the program) is missing, creates it at the current
// version with the seed rows, no program password, operator log-in off, one
// workstation row for this computer and the patient data file "pazienti"
// registered for view "0" (created too when missing).
// The new file is built under a temporary name and put in place only when
// complete, so a failed start leaves nothing half-made behind. Failures throw
// ConfigUpgradeError or db::Error with an Italian message naming the file.
ConfigFirstStartResult EnsureConfigDatabase();

}  // namespace dbcheck
