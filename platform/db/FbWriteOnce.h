#pragma once
// Writes that several programs may try at once (seed rows, first-use changes),
// and Firebird's answers when another program got to a row first.
#include <functional>
#include <memory>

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

// Programs taking turns on a whole database for work that no table row can
// guard (a schema upgrade writes the rows it would lock): while one is held,
// another waits. Held by a transaction of its own that has rewritten the
// database's comment unchanged (the one system row a user may write), so a
// program that dies gives its turn up; nothing is ever committed. The work
// itself runs in other transactions of the same connection, or of others.
class DatabaseTurn {
public:
  // Waits at most `waitSeconds`. false when another program kept the turn that
  // long; the turn is then not held.
  bool take(Database& database, int waitSeconds);
  void release();
  bool held() const { return m_tr != nullptr; }
  ~DatabaseTurn() { release(); }

private:
  std::unique_ptr<Transaction> m_tr;
};

}  // namespace db
