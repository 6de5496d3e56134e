#pragma once
// TCostsIncurred: the folders' costs of the period (movements without cash, kind 11, of
// customers) with operator, compensation and paid marks, and the paid mark written
// back. No window.
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "Currency.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TCostsIncurred : public TFileReading {
public:
  TCostsIncurred();
  ds::MemDataSet dxMemData1;  // the costs
  ds::MemDataSet dxMemData2;  // "Totale ": Saldo

  enum PaidFilter { Tutti = 0, Pagati = 1, NonPagati = 2 };
  QDate D1, D2;
  QString operatore;  // empty: every cost, with or without an operator
  PaidFilter pagato = Tutti;
  int ContRec = 0;
  Currency Saldo;

  bool Load(const std::vector<db::Database*>& files);
  bool CaricaCostiFile(int file, db::Database* d);
  // Marks the current row's cost paid in file (throws on failure, the row unchanged).
  void MarkPaid(db::Database* file);
};
