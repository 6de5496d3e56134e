#pragma once
// Writes that several programs may try at once (seed rows, first-use changes),
// and Firebird's answers when another program got to a row first.
#include <functional>

#include "FbDatabase.h"

namespace db {

// A primary or unique key already holds the value (committed, or written by a
// transaction that committed while this one waited for it).
bool isKeyViolation(const Error& e);
// A row another transaction changed or holds: update conflict, deadlock, lock
// conflict, lock time-out.
bool isRowConflict(const Error& e);

// `work` runs in a transaction of its own on `database`, read committed, that
// waits at most `lockTimeoutSeconds` for a row another program is writing, and
// is committed. When `work` meets such a row (isKeyViolation or isRowConflict)
// everything it did is rolled back and false is returned: the other program's
// rows stand. Any other error is rolled back and reaches the caller.
bool writeOnce(Database& database, const std::function<void(Transaction&)>& work, int lockTimeoutSeconds = 30);

}  // namespace db
