#pragma once
// The one check of a table name that is put into a statement as an identifier
// (price lists, agendas, imported tables, questionnaire columns): names come
// from the database, typed text or imported files and cannot be bound as
// parameters.
#include <QString>

namespace db {

// [A-Z0-9_], at most 31 characters, blanks around it dropped. Empty when refused.
QString CheckedTableName(const QString& name);

}  // namespace db
