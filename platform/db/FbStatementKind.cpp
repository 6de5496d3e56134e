/*
 * Translates the statement type the engine reports for a prepared query into a StatementKind.
 */
#include "StatementKind.h"

#include <ibase.h>

#include "FbInternal.h"

namespace db {

StatementKind statementKind(Query& q) {
  q.prepare();
  switch (queryStatementType(q.impl())) {
    case isc_info_sql_stmt_select: return StatementKind::Select;
    case isc_info_sql_stmt_select_for_upd: return StatementKind::SelectForUpdate;
    case isc_info_sql_stmt_insert: return StatementKind::Insert;
    case isc_info_sql_stmt_update: return StatementKind::Update;
    case isc_info_sql_stmt_delete: return StatementKind::Delete;
    case isc_info_sql_stmt_ddl: return StatementKind::Ddl;
    case isc_info_sql_stmt_exec_procedure: return StatementKind::ExecProcedure;
    // Types without a case of their own, such as commit, rollback or savepoint statements, end up
    // here.
    default: return StatementKind::Other;
  }
}

}  // namespace db
