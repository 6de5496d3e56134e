/*
 * Derives the insert, update and delete statements of a dataset from the Firebird system tables,
 * so that its rows can be written back to one table. MakeTableWritable only installs a beforeOpen
 * hook; the catalogue is read at opening, on the dataset's own connection and transaction. Without
 * a connection, columns or a primary key the statements stay unset.
 */
#include "DMTableSql.h"

#include <QStringList>

#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace {

void buildStatements(ds::SqlDataSet& d, const QString& table) {
  db::Database* database = d.database();
  if (!database || !database->connected()) return;
  db::Transaction* tr = d.transaction();
  tr->startIfNeeded();
  db::Query q(database, tr);
  q.setSQL("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION");
  q.bind("T", table);
  q.execute();
  QStringList cols;
  while (q.next()) cols << q.value(0).asString();
  q.close();
  q.setSQL(
      "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = "
      "c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' order by "
      "s.RDB$FIELD_POSITION");
  q.bind("T", table);
  q.execute();
  QStringList keys;
  while (q.next()) keys << q.value(0).asString();
  q.close();
  if (cols.isEmpty() || keys.isEmpty()) return;

  QStringList params, sets, where;
  for (const QString& c : cols) {
    params << ':' + c;
    sets << c + " = :" + c;
  }
  // Key columns are in the set list too, so the condition needs its own parameter name: ID gives
  // "ID = :ID" there and "ID = :OLD_ID" here.
  for (const QString& k : keys) where << k + " = :OLD_" + k;
  d.setInsertSQL(QString("insert into %1 (%2) values (%3)").arg(table, cols.join(", "), params.join(", ")));
  d.setModifySQL(QString("update %1 set %2 where %3").arg(table, sets.join(", "), where.join(" and ")));
  d.setDeleteSQL(QString("delete from %1 where %2").arg(table, where.join(" and ")));
}

}  // namespace

void MakeTableWritable(ds::SqlDataSet& dataSet, const QString& table) {
  // Firebird stores unquoted names in upper case, and the catalogue queries compare exactly.
  const QString t = table.toUpper();
  auto previous = dataSet.beforeOpen;
  dataSet.beforeOpen = [t, previous](ds::DataSet& d) {
    if (previous) previous(d);
    auto& s = static_cast<ds::SqlDataSet&>(d);
    // Statements already present, from the caller or an earlier opening, are kept.
    if (s.insertSQL().isEmpty()) buildStatements(s, t);
  };
}
