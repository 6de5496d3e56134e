#include "DMTableSql.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "FbDatabase.h"
#include "LogFile.h"
#include "SqlDataSet.h"

namespace {

// A name read from the catalogue as a statement must write it: quoted where the
// connection has quoted names (dialect 3 on both sides), bare in dialect 1, where
// only a plain upper-case name can exist. The name is also the parameter that
// carries the column's value, so it must be a word. Empty when the name cannot be
// written here.
QString sqlName(const QString& name, bool quote) {
  static const QRegularExpression word(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
  static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]{0,30}$"));
  if (quote) return word.match(name).hasMatch() ? '"' + name + '"' : QString();
  return plain.match(name).hasMatch() ? name : QString();
}

void buildStatements(ds::SqlDataSet& d, const QString& table) {
  db::Database* database = d.database();
  if (!database || !database->connected()) return;
  db::Transaction* tr = d.transaction();
  tr->startIfNeeded();
  QStringList cols;
  QMap<int, QString> keyAt;  // place in the key -> column
  for (const db::Database::TableColumn& c : database->tableColumns(table, tr)) {
    cols << c.name;
    if (c.keyPosition >= 0) keyAt.insert(c.keyPosition, c.name);
  }
  const QStringList keys = keyAt.values();
  if (cols.isEmpty() || keys.isEmpty()) return;

  const bool quote = database->sqlDialect() == 3 && database->info().sqlDialect == 3;
  const QString name = sqlName(table, quote);
  const QStringList names = QStringList(cols) << table;
  for (const QString& c : names)
    if (sqlName(c, quote).isEmpty()) {
      // Rows written without that column would lose it: the dataset stays read-only.
      WriteLogLine(QStringLiteral("Tabella %1: il nome %2 non si può usare nelle istruzioni, tabella in sola lettura")
                       .arg(table, c),
                   QStringLiteral("messaggi"));
      return;
    }
  QStringList columns, params, sets, where;
  for (const QString& c : cols) {
    columns << sqlName(c, quote);
    params << ':' + c;
    sets << sqlName(c, quote) + " = :" + c;
  }
  for (const QString& k : keys) where << sqlName(k, quote) + " = :OLD_" + k;
  d.setInsertSQL(QString("insert into %1 (%2) values (%3)").arg(name, columns.join(", "), params.join(", ")));
  d.setModifySQL(QString("update %1 set %2 where %3").arg(name, sets.join(", "), where.join(" and ")));
  d.setDeleteSQL(QString("delete from %1 where %2").arg(name, where.join(" and ")));
}

}  // namespace

void MakeTableWritable(ds::SqlDataSet& dataSet, const QString& table) {
  const QString t = table.toUpper();
  auto previous = dataSet.beforeOpen;
  dataSet.beforeOpen = [t, previous](ds::DataSet& d) {
    if (previous) previous(d);
    auto& s = static_cast<ds::SqlDataSet&>(d);
    if (s.insertSQL().isEmpty()) buildStatements(s, t);
  };
}
