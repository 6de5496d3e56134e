// Writes that several programs may try at once, and Firebird's answers when
// another one got there first.
#include <ibase.h>

#include "FbWriteOnce.h"

namespace db {

bool isKeyViolation(const Error& e) {
  return e.gdscode() == isc_unique_key_violation || e.gdscode() == isc_no_dup;
}

bool isRowConflict(const Error& e) {
  const int c = e.gdscode();
  return c == isc_deadlock || c == isc_lock_conflict || c == isc_update_conflict || c == isc_lock_timeout ||
         c == isc_concurrent_transaction;
}

bool writeOnce(Database& database, const std::function<void(Transaction&)>& work, int lockTimeoutSeconds) {
  Transaction tr(&database);
  tr.setDefaultAction(TxAction::Rollback);
  tr.setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("write"),
                QStringLiteral("wait"), QStringLiteral("lock_timeout=%1").arg(qMax(1, lockTimeoutSeconds))});
  tr.start();
  try {
    work(tr);
    tr.commit();
    return true;
  } catch (const Error& e) {
    if (tr.inTransaction()) {
      try {
        tr.rollback();
      } catch (const Error&) {
      }
    }
    if (isKeyViolation(e) || isRowConflict(e)) return false;
    throw;
  }
}

}  // namespace db
