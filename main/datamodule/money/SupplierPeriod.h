#pragma once
// Deleting a settled period of the supplier accounts from every open data file.
#include <QDate>
#include <QString>
#include <stdexcept>
#include <vector>

namespace db {
class Database;
}

namespace money {

struct TPeriodoForn {
  QDate dal, al;               // both included
  bool pagamenti = true;       // supplier payments (TIPO 8)
  bool fatturePagate = true;   // paid supplier invoices (TIPO 7, PAGATO '1')
  bool scadenze = true;        // paid due dates (TIPO 2, PAGATO '1') of suppliers only
};

// The delete statement of the ticked boxes (dates bound as :d1, :d2); empty when none is ticked.
QString StatementPeriodoForn(const TPeriodoForn& p);

// A data file that failed: the files before it stay deleted and committed.
class TPeriodoFornError : public std::runtime_error {
public:
  TPeriodoFornError(int fileIndex, const QString& file, const QString& message);
  int fileIndex;
  QString file;
};

// One bound statement per file, each in a transaction of its own; rows deleted in all.
int EliminaPeriodoForn(const std::vector<db::Database*>& files, const TPeriodoForn& p);

}  // namespace money
