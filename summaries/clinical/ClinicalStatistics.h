#pragma once
// TClinicalStatistics: the chart rows of the ticked data files that pass the clinical
// filters, with the patient's data, the prices and shares, and the one-row summary
// (counts, times, prices and their averages); the stock unloading of the listed
// treatments. No window.
#include <QHash>
#include <QVariant>
#include <vector>

#include "ClinicalRules.h"
#include "FileReading.h"
#include "MemDataSet.h"

struct TMagazzinoCalls;
namespace db {
class Database;
}

class TClinicalStatistics : public TFileReading {
public:
  TClinicalStatistics();
  ds::MemDataSet dxMemData1;  // the chart rows, key ContRec
  ds::MemDataSet dxMemData2;  // the summary, one row

  clinical::TClinicalFilter filter;
  bool prezzi = false;      // "Prezzi"
  bool scontati = true;     // "scontati" (else "di listino")
  bool applicaPerc = true;  // "Applica perc."
  double percOp = 0;        // the chosen operator's percentage
  // The patient categories: SIGLA -> ICONA (a null icon kept as a null value).
  QHash<QString, QVariant> categoryIcons;
  int ContRec = 0;

  // Empties both tables and reads each file (nullptr: not ticked) in turn; the summary
  // row with its averages; the rows sorted by Cognome, Nome. False when a file failed
  // or the load stopped.
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int file, db::Database* d);

  // "Magazzino": ApriConfig(handle), ScaricoDaTerapia for every listed row, ChiudiConfig.
  // Nothing on an empty list; a failing call throws and ends the loop (ChiudiConfig is
  // still called when ApriConfig succeeded).
  void ScaricaMagazzino(const TMagazzinoCalls& calls, quintptr handle);

private:
  struct Totals {
    int totali = 0, conPrezzi = 0, fatte = 0, daFare = 0;
    qint64 tempoTotale = 0;
    Currency prezzoTotale;
  } m_totals;
};
