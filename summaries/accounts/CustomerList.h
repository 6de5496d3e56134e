#pragma once
// TCustomerList: a year's customers or suppliers with the totals of their invoices or
// payments, tax code and VAT number, and the writes of a corrected tax code or VAT
// number back to the row's data file. No window.
#include <QString>
#include <functional>
#include <vector>

#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

class TCustomerList : public TFileReading {
public:
  TCustomerList();
  ds::MemDataSet kbmMemCliFor;  // one row per customer (or supplier) and address
  ds::MemDataSet kbmMemTot;     // the title row

  enum Kind { Clienti = 0, Fornitori = 1 };
  enum Totals { Fatture = 0, Pagamenti = 1 };
  Kind kind = Clienti;
  Totals totals = Fatture;
  QString anno;     // the year as typed
  QString minimo;   // the minimum taxable amount as typed, empty for none
  QString intest;   // heading code (bound), empty: every heading
  int ContRec = 0;
  // What the rows on show were read with (the year box takes effect at the next Load).
  struct Loaded {
    int year = 0, tipo = 1;
    QString intest;
  } loaded;

  // CONTAB.TIPO of the chosen kind and totals.
  int Tipo() const;
  QString Title() const;
  bool Load(const std::vector<db::Database*>& files, bool archive = false);
  bool CaricaClientiFile(int file, db::Database* d);

  // The writes behind an edit of the current row's "Cod.Fisc." or "PIVA/Cod Fisc"
  // (the file of its nfile). Archive rows and failures throw a std::runtime_error with
  // the text to show; nothing is written then.
  void WriteCodFisc(db::Database* file, int codiceCliente, const QString& value);
  // Only the CONTAB rows the list line sums: its customer, year, kind, heading and
  // former value.
  void WritePIVA(db::Database* file, int codiceCliente, const QString& oldValue, const QString& value);
};
