#pragma once
// The cosmetic-ingredient database "inci.gdb" that the aesthetic chart's
// ingredient table reads, beside the configuration database.
#include <QString>
#include <QStringList>

namespace dbcheck {

QStringList InciDatabaseScripts();  // "newInci.txt", beside the program

// Creates "inci.gdb" (SQL dialect 1, the script's tables and sample rows) in the
// folder of a local configuration database when it is missing; true when made.
// The file is built under a name of this process and put in place once whole.
// Throws db::Error or ConfigUpgradeError naming the file.
bool EnsureInciDatabase(const QString& configPath, const QString& scriptFolder = QString());

}  // namespace dbcheck
