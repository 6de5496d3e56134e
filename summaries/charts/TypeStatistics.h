#pragma once
// TTypeStatistics: the done treatments' prices of the ticked files summed by treatment
// type, treatment code or operator, with each group's share of the total (no window);
// ChangeTreatmentType: the type of a code's rows done in a period rewritten in files.
#include <QDate>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "ChartRules.h"
#include "Currency.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TTypeStatistics : public TFileReading {
public:
  TTypeStatistics();
  // Sigla, Tipologia, Importo, Perc ("Percentuale"), Nome (calculated: Sigla + " " + Tipologia)
  ds::MemDataSet dxMemData1;

  charts::TGrouping grouping = charts::TGrouping::Tipologia;
  bool listPrices = true;  // RGPrezzi: Prezzo, else PrezzoSC
  int rgFatt = 3;          // RGFatt: which done rows
  bool withDates = false;  // a time window on DataFatto
  QDate D1, D2;
  QString curFieldName;

  // Empties the table and prepares one row per (code, description), empty amount.
  void Prepare(const std::vector<std::pair<QString, QString>>& groups);
  // Sums every file (nullptr: skipped), then the shares. A file whose statement fails adds
  // nothing and is reported (onFileError); the others count. False when one failed or the
  // load stopped.
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int file, db::Database* d);
  // Shares of the total (Perc); false, nothing written, when the total is 0.
  bool CalcolaPerc(Currency* total = nullptr);
  // The rows' amounts, in table order (for the chart and the tests).
  std::vector<std::pair<QString, double>> Bars();
};

// The type of every row of code done between d1 and d2 set to type, in each file
// (nullptr: not asked); each file in its own committed transaction, a closed file
// connected first. The positions whose update failed go to onFail with the reason; the
// number of files changed is returned.
int ChangeTreatmentType(const std::vector<db::Database*>& files, const QString& code, const QString& type,
                        const QDate& d1, const QDate& d2, const std::function<void(int, const QString&)>& onFail);
