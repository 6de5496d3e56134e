/*
 * Runs a dataset on SQL statements: a select whose rows are fetched into m_rows in the statement's
 * compact form, and insert, modify, delete and refresh statements for changes. Statements are
 * prepared on first use and dropped when the database, the transaction or their text changes.
 * Fetched fields are decoded on reading through the select statement, so it must live while the
 * dataset is open; rows written here are held decoded in m_written, which is looked at first. With
 * a master dataset, its fields feed the select parameters of the same name, and a change in them
 * reopens this dataset.
 */
#include "SqlDataSet.h"

#include "WriteConflict.h"

#include <QRegularExpression>
#include <cstdlib>
#include <cstring>

namespace ds {

namespace {

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

FieldType fieldTypeOf(const db::ColumnInfo& c) {
  const auto scaled = [&](FieldType whole) {
    if (c.scale == 0) return whole;
    return c.scale >= -4 ? FieldType::Currency : FieldType::Float;
  };
  switch (c.type) {
    case db::SqlType::Short: return scaled(FieldType::SmallInt);
    case db::SqlType::Long: return scaled(FieldType::Integer);
    case db::SqlType::Int64: return scaled(FieldType::Int64);
    case db::SqlType::Float:
    case db::SqlType::Double: return FieldType::Float;
    case db::SqlType::Date: return FieldType::Date;
    case db::SqlType::Time: return FieldType::Time;
    case db::SqlType::Timestamp: return FieldType::DateTime;
    case db::SqlType::BlobText: return FieldType::Memo;
    case db::SqlType::BlobBinary: return FieldType::Blob;
    case db::SqlType::Boolean: return FieldType::Boolean;
    default: return FieldType::String;
  }
}

// Column lengths come in bytes; doOpen divides by this to get characters, so 40 bytes in UTF8 give
// a size of 10.
int bytesPerChar(const QString& charset) {
  const QString c = charset.toUpper();
  if (c == "UTF8") return 4;
  if (c == "UNICODE_FSS") return 3;
  return 1;
}

bool isUnknownColumn(const db::Error& e) {
  return e.sqlcode() == -206 || e.message().contains("column unknown", Qt::CaseInsensitive);
}

}  // namespace

SqlDataSet::SqlDataSet(QObject* parent) : DataSet(parent) {}

SqlDataSet::SqlDataSet(db::Database* database, db::Transaction* transaction, QObject* parent)
    : DataSet(parent), m_db(database), m_tr(transaction) {}

SqlDataSet::~SqlDataSet() {
  // The links call masterMoved on this object; cut here, they cannot fire while its members are
  // being destroyed.
  for (const auto& c : m_masterLinks) disconnect(c);
  // Statements go before the database they were prepared on.
  m_savepoints.clear();
  for (auto& s : m_stmt) s.reset();
}

void SqlDataSet::setDatabase(db::Database* database) {
  if (database == m_db) return;
  if (active()) close();
  m_db = database;
  resetStatements();
}

void SqlDataSet::setTransaction(db::Transaction* transaction) {
  if (transaction == m_tr) return;
  if (active()) close();
  m_tr = transaction;
  resetStatements();
}

db::Transaction* SqlDataSet::transaction() const {
  if (m_tr) return m_tr;
  return m_db ? m_db->defaultTransaction() : nullptr;
}

void SqlDataSet::resetStatements() {
  // An open dataset still decodes its rows through the select statement, so dropping that now
  // would leave them unreadable. setDatabase and setTransaction close first for this reason.
  if (active()) fail("istruzioni modificate a dataset aperto");
  m_savepoints.clear();
  for (auto& s : m_stmt) s.reset();
}

static void setSql(QString& slot, std::unique_ptr<db::Query>& stmt, const QString& sql) {
  slot = sql;
  stmt.reset();
}

void SqlDataSet::setSelectSQL(const QString& sql) {
  if (active()) close();
  setSql(m_sql[Select], m_stmt[Select], sql);
}
void SqlDataSet::setInsertSQL(const QString& sql) { setSql(m_sql[Insert], m_stmt[Insert], sql); }
void SqlDataSet::setModifySQL(const QString& sql) { setSql(m_sql[Modify], m_stmt[Modify], sql); }
void SqlDataSet::setDeleteSQL(const QString& sql) { setSql(m_sql[Delete], m_stmt[Delete], sql); }
void SqlDataSet::setRefreshSQL(const QString& sql) { setSql(m_sql[Refresh], m_stmt[Refresh], sql); }

Param& SqlDataSet::paramByName(const QString& name) {
  const QString key = name.trimmed().toUpper();
  auto it = m_params.find(key);
  if (it == m_params.end()) it = m_params.insert(key, Param(key));
  return *it;
}

QStringList SqlDataSet::paramNames() { return statement(Select).paramNames(); }

db::Query& SqlDataSet::statement(Kind k) {
  if (!m_db) fail("database non assegnato");
  if (!m_db->connected()) fail("database non connesso");
  if (m_sql[k].trimmed().isEmpty()) fail("istruzione SQL mancante");
  if (!m_stmt[k]) {
    auto q = std::make_unique<db::Query>(m_db, m_tr);
    q->setSQL(m_sql[k]);
    // Stored only after setSQL has succeeded; if that throws, the slot stays empty and the next
    // call tries again.
    m_stmt[k] = std::move(q);
  }
  return *m_stmt[k];
}

void SqlDataSet::addColumnDeclaration(const QString& table, const QString& column, const QString& sqlType) {
  // These texts are pasted into the ALTER TABLE of addMissingColumns, hence the narrow patterns.
  // The names are quoted there, which makes their case count, hence the upper case.
  static const QRegularExpression ident("^[A-Z0-9_$]{1,31}$");
  static const QRegularExpression type("^[A-Z0-9_ (),]+$");
  const QString t = table.trimmed().toUpper(), c = column.trimmed().toUpper(), y = sqlType.trimmed().toUpper();
  if (!ident.match(t).hasMatch() || !ident.match(c).hasMatch() || !type.match(y).hasMatch())
    fail(QString("dichiarazione di colonna non valida: %1.%2 %3").arg(table, column, sqlType));
  m_decls.push_back({t, c, y});
}

bool SqlDataSet::addMissingColumns() {
  bool added = false;
  for (const ColumnDecl& d : m_decls) {
    if (!m_db->tableExists(d.table) || m_db->columnExists(d.table, d.column)) continue;
    m_db->executeImmediate(QString("ALTER TABLE \"%1\" ADD \"%2\" %3").arg(d.table, d.column, d.type));
    added = true;
  }
  return added;
}

void SqlDataSet::takeMasterParams() {
  if (!m_master || !m_master->active()) return;
  for (const QString& p : paramNames())
    if (Field* f = m_master->findField(p)) paramByName(p).setValue(f->value());
}

void SqlDataSet::executeSelect() {
  db::Query& q = statement(Select);
  // The statement is kept between openings, so its old cursor and bindings go first. A parameter
  // that was not given, or is null, is bound as null.
  q.close();
  q.clearBindings();
  for (const QString& p : q.paramNames()) {
    const auto it = m_params.constFind(p);
    if (it == m_params.constEnd() || it->isNull())
      q.bindNull(p);
    else
      q.bind(p, it->value());
  }
  q.execute();
}

void SqlDataSet::doOpen() {
  if (!transaction()) fail("nessuna transazione assegnata");
  if (!m_db || !m_db->connected()) fail("database non connesso");
  takeMasterParams();
  transaction()->startIfNeeded();
  try {
    executeSelect();
  } catch (const db::Error& e) {
    // Columns are added only when some were declared and the error is about an unknown column. The
    // select is tried once more, and a second failure goes to the caller.
    if (m_decls.empty() || !isUnknownColumn(e)) throw;
    resetStatements();  // prepared statements hold the tables the ALTER needs
    if (!addMissingColumns()) throw;
    executeSelect();
  }
  db::Query& q = *m_stmt[Select];
  const int bpc = bytesPerChar(m_db->charsetName());
  std::vector<FieldDef> defs;
  QSet<QString> seen;
  m_colOf.clear();
  m_storage.clear();
  const auto& cols = q.columns();
  for (int i = 0; i < int(cols.size()); ++i) {
    const db::ColumnInfo& c = cols[i];
    const QString key = c.name.toUpper();
    // Of columns with the same name, ignoring case, the first becomes the field. m_colOf leads
    // back to the column: select A, a, B gives fields 0 and 1 from columns 0 and 2.
    if (seen.contains(key)) continue;
    seen.insert(key);
    FieldDef d;
    d.name = c.name;
    d.type = fieldTypeOf(c);
    if (d.type == FieldType::String) d.size = c.length / bpc;
    if (c.scale < 0) {
      // SQL dialect 1 keeps a NUMERIC of more than 9 digits as a double: 15 digits.
      d.scale = -c.scale;
      d.precision = c.type == db::SqlType::Short ? 4
                    : c.type == db::SqlType::Long ? 9
                    : c.type == db::SqlType::Int64 ? 18
                                                   : 15;
    }
    defs.push_back(d);
    m_colOf.push_back(i);
    m_storage.push_back(storageType(d.type));
  }
  setFieldDefs(defs);
  clearRows();
}

void SqlDataSet::clearRows() {
  m_rows.clear();
  m_written.clear();
}

void SqlDataSet::doClose() {
  clearRows();
  if (m_stmt[Select]) {
    try {
      m_stmt[Select]->close();
    } catch (const db::Error&) {
      // the cursor may already be gone with its transaction
    }
  }
}

bool SqlDataSet::fetchSource() {
  db::Query& q = *m_stmt[Select];
  if (!q.next()) return false;
  // Each row: its length, then the statement's compact form of it, written
  // into room for the longest row in one pass.
  unsigned char* slot = m_rows.reserve(sizeof(qint32) + size_t(q.compactRowMaxSize()));
  const qint32 len = q.copyCompactRow(reinterpret_cast<char*>(slot + sizeof len));
  std::memcpy(slot, &len, sizeof len);
  // Takes only the bytes used, not the room reserved: a compact row of 30 bytes needs 4 + 30 = 34,
  // which RowStore rounds to 36.
  m_rows.commit(sizeof len + size_t(len));
  return true;
}

db::DirectValue SqlDataSet::sourceDirect(int row, int i) const {
  // Tested before the slot is touched: for a row written here the fetched bytes are out of date,
  // and an inserted row has a null slot.
  if (!m_written.empty() && m_written.count(row)) return {};
  const unsigned char* slot = m_rows.row(size_t(row));
  qint32 len;
  std::memcpy(&len, slot, sizeof len);
  return m_stmt[Select]->readCompact(reinterpret_cast<const char*>(slot + sizeof len), len, m_colOf[i]);
}

QVariant SqlDataSet::sourceValue(int row, int i) const {
  if (!m_written.empty()) {
    const auto it = m_written.find(row);
    if (it != m_written.end()) return it->second[i];
  }
  const unsigned char* slot = m_rows.row(size_t(row));
  qint32 len;
  std::memcpy(&len, slot, sizeof len);
  QVariant v = m_stmt[Select]->decodeCompact(reinterpret_cast<const char*>(slot + sizeof len), len, m_colOf[i], true);
  if (v.isValid() && !v.isNull() && v.metaType() != m_storage[i]) v = field(i).convert(v);
  return v;
}

// Every parameter of the statement is bound at each run: the values of the run
// before are replaced in place (by the names as the statement keeps them), not
// cleared and looked up again.
void SqlDataSet::bindRow(db::Query& q, const std::vector<QVariant>& values, const std::vector<QVariant>& oldValues) {
  for (const QString& p : q.paramNames()) {
    QVariant v;
    Field* f = nullptr;
    // OLD_X takes the old value of field X, then a field of the full name is tried, then the
    // dataset's params. With ID changed from 5 to 7, :OLD_ID binds 5 and :ID binds 7. A name found
    // nowhere fails instead of being bound as null.
    if (p.startsWith(QLatin1String("OLD_")) && (f = findField(p.mid(4))) && !f->isCalculated()) {
      v = oldValues[f->index()];
    } else if ((f = findField(p)) && !f->isCalculated()) {
      v = values[f->index()];
    } else if (m_params.contains(p)) {
      v = m_params.value(p).value();
    } else {
      fail(QString("parametro %1 sconosciuto").arg(p));
    }
    if (isNullValue(v))
      q.bindNull(p);
    else
      q.bind(p, v);
  }
}

void SqlDataSet::copyResult(db::Query& q, std::vector<QVariant>& values) {
  // Columns are matched to fields by name, so a RETURNING or refresh statement may give part of
  // the row in any order; fields it does not name keep what values already holds.
  for (int c = 0; c < q.columnCount(); ++c) {
    Field* f = findField(q.columns()[c].name);
    if (!f || f->isCalculated()) continue;
    const QVariant v = q.variant(c);
    values[f->index()] = isNullValue(v) ? QVariant() : f->convert(v);
  }
}

void SqlDataSet::runSavepoint(const char* sql) {
  // One prepared statement per savepoint command, kept for the next post.
  const QString text = QString::fromLatin1(sql);
  auto it = m_savepoints.find(text);
  if (it == m_savepoints.end()) {
    auto q = std::make_unique<db::Query>(m_db, m_tr);
    q->setSQL(text);
    it = m_savepoints.emplace(text, std::move(q)).first;
  }
  it->second->execute();
}

void SqlDataSet::writeInSavepoint(db::Transaction* tr, const std::function<void()>& work) {
  // A failed write, refresh or commit undoes only itself: the row keeps its typed
  // values and the transaction stays usable.
  bool savepoint = false;
  try {
    runSavepoint("SAVEPOINT LM_DATASET_POST");
    savepoint = true;
    work();
    if (m_commitOnPost)
      tr->commitRetaining();
    else
      runSavepoint("RELEASE SAVEPOINT LM_DATASET_POST");
  } catch (...) {
    // Rolls back only if the savepoint was set. A rollback that itself fails is swallowed, so the
    // first error is the one reported.
    if (savepoint) {
      try {
        runSavepoint("ROLLBACK TO SAVEPOINT LM_DATASET_POST");
      } catch (...) {
      }
    }
    // Another workstation's row: the user reads Italian, the log the engine's text.
    try {
      // The inner handler has ended, so this rethrows the error that entered the outer catch, to
      // sort it by type: a db::Error may be replaced by a write conflict, other exceptions pass on
      // unchanged.
      throw;
    } catch (const db::Error& e) {
      ThrowIfWriteConflict(e, objectName());
      throw;
    }
  }
}

int SqlDataSet::writeRow(bool inserting, int row, std::vector<QVariant>& values, const std::vector<QVariant>& oldValues) {
  db::Query& q = statement(inserting ? Insert : Modify);
  db::Transaction* tr = transaction();
  tr->startIfNeeded();
  // The work goes on in a copy, so a failure leaves the caller's values untouched.
  std::vector<QVariant> result = values;
  writeInSavepoint(tr, [&] {
    bindRow(q, values, oldValues);
    q.execute();
    if (q.columnCount() > 0) {  // RETURNING
      if (q.next()) copyResult(q, result);
      q.close();
    } else if (!inserting && q.rowsAffected() == 0) {
      fail("il record è stato modificato o cancellato da un altro utente");
    }
    if (!m_sql[Refresh].trimmed().isEmpty()) {
      db::Query& r = statement(Refresh);
      // Bound with result, not values, so that a key filled in by RETURNING finds the row just
      // written.
      bindRow(r, result, oldValues);
      r.execute();
      if (r.next()) copyResult(r, result);
      r.close();
    }
  });
  values = result;
  if (inserting) {  // no message buffer: read from m_written
    // The index is read before appendEmpty adds the slot. The null slot keeps later fetched rows
    // from taking the same number.
    row = int(m_rows.size());
    m_rows.appendEmpty();
  }
  m_written[row] = std::move(result);
  return row;
}

void SqlDataSet::keepWritten(const std::vector<std::pair<int, std::vector<std::pair<int, QVariant>>>>& rows) {
  if (rows.empty()) return;
  const int width = dataFieldCount();
  for (const auto& [pos, values] : rows) {
    const int row = sourceRowAt(pos);
    if (row < 0) continue;
    auto it = m_written.find(row);
    if (it == m_written.end()) {
      // Once a row is in m_written it answers for all data fields, so it is first filled with the
      // present values and then changed.
      std::vector<QVariant> all(static_cast<size_t>(width));
      for (int i = 0; i < width; ++i) all[size_t(i)] = sourceValue(row, i);
      it = m_written.emplace(row, std::move(all)).first;
    }
    for (const auto& [field, value] : values)
      if (field >= 0 && field < width) it->second[size_t(field)] = value;
  }
  rowsRewritten();
}

void SqlDataSet::deleteRow(int row) {
  db::Query& q = statement(Delete);
  db::Transaction* tr = transaction();
  tr->startIfNeeded();
  std::vector<QVariant> values(dataFieldCount());
  // The stored row serves as both new and old values, so :ID and :OLD_ID in the delete statement
  // bind the same value.
  for (int i = 0; i < dataFieldCount(); ++i) values[i] = sourceValue(row, i);
  writeInSavepoint(tr, [&] {
    bindRow(q, values, values);
    q.execute();
  });
  m_written.erase(row);
}

void SqlDataSet::setMasterSource(DataSet* master) {
  for (const auto& c : m_masterLinks) disconnect(c);
  m_masterLinks.clear();
  m_master = master;
  if (!master) return;
  m_masterLinks << connect(master, &DataSet::scrolled, this, [this] { masterMoved(); });
  m_masterLinks << connect(master, &DataSet::dataSetChanged, this, [this] { masterMoved(); });
  m_masterLinks << connect(master, &DataSet::rowChanged, this, [this](int pos) {
    // The position is 0-based while recNo counts from 1: record 5 is position 4. Changes to other
    // master rows do not concern this dataset.
    if (m_master && pos == m_master->recNo() - 1) masterMoved();
  });
  m_masterLinks << connect(master, &QObject::destroyed, this, [this] {
    // QObject emits destroyed from its own destructor, when the DataSet part is already gone, so
    // the pointer is dropped without being used.
    m_master = nullptr;
    m_masterLinks.clear();
  });
}

void SqlDataSet::masterMoved() {
  if (!m_master || !m_master->active() || !active()) return;
  bool changed = false;
  for (const QString& p : paramNames()) {
    Field* f = m_master->findField(p);
    if (!f) continue;
    const QVariant v = f->value();
    Param& param = paramByName(p);
    // Null is compared separately, since a null variant can compare equal to a zero or empty
    // value.
    if (param.value() != v || param.isNull() != isNullValue(v)) {
      param.setValue(v);
      changed = true;
    }
  }
  if (!changed) return;
  close();
  open();
}

}  // namespace ds
