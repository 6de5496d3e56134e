/*
 * Collects new values by row position, then writes them through the dataset's modify SQL and
 * brings the dataset in line with what was stored. setValues converts and merges in memory and
 * runs no statement. write takes the whole collection, prepares one statement for each distinct
 * set of fields, runs it row by row, commits, and reloads or patches the rows. An error met while
 * writing rows is held until the commit and the reload have been tried, and is thrown last.
 */
#include "RowBatch.h"

#include "SqlDataSet.h"
#include "WriteConflict.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <exception>

namespace ds {

namespace {

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void failOn(const SqlDataSet& rows, const QString& message) {
  const QString who = rows.objectName();
  throw Error(who.isEmpty() ? message : QString("%1: %2").arg(who, message));
}

// The modify statement "update T set A = :A, B = :B ... where ..." cut down to the
// assignments of `fields` (and those of the dataset's params): the rest of the row
// is left as stored, not written again with the values read, and the file compares
// and copies a few columns instead of all. Empty when the statement is not of that
// plain shape, or keeps nothing: the whole statement is used then.
QString narrowed(const SqlDataSet& rows, const QString& sql, const std::vector<int>& fields) {
  // Just one table name, quoted or plain, may stand between update and set; with an alias there
  // the match fails and write uses the whole statement.
  static const QRegularExpression head(QStringLiteral("^\\s*update\\s+(\"[^\"]+\"|[A-Za-z0-9_$]+)\\s+set\\s+"),
                                       QRegularExpression::CaseInsensitiveOption);
  // A single assignment of another form, such as A = A + :A, makes narrowed return empty.
  static const QRegularExpression assignment(
      QStringLiteral("^\\s*(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$]*)\\s*=\\s*:([A-Za-z_][A-Za-z0-9_$]*)\\s*$"));
  const QRegularExpressionMatch h = head.match(sql);
  if (!h.hasMatch()) return {};
  // The assignments up to the first "where" outside quotes and brackets.
  QStringList parts;
  int from = int(h.capturedEnd()), depth = 0, where = -1;
  QChar quote;
  for (int i = from; i < sql.size() && where < 0; ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      --depth;
    } else if (depth == 0 && c == QLatin1Char(',')) {
      parts << sql.mid(from, i - from);
      // The word needs white space on both sides, or the end of the text after it, so a column
      // called WHEREABOUTS does not end the list. The index kept is that of the space before the
      // word.
      from = i + 1;
    } else if (depth == 0 && c.isSpace() && sql.mid(i + 1, 5).compare(QLatin1String("where"), Qt::CaseInsensitive) == 0 &&
               (i + 6 >= sql.size() || sql[i + 6].isSpace())) {
      parts << sql.mid(from, i - from);
      where = i;
    }
  }
  if (where < 0) return {};
  QStringList kept;
  for (const QString& part : parts) {
    const QRegularExpressionMatch m = assignment.match(part);
    if (!m.hasMatch()) return {};
    const Field* f = rows.findField(m.captured(2));
    // The parameter name decides, not the column. With only B given, "update T set A = :A, B = :B
    // where ID = :OLD_ID" becomes "update T set B = :B where ID = :OLD_ID". A parameter that
    // matches no data field stays, as its value comes from the dataset's params.
    if (!f || f->isCalculated() || std::find(fields.begin(), fields.end(), f->index()) != fields.end())
      kept << part.trimmed();
  }
  if (kept.isEmpty()) return {};
  return sql.left(int(h.capturedEnd())) + kept.join(QStringLiteral(", ")) + sql.mid(where);
}

}  // namespace

void RowBatch::setValues(int pos, std::initializer_list<std::pair<QString, QVariant>> values) {
  // All values are converted before m_pending is touched, so a refused field or a failed
  // conversion leaves the batch as it was.
  std::vector<std::pair<int, QVariant>> converted;
  converted.reserve(values.size());
  for (const auto& [name, value] : values) {
    Field& f = m_rows.fieldByName(name);
    if (f.isCalculated() || f.isReadOnly())
      failOn(m_rows, QString("il campo %1 non può essere modificato").arg(f.fieldName()));
    converted.emplace_back(f.index(), f.convert(value));
  }
  // The last row is tried first, so successive calls for one position skip the linear search. A
  // new position goes to the end, which keeps the order of first mention.
  Row* row = !m_pending.empty() && m_pending.back().pos == pos ? &m_pending.back() : nullptr;
  if (!row) {
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [pos](const Row& r) { return r.pos == pos; });
    row = it != m_pending.end() ? &*it : &m_pending.emplace_back(Row{pos, {}});
  }
  for (auto& [index, value] : converted) {
    const auto same = std::find_if(row->values.begin(), row->values.end(), [i = index](const auto& fv) { return fv.first == i; });
    if (same != row->values.end())
      same->second = std::move(value);
    else
      row->values.emplace_back(index, std::move(value));
  }
}

void RowBatch::write() {
  m_written = 0;
  if (m_pending.empty()) return;
  std::vector<Row> rows;
  // The batch is taken out before the checks below, so pending() is 0 afterwards even when one of
  // them throws.
  rows.swap(m_pending);
  if (!m_rows.active()) failOn(m_rows, "operazione non consentita su un dataset chiuso");
  if (!m_rows.canModify()) failOn(m_rows, "il dataset non può essere modificato");
  m_rows.checkBrowseMode();
  db::Database* file = m_rows.database();
  if (!file || !file->connected()) failOn(m_rows, "database non connesso");
  db::Transaction* tr = m_rows.transaction();

  // Where each parameter of a statement comes from: a field's new or stored value,
  // or the dataset's params. One statement for each set of fields the rows give.
  struct Source {
    QString name;
    int field;  // -1: the dataset's param
    bool old;
  };
  struct Statement {
    std::unique_ptr<db::Query> q;
    std::vector<Source> sources;
  };
  std::map<std::vector<int>, Statement> statements;
  const auto statementFor = [&](const Row& r) -> Statement& {
    std::vector<int> fields;
    for (const auto& fv : r.values) fields.push_back(fv.first);
    // Sorting makes the key independent of the order given: rows with {B, A} and {A, B} share one
    // prepared statement.
    std::sort(fields.begin(), fields.end());
    Statement& s = statements[fields];
    if (s.q) return s;
    s.q = std::make_unique<db::Query>(file, tr);
    const QString part = narrowed(m_rows, m_rows.modifySQL(), fields);
    s.q->setSQL(part.isEmpty() ? m_rows.modifySQL() : part);
    for (const QString& p : s.q->paramNames()) {
      const Field* f = nullptr;
      if (p.startsWith(QLatin1String("OLD_")) && (f = m_rows.findField(p.mid(4))) && !f->isCalculated())
        s.sources.push_back({p, f->index(), true});
      else if ((f = m_rows.findField(p)) && !f->isCalculated())
        s.sources.push_back({p, f->index(), false});
      else
        s.sources.push_back({p, -1, false});
    }
    return s;
  };

  std::exception_ptr failure;
  bool returning = false;  // RETURNING: the file may give the row other values, read them again
  tr->startIfNeeded();
  try {
    std::vector<QVariant> stored(m_rows.fieldCount());
    std::vector<const QVariant*> current(m_rows.fieldCount());
    for (const Row& r : rows) {
      // Rows not fetched yet are asked for on demand: with 100 fetched, position 149 asks for 150
      // - 100 = 50 more. The second test catches a position past the last row.
      if (r.pos < 0 || r.pos >= m_rows.fetchedCount()) {
        m_rows.fetchRows(r.pos + 1 - m_rows.fetchedCount());
        if (r.pos < 0 || r.pos >= m_rows.fetchedCount()) failOn(m_rows, QString("riga %1 inesistente").arg(r.pos + 1));
      }
      Statement& st = statementFor(r);
      db::Query& q = *st.q;
      for (const Source& s : st.sources)
        if (s.field >= 0) {
          stored[s.field] = m_rows.valueAt(r.pos, s.field);
          current[s.field] = &stored[s.field];
        }
      // Must follow the loop above, which points current at the stored values: the given ones take
      // their place, while OLD_ parameters still read stored.
      for (const auto& fv : r.values) current[fv.first] = &fv.second;
      q.clearBindings();
      for (const Source& s : st.sources) {
        const QVariant& v = s.field < 0 ? m_rows.paramByName(s.name).value()
                                        : (s.old ? stored[s.field] : *current[s.field]);
        if (isNullValue(v))
          q.bindNull(s.name);
        else
          q.bind(s.name, v);
      }
      q.execute();
      if (q.columnCount() > 0) {  // RETURNING: the reload reads the row anyway
        returning = true;
        q.next();
        q.close();
      } else if (q.rowsAffected() == 0) {
        failOn(m_rows, "il record è stato modificato o cancellato da un altro utente");
      }
      ++m_written;
    }
  } catch (const db::Error& e) {
    // The inner try catches either the write conflict or the original error rethrown, so both end
    // in failure instead of leaving write before the commit and the reload.
    try {
      ThrowIfWriteConflict(e, m_rows.objectName());
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (m_written > 0 && m_rows.commitOnPost() && tr->inTransaction()) tr->commitRetaining();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    // The given values replace a re-read only when all rows went through and no statement returned
    // columns.
    if (m_keepValues && !returning && !failure) {
      std::vector<std::pair<int, std::vector<std::pair<int, QVariant>>>> kept;
      kept.reserve(size_t(m_written));
      for (int i = 0; i < m_written; ++i) kept.emplace_back(rows[size_t(i)].pos, rows[size_t(i)].values);
      m_rows.keepWritten(kept);
    } else {
      m_rows.refresh();
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ds
