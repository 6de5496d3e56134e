#pragma once
// TPriceListAnalysis: for each code of one price list, what the treatments done in the
// period over the ticked data files earned against their fixed cost (hourly cost x time),
// their variable costs (laboratory, material, the operator's share by the list's rule)
// and the margins. No window.
#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

#include "CompensationRules.h"
#include "Currency.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Transaction;
}

class TPriceListAnalysis : public TFileReading {
public:
  TPriceListAnalysis();
  ds::MemDataSet dxMemData1;

  QDate D1, D2;
  QString listino;                      // the chosen price list (a name of ElencoCod)
  QStringList listini;                  // the catalogue's price lists: listino must be one
  bool eliminaNonMovimentate = true;    // CheckBox1
  Currency costoOrario;
  QHash<QString, QString> tipologie;    // TIPOLOGIE: SIGLA -> DESCRIZIONE (TIPOLOOKUP)

  // Avvia: nothing (true) while no list is chosen; the list read from config, then the
  // files (nullptr: not ticked), then CompletaCosti. A list that cannot be read throws;
  // false when a file failed or the load stopped.
  bool Load(db::Database& config, db::Transaction* tr, const std::vector<db::Database*>& files);
  static QString AmountsSql();
  static QString QuantitiesSql();
  bool ElaboraFile(int file, db::Database* d);
  void CompletaCosti();

private:
  // SommaPrestazioni: one file's grouped rows into the sums of the list's codes.
  void SommaPrestazioni(const QHash<QString, std::pair<Currency, double>>& amounts,
                        const QHash<QString, int>& quantities);
};
