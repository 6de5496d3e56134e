#pragma once
// TRicThread: picks the recurring reminders due today into the due list (MemTBRicorr)
// in the background. It reads RICORRENZE on an attachment of its own to the
// configuration database (never on the main thread's connection) and touches nothing
// else until it ends; the owner starts the notices from its finished() handler.
#include <QDate>
#include <QStringList>
#include <QThread>

#include "Registers.h"

namespace registers {

class TRicThread : public QThread {
public:
  // config names the database to attach to (its name and parameters are copied).
  TRicThread(db::Database& config, ds::MemDataSet& dsdet, QObject* parent = nullptr);
  // The reminder filter: the logged operator's code (empty: none logged) and this workstation.
  QString FilterOp, FilterWorkstation;
  QDate Today = QDate::currentDate();
  TDismissalOf Dismissal = AlertKeyDismissals();
  QString ErrorText;  // why the reminders could not be read; empty when they were

protected:
  void run() override;

private:
  QString m_name;
  QStringList m_params;
  int m_dialect;
  ds::MemDataSet& m_dsdet;
};

}  // namespace registers
