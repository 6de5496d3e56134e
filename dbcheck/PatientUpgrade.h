#pragma once
// Schema version of a patient data file and its step-by-step upgrade from
// version 100 to the current one. New files are created directly at the
// current version by the new-file scripts beside the program.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "LmError.h"

namespace db {
class Database;
class Transaction;
class Error;
}  // namespace db

namespace dbcheck {

class UpgradeStatementRunner;

constexpr int CurrentPatientFileVersion = 153;

// Transaction-level context variable that switches the done propagation of
// trigger CLIN_FATTO_ALLEGATI off for the transaction that sets it to "1".
inline constexpr const char* NoDonePropagationVariable = "LM_NO_FATTO_ALLEGATI";

// One statement the upgrade skipped or stopped on.
struct UpgradeLogEntry {
  QString file;       // database name
  int step = 0;       // target version of the step (0: clean-up before the steps)
  QString statement;  // SQL text or script file name
  QString message;    // Firebird's message
};
using UpgradeLogSink = std::function<void(const UpgradeLogEntry&)>;

// The upgrade could not bring the file to the current version; message() is
// Italian and names the file.
class PatientUpgradeError : public lm::Error {
public:
  explicit PatientUpgradeError(const QString& message);
};

struct PatientUpgradeOptions {
  // Start version chosen by the user (the maintenance window's list); 0 = none,
  // the file's own version is used. The smaller of the two wins.
  int chosenStart = 0;
  // Folder of the step script files; empty = the program's folder.
  QString scriptFolder;
  UpgradeLogSink log;
  // Called before each step with its target version.
  std::function<void(int step)> progress;
};

// Where upgrades log skipped statements when their options name no sink
// (start-up code routes it to the text log). Default: qWarning.
void setPatientUpgradeLogSink(UpgradeLogSink sink);
UpgradeLogSink patientUpgradeLogSink();

// Reads IMPOSTAZIONI.VERSIONE (first row, trimmed). ok = false when the table
// has no row.
QString readPatientFileVersion(db::Database* db, db::Transaction* tr, bool* ok = nullptr);

// Brings the open patient file to the current version. Runs the column
// clean-up first, then every step above the start version in ascending order.
// Each step commits the previous one's work before it starts; the last step's
// work is committed before returning. Throws PatientUpgradeError when the
// start version is not acceptable or a stopping statement fails; the file then
// keeps the version of the last step completed.
void UpgradePatientFile(db::Database* db, db::Transaction* tr, const PatientUpgradeOptions& options);

// The engine under UpgradePatientFile, open for the maintenance program and tests.
class TPatientUpgrade {
public:
  TPatientUpgrade(db::Database* db, db::Transaction* tr);
  ~TPatientUpgrade();
  TPatientUpgrade(const TPatientUpgrade&) = delete;
  TPatientUpgrade& operator=(const TPatientUpgrade&) = delete;

  void setScriptFolder(const QString& folder);
  void setLogSink(UpgradeLogSink sink);

  // Drop the columns OP, LastModificationTime and ENTRYID that older programs
  // kept in many tables; every failure is ignored.
  void DropOpColumns();
  void DropEntryIdColumns();

  // Runs the step whose target version is `to` (101..153).
  void runStep(int to);

  // Analysis views in the form they have at that version.
  void RebuildViews126();
  void RebuildViews130();
  void RebuildViews137();

  // Version written by the last step that ended (0 when none).
  int lastVersionWritten() const { return m_lastWritten; }

  // Text of the analysis views at a given form version (107 ... 137).
  static QString clinicaAnView(int form);
  static QString contabAnView(int form);
  static QString cartelAnView(int form);

private:
  void beginStep(int to, bool commitEach = false, bool rollbackOnFailure = false);
  void writeVersion(int version, bool stops = false);
  // Report: log a failure and roll back where the step says so. Quiet: neither
  // (a statement that stands in for others, which then run and report).
  enum Reporting { Report, Quiet };
  // Runs work; a database error is reported under `what` and its message
  // handed back.
  std::optional<QString> failureOf(const QString& what, const std::function<void()>& work,
                                   Reporting reporting = Report);
  // Runs the statements in order up to the first failure (handed back);
  // one() runs a single one, together() a bracket, stop() throws on failure.
  std::optional<QString> runAll(const QStringList& statements, Reporting reporting = Report);
  bool one(const QString& sql);
  bool together(const QStringList& statements);
  void stop(const QString& sql);
  void scriptFile(const QString& name, bool stops);
  void afterSuccess();
  void afterFailure(const QString& what, const db::Error& e);
  QString primaryKeyName(const QString& table);
  void replacePrimaryKey(const QString& table, const QString& name, const QString& columns);
  void dropAndCreateView(const QString& name, const QString& createSql, bool commitNow = false);

  void step101(); void step102(); void step103(); void step104(); void step105();
  void step106(); void step107(); void step108(); void step109(); void step110();
  void step111(); void step112(); void step113(); void step114(); void step115();
  void step116(); void step117(); void step118(); void step119(); void step120();
  void step121(); void step122(); void step123(); void step124(); void step125();
  void step126(); void step127(); void step128(); void step129(); void step130();
  void step131(); void step132(); void step133(); void step134(); void step135();
  void step136(); void step137(); void step138(); void step139(); void step140();
  void step141(); void step142(); void step143(); void step144(); void step145();
  void step146(); void step147(); void step148(); void step149(); void step150();
  void step151();
  void step152();  // folder numbers and deletion
  void step153();  // PatientUpgradeLockHolder.cpp

  db::Database* m_db;
  db::Transaction* m_tr;
  std::unique_ptr<UpgradeStatementRunner> m_runner;
  QString m_scriptFolder;
  UpgradeLogSink m_log;
  int m_step = 0;
  bool m_commitEach = false;
  bool m_rollbackOnFailure = false;
  int m_lastWritten = 0;
};

}  // namespace dbcheck
