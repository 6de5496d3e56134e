/*
 * Builds the select text by filling one template.
 */
#include "KeyOrderedSelect.h"

namespace db {

QString KeyOrderedSelect(const QString& table, const QStringList& key, const QString& where, const QString& orderBy) {
  QStringList join;
  for (const QString& k : key) join << QStringLiteral("LM_ROW.%1 = LM_KEY.%1").arg(k);
  // All five strings go in through one arg() call, so a "%1" inside `where` stays as written.
  return QStringLiteral("select LM_ROW.* from (select %1 from %2 where %3\norder by %4) LM_KEY\njoin %2 LM_ROW on %5")
      .arg(key.join(QStringLiteral(", ")), table, where, orderBy, join.join(QStringLiteral(" and ")));
}

}  // namespace db
