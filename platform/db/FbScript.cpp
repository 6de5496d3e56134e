// SQL scripts and generators.
#include <ibase.h>

#include <QFile>
#include <QRegularExpression>

#include "FbInternal.h"

namespace db {

using namespace fb;

namespace {

// The statement without leading blanks and comments, for recognising commands.
QString codeStart(const QString& stmt) {
  int i = 0;
  const int n = stmt.size();
  while (i < n) {
    if (stmt[i].isSpace()) { ++i; continue; }
    // A quote opens a literal or quoted name that belongs to the statement, so the scan stops here
    // before skipNonCode can step over it.
    if (stmt[i] == '\'' || stmt[i] == '"') break;
    const int j = skipNonCode(stmt, i);
    if (j == i) break;
    i = j;
  }
  return stmt.mid(i);
}

const QRegularExpression& setTermRe() {
  static const QRegularExpression re(R"(^SET\s+TERM\s+(\S+)\s*$)",
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Splits into statements; SET TERM lines are applied here and not returned.
QStringList split(const QString& text) {
  QStringList out;
  QString term = ";";
  const int n = text.size();
  int start = 0;
  int i = 0;
  // Handles the piece from start up to end. A piece holding only blanks or comments is dropped,
  // but a real statement keeps its leading comments in the result.
  auto finish = [&](int end) {
    const QString stmt = text.mid(start, end - start).trimmed();
    const QString code = codeStart(stmt).trimmed();
    if (code.isEmpty()) return;
    const auto m = setTermRe().match(code);
    if (m.hasMatch()) {
      // With ";" active, "SET TERM ^ ;" reaches this point as "SET TERM ^", so "^" ends the
      // statements that follow until "SET TERM ; ^" switches back.
      term = m.captured(1);
      return;
    }
    out << stmt;
  };
  while (i < n) {
    // Quoted text and comments are jumped as a whole, so a terminator inside them does not split
    // the statement.
    const int j = skipNonCode(text, i);
    if (j != i) { i = j; continue; }
    if (QStringView(text).mid(i).startsWith(term)) {
      finish(i);
      i += int(term.size());
      start = i;
      continue;
    }
    ++i;
  }
  // The last statement may lack a terminator; blank text after the final one adds nothing.
  finish(n);
  return out;
}

}  // namespace

QStringList splitScript(const QString& text) { return split(text); }

ScriptRunner::ScriptRunner(Database* db, Transaction* tr) : m_db(db), m_tr(tr) {}

void ScriptRunner::setScript(const QString& text) { m_text = text; }

void ScriptRunner::loadFromFile(const QString& path) {
  QFile f(path);
  // Throws before m_text is assigned, so a failed load leaves the earlier script in place.
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QString("Impossibile leggere il file script %1: %2").arg(path, f.errorString()));
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  m_text = decodeText(data.constData(), int(data.size()), false);
}

void ScriptRunner::clear() { m_text.clear(); }

// The handler gets the failed statement and its error. Returning true resumes with the next
// statement; false, or having no handler, ends the run with an exception.
void ScriptRunner::setErrorHandler(std::function<bool(const QString&, const Error&)> h) {
  m_onError = std::move(h);
}

QStringList ScriptRunner::statements() const { return split(m_text); }

// Runs the statements in order on one transaction. Nothing is committed at the end, so data
// changes after the last commit stay pending for the caller.
void ScriptRunner::execute() {
  if (!m_db) throw Error("Script senza database");
  Transaction* tr = m_tr ? m_tr : m_db->defaultTransaction();
  bool autoDdl = true;
  static const QRegularExpression commitRe(R"(^COMMIT(\s+WORK)?$)", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression rollbackRe(R"(^ROLLBACK(\s+WORK)?$)", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression dialectRe(R"(^SET\s+SQL\s+DIALECT\s+(\d+)$)", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression namesRe(R"(^SET\s+NAMES\b)", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression autoDdlRe(R"(^SET\s+AUTODDL\s+(ON|OFF)$)", QRegularExpression::CaseInsensitiveOption);

  for (const QString& stmt : split(m_text)) {
    // Used only to recognise commands: blanks are collapsed so the anchored patterns match, while
    // the server receives stmt as written.
    const QString code = codeStart(stmt).simplified();
    try {
      if (commitRe.match(code).hasMatch()) {
        // Retaining, so that datasets open on the same transaction keep their cursors.
        tr->commitRetaining();
        continue;
      }
      if (rollbackRe.match(code).hasMatch()) {
        tr->rollbackRetaining();
        continue;
      }
      if (auto m = dialectRe.match(code); m.hasMatch()) {
        m_db->setSqlDialect(m.captured(1).toInt());
        continue;
      }
      if (namesRe.match(code).hasMatch()) continue;  // the connection's charset is fixed at open
      if (auto m = autoDdlRe.match(code); m.hasMatch()) {
        autoDdl = m.captured(1).toUpper() == "ON";
        continue;
      }
      Query q(m_db, tr);
      // Colons in procedure and trigger bodies, as in :ID, must reach the server unchanged instead
      // of being taken for parameters.
      q.setParamCheck(false);
      q.setSQL(stmt);
      q.execute();
      const bool ddl = queryStatementType(q.impl()) == isc_info_sql_stmt_ddl;
      q.close();
      // Later statements may use the object just created, which needs the commit. After SET
      // AUTODDL OFF, DDL waits for an explicit COMMIT.
      if (ddl && autoDdl) tr->commitRetaining();
    } catch (const Error& e) {
      // Continuing does not undo the work of earlier statements.
      if (m_onError && m_onError(stmt, e)) continue;
      QString shown = stmt.simplified();
      if (shown.size() > 200) shown = shown.left(200) + "...";
      throw Error(e.message() + "\nIstruzione: " + shown, e.sqlcode(), e.gdscode());
    }
  }
}

// ---------------------------------------------------------------- generators

namespace {

// An identifier cannot be bound as a parameter, so the name is checked before it goes into the SQL
// text. One letter plus up to 30 further characters gives the limit of 31; upper case matches how
// unquoted names are stored.
QString generatorIdent(const QString& name) {
  static const QRegularExpression plain(R"(^[A-Za-z][A-Za-z0-9_$]{0,30}$)");
  const QString n = name.trimmed();
  if (!plain.match(n).hasMatch()) throw Error(QString("Nome di generatore non valido: %1").arg(name));
  return n.toUpper();
}

}  // namespace

// GEN_ID adds the increment and returns the new value: from 10, an increment of 5 gives 15, and 0
// reads without changing. RDB$DATABASE has a single row, so the call happens once. A rollback does
// not restore the generator.
qint64 generatorValue(Database* db, Transaction* tr, const QString& generator, qint64 increment) {
  Query q(db, tr);
  q.setSQL(QString("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generatorIdent(generator)).arg(increment));
  return q.scalar().toLongLong();
}

// Stores the value as the current one: after setting 100, generatorValue with increment 1 returns
// 101.
void setGenerator(Database* db, Transaction* tr, const QString& generator, qint64 value) {
  Query q(db, tr);
  q.setParamCheck(false);
  q.setSQL(QString("SET GENERATOR %1 TO %2").arg(generatorIdent(generator)).arg(value));
  q.execute();
}

}  // namespace db
