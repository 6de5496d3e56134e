#pragma once
// Every column of a wide table's rows, in an order the engine reaches by sorting
// only the rows' keys. Firebird 3 sorts whole records: a money or chart row holds
// two kilobytes of declared text, and sorting 2,000 of them costs three times
// reading them. The keys are sorted in a derived table and each row is read by
// its primary key as the sorted keys come (a join whose outer stream is the
// derived table keeps its order).
#include <QString>
#include <QStringList>

namespace db {

// "select T.* from (select KEYS from TABLE where WHERE order by ORDER) K join TABLE T on ..."
// The columns are those of `select * from TABLE`. `where` is kept as written, line breaks
// included (callers that edit one of its lines find it where it was); `key` is the
// table's primary key, so that each sorted key reads one row.
QString KeyOrderedSelect(const QString& table, const QStringList& key, const QString& where, const QString& orderBy);

}  // namespace db
