#pragma once
// TSpesometroList: the VAT communication list (dxMemData1) built from the payments of
// kinds 0 and 8 of the data files, filtered by minimum amounts, and exchanged with the
// "*.TArt21" file; the settings file "spesometro.ini". No window.
#include <QDate>
#include <QString>
#include <vector>

#include "../accounts/FileReading.h"
#include "MemDataSet.h"
#include "TArt21.h"

namespace db {
class Database;
class Query;
}

namespace fiscal {

struct TSpesometroSelection {
  bool periodoSelezionato = false;  // "Periodo Selezionato": dal..al; otherwise the year
  QDate dal, al;
  int anno = 0;
  int tipo = 0;                     // 0 "Tutti i movimenti", 1 "Solo Clienti", 2 "Solo Fornitori"
  QString intest;                   // heading code, empty: every heading (bound)
  Currency impMin = Currency::fromInt(3000), impMinFraz, impMinCorr;  // 0: no filter
};

// What "spesometro.ini" [setup] keeps, as the controls' texts.
struct TSpesometroSettings {
  QString anno, iva, cf, ragSoc, prov, comune;
  QString impMin = QStringLiteral("3000"), impMinFraz = QStringLiteral("0"), impMinCorr = QStringLiteral("0");
  int periodo = 2;  // index of "Periodo" (2: the year before the current one)
  bool read = false;      // the file existed
  static QString FileName();  // beside the program
  // Missing keys keep the defaults of the table.
  static TSpesometroSettings Read(const QString& fileName = FileName());
  void Write(const QString& fileName = FileName()) const;
};

class TSpesometroList : public TFileReading {
public:
  TSpesometroList();
  ds::MemDataSet dxMemData1;
  int ContRec = 0;
  QString strQuery;

  // The statement of a selection (heading and dates bound).
  static QString SelectionQuery(const TSpesometroSelection& sel);
  // Empties the list (ContRec reset).
  void Clear();
  // Adds the selection of each file (nullptr skipped); a file that fails is rolled back
  // and named through onFileError, its rows read before the failure kept. False when one
  // failed or the load was stopped.
  bool Load(const TSpesometroSelection& sel, const std::vector<db::Database*>& files);
  bool CaricaMovimentiFile(const TSpesometroSelection& sel, int file, db::Database* d);
  // The rows of one result (file position i from 0).
  void AggiungiMovimenti(const TSpesometroSelection& sel, db::Query& q, int file);

  // The rows in list order for the file, and the rows of a file read into the list
  // (emptied first; nFile, Codice, ID, Cartella and Anagrafica stay empty).
  std::vector<TArt21Row> Rows();
  void LoadRows(const std::vector<TArt21Row>& rows);
};

}  // namespace fiscal
