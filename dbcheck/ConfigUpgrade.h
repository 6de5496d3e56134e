#pragma once
// Version bookkeeping and step-by-step upgrade of the configuration database.
//
// The schema version is the text in the description of relation DB: empty for
// the oldest files, then "102" up to ConfigCurrentVersion. UpgradeConfigDatabase
// runs one step per version from the stored one; every statement runs and is
// committed by itself, a failing one is rolled back, reported to the log sink
// and skipped, and each step ends by recording the version it reached.

#include <QString>
#include <functional>
#include <stdexcept>

#include "LmError.h"

namespace db {
class Database;
class Transaction;
class Query;
}  // namespace db

namespace dbcheck {

inline constexpr int ConfigCurrentVersion = 157;

// One line for the upgrade log: a statement that failed and was skipped, or a
// note about a file or setting the upgrade could not use.
struct ConfigUpgradeNote {
  QString file;       // the database being upgraded
  QString step;       // "102" ... "153", or "pre-102" for the block of files without version
  QString statement;  // empty for notes that are not about a statement
  QString message;    // Firebird's message, or the note itself (Italian)
  QString text() const;
};
using ConfigUpgradeLog = std::function<void(const ConfigUpgradeNote&)>;

struct ConfigUpgradeOptions {
  // Where newConfigImplant.txt, status.stream, config.ini and simboli.bin lie.
  // Empty: the program's folder.
  QString programFolder;
  ConfigUpgradeLog log;
  // The version to stop at (102 ... ConfigCurrentVersion): older files for
  // tests and for support are made by stopping early.
  int targetVersion = ConfigCurrentVersion;
};

struct ConfigUpgradeResult {
  enum class Outcome {
    Upgraded,       // steps ran; finalVersion is what the file reached
    Unchanged,      // the start text matched no step ("154", "100", "101", ...)
    Newer,          // stored version above ConfigCurrentVersion: left alone
    NotANumber,     // stored version is text that is no number: left alone
  };
  Outcome outcome = Outcome::Unchanged;
  QString storedVersion;  // as read before the upgrade
  QString finalVersion;   // as read after it
  QString message;        // Italian text for the caller to show (Newer, NotANumber)
  int skippedStatements = 0;
};

// A failure that stops the upgrade: the version stays at the last step completed.
class ConfigUpgradeError : public lm::Error {
public:
  explicit ConfigUpgradeError(const QString& message);
};

// The stored version text (trimmed; empty when none). tr: none = the default transaction.
QString ReadConfigVersion(db::Database& db, db::Transaction* tr = nullptr);
// Records a version (digits only) in the description of relation DB and commits (retaining).
void WriteConfigVersion(db::Database& db, db::Transaction* tr, const QString& version);
// True when the open database is a configuration database (relation CASSA_BANCHE exists).
bool IsConfigDatabase(db::Database& db, db::Transaction* tr = nullptr);

// Upgrades the open configuration database to ConfigCurrentVersion.
// startVersion: empty, or a version chosen by the user ("100" ... "154"); when
// the stored version is a larger number the steps from startVersion run again,
// which leaves the file's data unchanged and only adds what is missing.
// Throws ConfigUpgradeError for the failures that stop the upgrade.
ConfigUpgradeResult UpgradeConfigDatabase(db::Database& db, db::Transaction* tr,
                                          const QString& startVersion = QString(),
                                          const ConfigUpgradeOptions& options = {});
// The same given an executed version statement: its database and transaction are used.
ConfigUpgradeResult UpgradeConfigDatabase(db::Query& versionQuery, const QString& startVersion = QString(),
                                          const ConfigUpgradeOptions& options = {});

// The start-up check of a configuration database at the current version: adds
// the seed rows a new database has and an upgrade stopped by an older release
// could leave out (see the README for which), never changing a row that is
// there. Returns the number of rows added; each is noted in options.log.
int CompleteConfigSeedRows(db::Database& db, db::Transaction* tr, const ConfigUpgradeOptions& options = {});

// The SQL that reads the stored version.
extern const char* const ConfigVersionSql;

}  // namespace dbcheck
