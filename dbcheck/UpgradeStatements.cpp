/*
 * Runs upgrade statements one at a time against a shared transaction and decides when each becomes
 * permanent. A statement enters through run(), which either leaves a plain addition uncommitted in
 * a waiting list or flushes that list and hands the statement to runAlone(), where it is executed
 * and committed as its rule says. Failures meet in failed(), which undoes, reports and returns the
 * message instead of throwing. The order matters: waiting additions are committed before other
 * work, so that a later rollback cannot take them away. The column widening at the end stands
 * apart, with its own transactions and errors left to the caller.
 */
#include "UpgradeStatements.h"

#include <QRegularExpression>

#include <utility>

#include "FbDatabase.h"

namespace dbcheck {

namespace {
// Built on first use, so the hook can be set or called even while other files' static objects are
// being constructed.
UpgradeStatementHook& hook() {
  static UpgradeStatementHook h;
  return h;
}
}  // namespace

// Judged by the first word alone: an EXECUTE BLOCK that changes rows counts as a definition and is
// committed at once.
bool IsDataChange(const QString& sql) {
  static const QRegularExpression dml(R"(^\s*(update|insert|delete|merge)\b)", QRegularExpression::CaseInsensitiveOption);
  return dml.match(sql).hasMatch();
}

void SetUpgradeStatementHook(UpgradeStatementHook h) { hook() = std::move(h); }

void CallUpgradeStatementHook(const QString& engine, const QString& step, const QString& statement) {
  if (hook()) hook()(engine, step, statement);
}

UpgradeStatementRunner::UpgradeStatementRunner(db::Database& db, db::Transaction& tr, const QString& engine,
                                               FailureSink onFailure)
    : m_db(db), m_tr(tr), m_engine(engine), m_onFailure(std::move(onFailure)) {}

void UpgradeStatementRunner::ran(const QString& statement) const { CallUpgradeStatementHook(m_engine, m_step, statement); }

bool IsPlainAddition(const QString& sql) {
  using RE = QRegularExpression;
  static const RE addColumns(R"(^\s*alter\s+table\s+"?[A-Z0-9_$]+"?\s+add\s)", RE::CaseInsensitiveOption);
  static const RE createTable(R"(^\s*create\s+table\s)", RE::CaseInsensitiveOption);
  static const RE createGenerator(R"(^\s*create\s+(generator|sequence)\s+[A-Z0-9_$]+\s*;?\s*$)",
                                  RE::CaseInsensitiveOption);
  // What the engine checks against the rows or other objects only when the
  // definition is committed (or what is not an addition at all).
  static const RE checkedAtCommit(
      R"(\b(not\s+null|constraint|primary|foreign|references|unique|check|computed|drop|position)\b|)"
      R"(\balter\s+(?!table\s+"?[A-Z0-9_$]+"?\s+add\s))",
      RE::CaseInsensitiveOption);
  static const RE tableCheckedAtCommit(R"(\b(foreign|references|check|computed|external|global|unique)\b)",
                                       RE::CaseInsensitiveOption);
  // The texts are searched for words, so a listed word inside a default value also gives false;
  // that costs only a separate commit. "ALTER TABLE T ADD A INTEGER" gives true, while a further
  // ", ADD B INTEGER NOT NULL" makes it false.
  if (createGenerator.match(sql).hasMatch()) return true;
  // NOT NULL and PRIMARY KEY are accepted here, unlike for added columns, because a new table has
  // no rows to check.
  if (createTable.match(sql).hasMatch()) return !tableCheckedAtCommit.match(sql).hasMatch();
  if (addColumns.match(sql).hasMatch()) return !checkedAtCommit.match(sql).hasMatch();
  return false;
}

void UpgradeStatementRunner::execute(const QString& sql, const Params& params) {
  m_tr.startIfNeeded();
  db::Query q(&m_db, &m_tr);
  q.setParamCheck(!params.empty());
  q.setSQL(sql);
  for (const auto& [name, value] : params) q.bind(name, value);
  q.execute();
  q.close();
}

std::optional<QString> UpgradeStatementRunner::run(const QString& sql, const CommitRule& rule, const Params& params,
                                                   bool quiet) {
  if (!rule.groupAdditions || !params.empty() || !IsPlainAddition(sql)) {
    flush();
    return runAlone(sql, rule, params, quiet);
  }
  try {
    // A failed statement is undone by the engine alone; the additions before it stay.
    execute(sql, params);
  } catch (const db::Error& e) {
    if (m_waiting.isEmpty()) {
      // Nothing uncommitted: the same failure as by itself.
      return failed(sql, rule, quiet, e.message());
    }
    // It may need the additions before it committed: judged again as by itself.
    flush();
    return runAlone(sql, rule, params, quiet);
  }
  // Listed only after it succeeded, so a flush that must repeat the list holds no statement
  // already known to fail.
  m_waiting << sql;
  m_waitingRule = rule;
  ran(sql);
  return std::nullopt;
}

std::optional<QString> UpgradeStatementRunner::runAlone(const QString& sql, const CommitRule& rule, const Params& params,
                                                        bool quiet) {
  try {
    execute(sql, params);
    // Inside the try, so a refusal at commit is handled like a failed execution. Data left
    // uncommitted here goes with the next commit, or is lost with the next rollback.
    if (rule.commitDataAtOnce || !IsDataChange(sql)) m_tr.commitRetaining();
  } catch (const db::Error& e) {
    return failed(sql, rule, quiet, e.message());
  }
  ran(sql);
  return std::nullopt;
}

QString UpgradeStatementRunner::failed(const QString& sql, const CommitRule& rule, bool quiet, const QString& message) {
  if (!quiet) {
    if (rule.rollBackOnFailure) rollBack();
    if (m_onFailure) m_onFailure(sql, message);
  }
  ran(sql);
  return message;
}

void UpgradeStatementRunner::flush() {
  if (m_waiting.isEmpty()) return;
  // Emptied before the commit: rollBack() calls flush() again, which must find nothing waiting or
  // the two would call each other without end.
  const QStringList waiting = std::exchange(m_waiting, {});
  try {
    m_tr.commitRetaining();
    return;
  } catch (const db::Error&) {
    // Undone as a whole: each addition again by itself, so that only the one
    // the engine refuses is skipped and reported.
    rollBack();
  }
  // The last addition's rule serves for the whole list, and the hook is called a second time for
  // each statement repeated.
  CommitRule alone = m_waitingRule;
  alone.groupAdditions = false;
  for (const QString& sql : waiting) runAlone(sql, alone, {}, false);
}

void UpgradeStatementRunner::rollBack() {
  flush();
  try {
    if (m_tr.inTransaction()) m_tr.rollback();
  } catch (const db::Error&) {
    // The connection is gone; the next statement reports it.
  }
}

bool WidenTextColumn(db::Database& database, const char* table, const char* column, int length) {
  db::Transaction tr(&database);
  tr.start();
  db::Query q(&database, &tr);
  q.setSQL(QStringLiteral("select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                          "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :T and "
                          "rf.RDB$FIELD_NAME = :C"));
  // Compared exactly with the catalog, where unquoted names are stored in upper case.
  q.bind(QStringLiteral("T"), QString::fromLatin1(table));
  q.bind(QStringLiteral("C"), QString::fromLatin1(column));
  const QVariant current = q.scalar();
  tr.commit();
  // Lengths are in characters: with length 255, a column of 60 goes on to the ALTER and one of 255
  // stops here.
  if (!current.isValid() || current.isNull() || current.toInt() >= length) return false;
  db::Transaction ddl(&database);
  ddl.setParams({"concurrency", "wait"});
  ddl.start();
  db::Query alter(&database, &ddl);
  alter.setSQL(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE VARCHAR(%3)")
                   .arg(QLatin1String(table), QLatin1String(column))
                   .arg(length));
  alter.execute();
  ddl.commit();
  return true;
}

}  // namespace dbcheck
