#pragma once
// The configuration database's schema as script files beside the program:
// a new database at the current version, and the oldest form (files without a
// version) that the upgrade starts from.

#include <QString>
#include <QStringList>

namespace db {
class Database;
}

namespace dbcheck {

// Script files of a new configuration database, in the order they run.
QStringList ConfigNewDatabaseScripts();
// Script files of the oldest configuration database, in the order they run.
QStringList ConfigOldestDatabaseScripts();

// Runs the given scripts from folder (empty: the program's folder) on an open,
// empty database. Every file is checked before the first statement runs: a
// missing one throws ConfigUpgradeError naming it, and nothing is changed.
void RunConfigScripts(db::Database& db, const QStringList& scripts, const QString& folder = QString());
// The same for any database: missingText ("... %1") names a missing script.
void RunSchemaScripts(db::Database& db, const QStringList& scripts, const QString& folder, const QString& missingText);

// A new configuration database at the current version on an open, empty
// database: the scripts, then the version.
void BuildConfigSchema(db::Database& db, const QString& folder = QString());
// The oldest form: the scripts and no version.
void BuildOldestConfigSchema(db::Database& db, const QString& folder = QString());

// Creates the database file at path (dialect 1, UTF8, page size 4096) and
// leaves db open on it. The file must not exist.
void CreateConfigDatabaseFile(db::Database& db, const QString& path);

}  // namespace dbcheck
