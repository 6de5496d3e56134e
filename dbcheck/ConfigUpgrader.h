#pragma once
// The engine behind UpgradeConfigDatabase: the statement protocol and the steps.
// Internal to dbcheck; the steps are spread over ConfigUpgradeSteps*.cpp.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ConfigUpgrade.h"
#include "UpgradeStatements.h"

namespace dbcheck {

class ConfigUpgrader {
public:
  ConfigUpgrader(db::Database& db, db::Transaction* tr, const ConfigUpgradeOptions& options);
  ~ConfigUpgrader();

  ConfigUpgradeResult run(const QString& startVersion);
  // The start-up check of a file at the current version: see CompleteConfigSeedRows.
  int completeSeedRows();
  // True when the file has every seed row and every right the check would add,
  // asked in three statements; false when one may be missing or a statement
  // failed (completeSeedRows then goes table by table).
  bool seedRowsComplete();
  QStringList definedRights();  // the SIGLA of every OP_VAR_DEFINE row
  // Columns that keep a sealed password, widened where an older step left them
  // too short (each a quick look at the metadata when they are wide enough).
  void widenSealedColumns();
  QStringList missingGenerators();  // generators of existing tables that are not there

  // Runs the step whose statements lead from version n to n + 1 (102..155).
  // repeated: the file has already passed this step.
  void runStep(int n, bool repeated);

private:
  using Params = UpgradeStatementRunner::Params;

  // What a statement does to a file that has already passed its step:
  // Adding statements fail harmlessly where their object exists and run again;
  // FirstRun statements (drops, retypes, renames, seed rows, other updates)
  // would change data and are left out.
  enum class Kind { Adding, FirstRun };

  // One statement by itself, committed at once; a failure is rolled back,
  // logged and reported as false. FirstRun statements of a repeated step
  // report false without running, so that a guarded block stops there too.
  bool exec(const QString& sql, Kind kind = Kind::Adding, const Params& params = {});
  bool once(const QString& sql, const Params& params = {}) { return exec(sql, Kind::FirstRun, params); }
  // ALTER TABLE t ADD ... (one statement, however many columns).
  bool add(const QString& table, const QString& columns) {
    return exec("ALTER TABLE " + table + " ADD " + columns);
  }
  // "ALTER TABLE t ADD ... and then ...": true when this run added the
  // columns, or when a first run of the step finds `column` already there
  // (an earlier run was stopped between the two), so that what follows the
  // columns is not lost with the crash.
  bool addedOrThere(const QString& table, const QString& column, const QString& columns) {
    return add(table, columns) || resumedWith(table, column);
  }
  // True in a first run of a step that finds `column` already there.
  bool resumedWith(const QString& table, const QString& column);
  // The seed rows of a table (ConfigSeedRows.cpp) that are missing, each by
  // itself; a FirstRun statement.
  void seed(const QString& table);
  // A right of the tree: UPDATE OR INSERT into OP_VAR_DEFINE matching SIGLA.
  bool right(const QString& sigla);
  // Every right the upgrade defines.
  static QStringList rightSiglas();
  // The price-list tables (relations starting with COD), checked and ready to
  // put into a statement.
  QStringList priceLists();
  // One statement per price-list table; failures are skipped.
  void eachPriceList(const std::function<QString(const QString& table)>& build, Kind kind = Kind::Adding);
  // Name of the primary-key constraint of a table, empty when none.
  QString primaryKeyName(const QString& table);
  // Records the version; a failure stops the upgrade when mustSucceed.
  void writeVersion(int version, bool mustSucceed);
  void commitRetaining();
  void rollback();
  void note(const QString& statement, const QString& message);
  // The step named in the log and in the test hook.
  void setStepName(const QString& name);
  QString programFile(const QString& name) const;
  // Runs a script file of the program's folder as one script; false when it
  // is missing or a statement fails.
  bool runScriptFile(const QString& name);

  void pre102();
  void moduleRights();
  void step102(); void step103(); void step104(); void step105(); void step106();
  void step107(); void step108(); void step109(); void step110(); void step111();
  void step112(); void step113(); void step114(); void step115(); void step116();
  void step117(); void step118(); void step119(); void step120(); void step121();
  void step122(); void step123(); void step124(); void step125(); void step126();
  void step127(); void step128(); void step129(); void step130(); void step131();
  void step132(); void step133(); void step134(); void step135(); void step136();
  void step137(); void step138(); void step139(); void step140(); void step141();
  void step142(); void step143(); void step144(); void step145(); void step146();
  void step147(); void step148(); void step149(); void step150(); void step151();
  void step152(); void step153(); void step154(); void step155(); void step156();
  // Helpers shared by several steps.
  void renumberSymbols();
  void iniValueUpdate(const QString& column, const QString& key);
  bool createWeblog(bool keyWithPc);
  void createDepartments();

  db::Database& m_db;
  db::Transaction* m_tr;
  db::Transaction* m_ownTr = nullptr;
  std::unique_ptr<UpgradeStatementRunner> m_runner;
  ConfigUpgradeOptions m_options;
  QString m_file;
  QString m_stepName;
  bool m_repeated = false;
  bool m_quoteNames = false;
  int m_skipped = 0;
};

}  // namespace dbcheck
