#pragma once
// What the engine says a prepared statement is: callers that run text typed by a
// user (free queries) decide by the engine's answer, not by the text's first word.
#include "FbDatabase.h"

namespace db {

enum class StatementKind { Select, SelectForUpdate, Insert, Update, Delete, Ddl, ExecProcedure, Other };

// Prepares the statement when needed (throws db::Error when it does not prepare,
// for example two statements in one text) and gives its kind.
StatementKind statementKind(Query& q);

}  // namespace db
