#pragma once
// Words Firebird 3 reserves: a column or table name that is one of them cannot
// stand bare in a statement (dialect 1) and is refused where a name comes from
// typed or imported text.
#include <QString>

namespace db {

bool IsReservedWord(const QString& name);  // case-insensitive

// A column name from typed or imported text: CheckedTableName, a leading
// letter, no reserved word. Empty when refused.
QString CheckedColumnName(const QString& name);

}  // namespace db
