#pragma once
// TOperatorBalance: the money records of the period that carry an operator (receipts
// and payments) and their totals per operator. No window.
#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TOperatorBalance : public TFileReading {
public:
  TOperatorBalance();
  ds::MemDataSet dxMemOp;     // Sigla, Descrizione, Perc
  ds::MemDataSet dxMemData1;  // the movements
  ds::MemDataSet dxMemData2;  // totals per operator (Saldo = Entrate - Uscite)

  QDate D1, D2;
  QString operatore;  // empty: every operator
  bool incassi = true, pagamenti = true;
  QHash<QString, QString> desks, accounts;  // descriptions of cash desks and accounts by code

  void AddOperator(const QString& sigla, const QString& descrizione, int perc);
  // Empties the movements, loads every file (nullptr: skipped), then the totals.
  // With neither receipts nor payments asked nothing is listed. False when a file failed
  // or the load stopped.
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int file, db::Database* d);
  void CalcolaTotali();
};
