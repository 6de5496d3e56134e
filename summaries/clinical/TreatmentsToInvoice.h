#pragma once
// TTreatmentsToInvoice: what is done but not yet invoiced at a date, from the starting
// balance in force: the treatments done since the balance not covered by an invoice
// dated on or before the date (first pass), and those done before it and invoiced in
// the span, negated (second pass); the balance box; the invoices of a treatment; and
// the two repairs of older data (invoice lines linked to their treatments, the
// invoice date written into the treatment). No window.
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
namespace ds {
class DataSet;
}

class TTreatmentsToInvoice : public TFileReading {
public:
  TTreatmentsToInvoice();
  ds::MemDataSet dxMemData1;  // the list, key ContRec
  ds::MemDataSet dxMemData2;  // the balance box, one row

  QDate d1;      // first day counted (the day after the balance); invalid: no balance
  QDate d2;      // the chosen date
  QDate dsaldo;  // the balance's date; invalid: none
  int ContRec = 0;
  bool riportaSaldo = true;  // "Riporta saldo nella lista"
  // Progress of a pass: second, the row reached, the rows the pass counts.
  std::function<void(bool second, int i, int n)> progress;

  // The balance in force at chosen among the balances (DATA_SALDO, IMPORTO, any order of
  // rows): d1, d2, dsaldo and the balance box (the period's amounts back to 0).
  void CalcolaSaldoIniziale(ds::DataSet& balances, const QDate& chosen);
  // The list and the balance's period and total over the files (nullptr: not ticked).
  bool Avvia(const std::vector<db::Database*>& files);
  bool ElaboraFile(int file, db::Database* d);
  // The carry-forward row ("+", the starting balance) appended, or inserted at the top.
  void AddCarryForward(bool atTop);
  // "Riporta saldo nella lista" changed: the carry-forward row put at the top or removed.
  void ShowCarryForward(bool on);

  // The statements, as run (for the benchmark's bare run and the tests).
  QString ListStatement() const;
  QString CountStatement() const;
  static QString SecondPassStatement();
  static QString SecondPassCountStatement();

  // "Aggiorna dettaglio fattura con id ter": for each listed row invoiced (idfatt > 1),
  // the first unlinked line of its invoice with its code gets the row's AUTOID, each
  // committed. fileOf gives the connection of a position (nullptr: skipped). The first
  // failure is thrown; earlier updates stay. Throws "Avviare prima la query di
  // statistica" when the list was never computed.
  void AggiornaIdTer(const std::function<db::Database*(int file)>& fileOf);
  // "Aggiorna data fattura nella prestazione": the invoice's date into every invoiced
  // treatment without one, in each file; the first failure is thrown.
  static void AggiornaDataFattura(const std::vector<db::Database*>& files);
  // The invoices of treatment id in file: (date, number) rows.
  static std::vector<std::pair<QDate, QString>> FattureDellaPrestazione(db::Database& file, int id);

  bool computed = false;  // Avvia ran at least once

private:
  void ElaboraPassata(int file, db::Database* d, db::Transaction* tr, bool second);
  std::vector<QVariant> CarryForwardRow();
  Currency m_saldoPeriodo;
};
