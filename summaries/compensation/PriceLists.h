#pragma once
// The price-list tables of the configuration database as the compensation and the
// price-list analysis read them: the catalogue's "COD" relations (names checked before
// they reach a statement), the default list of LISTINODEF, and the variable cost of a
// treatment code looked up once per code.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "Currency.h"

namespace db {
class Database;
class Transaction;
}

namespace compens {

// The relations whose name starts with "COD", trimmed, in the catalogue's order; a name
// refused by db::CheckedTableName is left out.
QStringList ElencoCod(db::Database& config, db::Transaction* tr);
// PREZZIARIO of LISTINODEF's first row ("order by modulo"), trimmed; empty when none.
QString DefaultPriceList(db::Database& config, db::Transaction* tr);

// COSTOLAB + COSTOMAT of a code: the default table first (its row of the code with the
// lowest PROGRESSIVO), then the other lists in catalogue order (their main row of the
// code, the code bound). Each code is looked up once; none when no table knows it.
class TVariableCosts {
public:
  TVariableCosts(db::Database* config, db::Transaction* tr, const QString& defaultTable, const QStringList& tables);
  std::optional<Currency> Of(const QString& code);
  void Clear();  // forget what was read (a new run)

private:
  void loadDefault();
  db::Database* m_db;
  db::Transaction* m_tr;
  QString m_default;
  QStringList m_others;
  bool m_defaultLoaded = false;
  QHash<QString, Currency> m_defaultCosts;
  QHash<QString, std::optional<Currency>> m_cache;
};

}  // namespace compens
