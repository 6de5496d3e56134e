#pragma once
// Write statements for a settings dataset that reads a whole table
// ("select * from T ..."): built from the table's columns and primary key the
// first time the dataset opens, so that the statements follow the schema of
// the database in use. A table without a primary key stays read-only.
namespace ds {
class SqlDataSet;
}
class QString;

void MakeTableWritable(ds::SqlDataSet& dataSet, const QString& table);
