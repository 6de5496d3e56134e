/*
 * Trims the name and matches it whole; lower case is refused, not converted.
 */
#include "TableName.h"
#include <QRegularExpression>

namespace db {

QString CheckedTableName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Z0-9_]{1,31}$"));
  const QString n = name.trimmed();
  return re.match(n).hasMatch() ? n : QString();
}

}  // namespace db
