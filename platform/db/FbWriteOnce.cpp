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

bool DatabaseTurn::take(Database& database, int waitSeconds) {
  release();
  auto tr = std::make_unique<Transaction>(&database);
  tr->setDefaultAction(TxAction::Rollback);
  tr->setParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("write"),
                 QStringLiteral("wait"), QStringLiteral("lock_timeout=%1").arg(qMax(1, waitSeconds))});
  tr->start();
  try {
    Query q(&database, tr.get());
    q.setSQL(QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
    const QVariant comment = q.scalar();
    q.close();
    // COMMENT ON takes no parameter: the comment is written as a literal.
    QString text = comment.isNull() ? QStringLiteral("NULL") : comment.toString();
    if (!comment.isNull()) text = QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    q.setSQL(QStringLiteral("COMMENT ON DATABASE IS ") + text);
    q.execute();
  } catch (const Error& e) {
    try {
      tr->rollback();
    } catch (const Error&) {
    }
    // A metadata change that met another one's row: "unsuccessful metadata
    // update", then the deadlock or time-out that caused it.
    const QString m = e.message();
    if (isRowConflict(e) || (e.gdscode() == isc_no_meta_update &&
                             (m.contains(QLatin1String("deadlock")) || m.contains(QLatin1String("lock time-out")) ||
                              m.contains(QLatin1String("update conflicts")))))
      return false;
    throw;
  }
  m_tr = std::move(tr);
  return true;
}

void DatabaseTurn::release() {
  if (!m_tr) return;
  auto tr = std::move(m_tr);
  try {
    if (tr->inTransaction()) tr->rollback();
  } catch (const Error&) {
    // the connection is gone: so is the turn
  }
}

}  // namespace db
