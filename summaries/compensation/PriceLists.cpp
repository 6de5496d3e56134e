/*
 * Finds the price-list tables by name and answers what a treatment code costs. Table names are put
 * into the SQL text itself, as they cannot be bound like values, so each passes
 * db::CheckedTableName first. TVariableCosts splits the names into one default and its fallbacks
 * when built, reads the default whole at the first request, and queries the fallbacks one code at
 * a time.
 */
#include "PriceLists.h"

#include "FbDatabase.h"
#include "TableName.h"

namespace compens {

QStringList ElencoCod(db::Database& config, db::Transaction* tr) {
  db::Query q(&config, tr);
  q.setSQL(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and "
                          "RDB$RELATION_NAME starting with 'COD' order by RDB$RELATION_NAME"));
  q.execute();
  QStringList out;
  while (q.next()) {
    const QString name = db::CheckedTableName(q.value(0).asString());
    if (!name.isEmpty()) out << name;
  }
  q.close();
  return out;
}

QString DefaultPriceList(db::Database& config, db::Transaction* tr) {
  db::Query q(&config, tr);
  q.setSQL(QStringLiteral("select PREZZIARIO from LISTINODEF order by modulo"));
  q.execute();
  QString out;
  if (q.next()) out = q.value(0).asString().trimmed();
  q.close();
  return out;
}

TVariableCosts::TVariableCosts(db::Database* config, db::Transaction* tr, const QString& defaultTable,
                               const QStringList& tables)
    : m_db(config), m_tr(tr), m_default(db::CheckedTableName(defaultTable)) {
  for (const QString& t : tables)
    if (t != m_default && !db::CheckedTableName(t).isEmpty()) m_others << t;
  // With the default cleared, loadDefault reads nothing and codes are sought in m_others alone.
  if (!m_default.isEmpty() && !tables.contains(m_default)) m_default.clear();  // not a price list
}

void TVariableCosts::Clear() {
  m_cache.clear();
  m_defaultCosts.clear();
  m_defaultLoaded = false;
}

void TVariableCosts::loadDefault() {
  m_defaultLoaded = true;
  if (m_default.isEmpty() || !m_db) return;
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("select terapia, COSTOLAB, COSTOMAT from ") + m_default + QStringLiteral(" order by PROGRESSIVO"));
  q.execute();
  while (q.next()) {
    const QString code = q.value(0).asString();
    // Rows arrive by rising PROGRESSIVO and the first is kept: with 50 + 10 on row 0 and 5 + 5 on
    // row 1, the code costs 60.
    if (!m_defaultCosts.contains(code)) m_defaultCosts.insert(code, q.value(1).asCurrency() + q.value(2).asCurrency());
  }
  q.close();
}

std::optional<Currency> TVariableCosts::Of(const QString& code) {
  if (auto it = m_cache.constFind(code); it != m_cache.constEnd()) return *it;
  if (!m_defaultLoaded) loadDefault();
  std::optional<Currency> cost;
  if (auto it = m_defaultCosts.constFind(code); it != m_defaultCosts.constEnd()) {
    // A default cost of zero is still an answer and ends the search here.
    cost = *it;
  } else if (m_db) {
    for (const QString& t : m_others) {
      db::Query q(m_db, m_tr);
      q.setSQL(QStringLiteral("select COSTOLAB,COSTOMAT from ") + t +
               QStringLiteral(" where progressivo = 0 and terapia = :TERAPIA"));
      q.bind(QStringLiteral("TERAPIA"), code);
      q.execute();
      if (q.next()) cost = q.value(0).asCurrency() + q.value(1).asCurrency();
      q.close();
      if (cost) break;
    }
  }
  // An empty result is stored too, so an unknown code does not go through the fallback tables
  // again.
  m_cache.insert(code, cost);
  return cost;
}

}  // namespace compens
