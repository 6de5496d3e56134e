#pragma once
// TEconomicCharts: one calendar year's customer and supplier invoices, or receipts and
// payments (with or without giros between cash desks), month by month over the ticked
// files or the accounting archive. No window.
#include <QString>
#include <QStringList>
#include <vector>

#include "ChartRules.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TEconomicCharts : public TFileReading {
public:
  TEconomicCharts();
  // Mese, Clienti, Fornitori, Saldo (calculated: Clienti - Fornitori, empty at 0)
  ds::MemDataSet dxMemDataFatt;

  charts::TEconomicKind kind = charts::TEconomicKind::Fatture;
  int year = 0;
  QString intest;  // heading code, empty: every heading

  // Empties the table, appends the twelve months and sums every file (nullptr skipped;
  // archive: the one file is the accounting archive). A failing file ends the run: it
  // is reported (onFileError) and the months summed so far stay. False when it failed or
  // stopped.
  bool CalcolaMesi(const std::vector<db::Database*>& files, bool archive, const QStringList& monthNames);
  void ElaboraFile(db::Database* d);
};
