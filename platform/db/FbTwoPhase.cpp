/*
 * Reduces the list to distinct active transactions, then commits a single one directly or takes
 * several through a prepare round and a commit round.
 */
#include "FbTwoPhase.h"

#include "FbInternal.h"

namespace db {

void CommitTogether(const QList<Transaction*>& transactions) {
  QList<Transaction*> active;
  // Null, inactive and repeated entries are dropped, so no transaction is prepared or committed
  // twice.
  for (Transaction* t : transactions)
    if (t && t->inTransaction() && !active.contains(t)) active << t;
  if (active.size() == 1) {
    active.first()->commit();
    return;
  }
  try {
    for (Transaction* t : active) {
      fb::Status st;
      t->impl()->handle()->prepare(&st, 0, nullptr);
      st.check(QStringLiteral("Preparazione del salvataggio"));
    }
  } catch (...) {
    for (Transaction* t : active) {
      // A failing rollback must not stop the others or replace the original error.
      try {
        t->rollback();
      } catch (...) {
      }
    }
    throw;
  }
  // Every one is prepared: the engine keeps each commit.
  for (Transaction* t : active) t->commit();
}

}  // namespace db
