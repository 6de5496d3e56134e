/*
 * Copies the connection settings in the constructor, so run() can open its own attachment without
 * using the caller's database object.
 */
#include "RicThread.h"

#include "FbDatabase.h"
#include "MemDataSet.h"

namespace registers {

TRicThread::TRicThread(db::Database& config, ds::MemDataSet& dsdet, QObject* parent)
    : QThread(parent), m_name(config.databaseName()), m_params(config.params()), m_dialect(config.sqlDialect()),
      m_dsdet(dsdet) {}

void TRicThread::run() {
  if (isInterruptionRequested()) return;
  QList<TReminder> rows;
  try {
    db::Database own;
    own.setDatabaseName(m_name);
    own.setParams(m_params);
    own.setSqlDialect(m_dialect);
    own.open();
    rows = ReadReminders(own);
    own.close();
  } catch (const std::exception& e) {
    ErrorText = QString::fromUtf8(e.what());
  }
  // Runs after a caught error too: rows is then still empty, unless only the close failed, and
  // ErrorText holds the reason.
  FillDueList(m_dsdet, rows, Today, FilterOp, FilterWorkstation, Dismissal, [this] { return isInterruptionRequested(); });
}

}  // namespace registers
