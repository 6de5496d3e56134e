#pragma once
// The statement protocol the two upgrade engines share: run one statement by
// itself, make its work permanent as the engine's commit rule says, and on a
// failure undo what the rule says, report it and go on. Internal to dbcheck.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace dbcheck {

// How an engine commits one statement's work and what a failure undoes.
struct CommitRule {
  // Definitions (DDL) are always committed at once: the next statement may need
  // them. A data change is committed at once too when this is set; otherwise it
  // waits for the step's own commit (one back version per row however many
  // fixes touch it).
  bool commitDataAtOnce = true;
  // A failure rolls the transaction back, so that nothing of the failed
  // statement's step is left half-done in it; otherwise the failed statement
  // alone is undone (the engine's statement savepoint).
  bool rollBackOnFailure = true;
  // Additions that cannot fail at commit (a plain column, a table without
  // references, a generator) wait for the next commit the engine needs: each
  // definition still runs by itself, undone alone by the engine when it fails,
  // but a run of them costs one commit instead of one each.
  bool groupAdditions = false;
};

class UpgradeStatementRunner {
public:
  using Params = std::vector<std::pair<QString, QVariant>>;
  // Receives a failed statement and Firebird's message.
  using FailureSink = std::function<void(const QString& statement, const QString& message)>;

  // engine: "config" or "patient", for the test hook.
  UpgradeStatementRunner(db::Database& db, db::Transaction& tr, const QString& engine, FailureSink onFailure);

  // The step the next statements belong to (for the test hook).
  void setStep(const QString& step) { m_step = step; }
  // Calls the test hook for a statement run outside run() (version writes,
  // renumbering passes, scripts).
  void ran(const QString& statement) const;

  // Runs one statement with :NAME parameters (none: the text goes to the
  // engine as it stands, so PSQL bodies keep their :variables). Hands back
  // Firebird's message on a failure, which is rolled back and reported as the
  // rule says; quiet failures are neither rolled back nor reported (a
  // statement that stands in for others, which then run and report).
  std::optional<QString> run(const QString& sql, const CommitRule& rule, const Params& params = {},
                             bool quiet = false);

  // Commits the additions still waiting (see CommitRule::groupAdditions).
  // Engines call it before anything that reads what they defined or must find
  // it on the disk: a data change, a metadata query, a version write, a script.
  // Should the commit fail, the waiting additions are run again one by one,
  // each committed at once, as without grouping.
  void flush();

  // Rolls the transaction back when it is active; a lost connection is left
  // for the next statement to report. Waiting additions are committed first.
  void rollBack();

private:
  // Executes one statement, nothing committed.
  void execute(const QString& sql, const Params& params);
  // The protocol without grouping: commit as the rule says, undo and report a failure.
  std::optional<QString> runAlone(const QString& sql, const CommitRule& rule, const Params& params, bool quiet);
  // Undoes and reports a failure as the rule says; hands back the message.
  QString failed(const QString& sql, const CommitRule& rule, bool quiet, const QString& message);

  db::Database& m_db;
  db::Transaction& m_tr;
  QString m_engine;
  QString m_step;
  FailureSink m_onFailure;
  // Additions run since the last commit, in order, and their rule.
  QStringList m_waiting;
  CommitRule m_waitingRule;
};

// True for a definition that only adds and cannot fail when committed: ALTER
// TABLE ... ADD of plain columns, CREATE TABLE without references or checks,
// CREATE GENERATOR / SEQUENCE.
bool IsPlainAddition(const QString& sql);

// True for UPDATE, INSERT, DELETE and MERGE statements.
bool IsDataChange(const QString& sql);

// Test hook: called after every statement an upgrade ran (failed ones
// included) and after every version it recorded, with the engine ("config" or
// "patient"), the step and the statement's text. Tests use it to stop a child
// process at a chosen moment; the programs never set it. Not thread-safe: set
// it before an upgrade starts.
using UpgradeStatementHook = std::function<void(const QString& engine, const QString& step, const QString& statement)>;
void SetUpgradeStatementHook(UpgradeStatementHook hook);
void CallUpgradeStatementHook(const QString& engine, const QString& step, const QString& statement);

// Room for a password kept sealed for another service (the secret store's form).
inline constexpr int kSealedPasswordLength = 255;

// Widens a VARCHAR column shorter than length, in a waiting transaction of its
// own; true when it did. A missing column or a wider one changes nothing.
bool WidenTextColumn(db::Database& database, const char* table, const char* column, int length);

}  // namespace dbcheck
