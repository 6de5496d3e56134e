#pragma once
// The patient lists of the summaries program without windows: the registry list
// (patients or suppliers through the filter panel's choices), the recalls due in a
// month with their delays, the birthdays of a span, and the import of vCard rows into
// a data file. Each reads the ticked files in turn (FileReading): a file that fails
// is rolled back and reported, what it gave before stays.
#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

#include "FileReading.h"
#include "MemDataSet.h"
#include "VCard.h"

namespace db {
class Database;
}

// The filter panel of the registry list; every text is bound, never pasted.
struct TRegistryFilter {
  bool capoFamiglia = false;
  QString provincia;
  QString iniziale;     // surname's first letter; empty: every one
  QString categoria;    // FFLAG code; empty: every one
  QString convenzione;  // agreement description; empty: every one
  int stato = 0;        // 0 in care, 1 not in care, 2 not a patient, 3 every one
  bool dataFatto = false;
  QString azienda;
  QString dottore;  // operator code; empty: every one
  bool perData = false;
  QDate dal, al;
  bool soloEmail = false;
  int cliFor = 0;  // 0 customers, 1 suppliers
};

class TRegistryList : public TFileReading {
public:
  TRegistryList();
  // The list's fields (the SMS copy's table is made with the same).
  static void AddListFields(ds::MemDataSet& table);
  ds::MemDataSet dxMemData1;
  TRegistryFilter filter;
  QHash<int, QString> medici;         // ANAGRAFICA_ENTE: codice_ente -> rag_soc
  QHash<QString, QString> categorie;  // CATEGORY_AN: sigla -> descrizione
  int idrec = 0;

  // The statement for the current filter (the five lines and the filter lines).
  QString Statement() const;
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int index, db::Database* d);
};

class TRecallList : public TFileReading {
public:
  TRecallList();
  ds::MemDataSet dxMemData1;
  int curMese = 0;  // 0..11, 12 every recall
  int curAnno = 0;
  int stato = 1;    // IN_RICHIAMO: 0 not active, 1 active, 2 ended
  int venuti = 0;   // 0 every one, 1 only came to the last recall, 2 only did not
  QString motivo;   // contained in the reason; bound
  QDate today = QDate::currentDate();

  QString Statement() const;
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int index, db::Database* d);
};

class TBirthdayList : public TFileReading {
public:
  TBirthdayList();
  ds::MemDataSet dxMemData1;
  QDate D1, D2;
  QDate today = QDate::currentDate();
  bool Load(const std::vector<db::Database*>& files);
  bool ElaboraFile(int index, db::Database* d);
};

// vCard rows into ANAGRAFICA of a data file, in one transaction: a row whose personal
// code is there updates that patient with its non-empty values, any other becomes a
// new patient (code from COD_AN_GEN, customer, SMS and e-mail, in care, introduced
// today, a free personal code when it has none). Values are cut to the columns'
// widths. On failure everything is rolled back and the error thrown; the connection
// is closed afterwards in either case.
struct TVCardImportResult {
  int created = 0, updated = 0;
};
TVCardImportResult ImportVCardRows(db::Database& d, const std::vector<TVCardPatient>& rows, const QDate& today);
// The registry list's row as a card's patient (field names of the list).
TVCardPatient PatientOfRow(ds::DataSet& row);
// The cards of the table's rows (0-based positions; a row no longer there is
// skipped) into file, Windows-1252 with CR LF, written beside it and renamed over
// it; throws with the reason when it cannot be written.
void WriteVCardFile(const QString& file, ds::DataSet& table, const QList<int>& rows);
