#pragma once
// TCompensation: what the practice owes each operator for the treatments of the period
// over the ticked data files (price or list price, agreement part, fixed and variable
// costs, general or per-type percentages, fixed amounts, extra compensations), the
// totals per operator with surcharge, withholding and stamp duty, and the paid marks
// written back. No window.
#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "CompensationRules.h"
#include "Currency.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Query;
}

namespace compens {
class TVariableCosts;
}

class TCompensation : public TFileReading {
public:
  TCompensation();
  ds::MemDataSet dxMemOp;     // the operators
  ds::MemDataSet dxMemData1;  // detail: one row per chart row or extra compensation
  ds::MemDataSet dxMemData2;  // totals per operator (Totale calculated)

  // --- options (the screen's controls)
  QDate D1, D2;
  QString operatore;         // empty: every operator ("<Tutti gli operatori>")
  int prest = 0;             // ComboBoxPrest: 0 all, 1 paid, 2 invoiced, 3 paid and invoiced
  int prezzi = 0;            // ComboBoxPrezzi: 0 applied price, 1 list price
  int stato = 0;             // ComboBoxStato: 0 in the quote, 1 kept out, 2 both
  bool chiuse = false;       // CBChiuse: the treatments of folders closed in the period
  bool percVar = false;      // CBPercVar enabled and checked
  int aem = 0;               // ComboBoxAEM: 0 none, 1 fixed, 2 variable, 3 both
  bool compensiExtra = false;  // CBCosti
  bool prestazioni = true;   // CBPrest
  int dateFilter = 0;        // ComboBoxDate: 0 date done, 1 date paid
  bool conv = false;         // CBConv
  int pagaOp = 0;            // CBPagaOp: 0 all, 1 to pay, 2 paid to the operator

  compens::TOperatorShares shares;  // of the chosen operator
  Currency costoOrario;
  compens::TFiscalSettings fiscal;
  compens::TVariableCosts* variableCosts = nullptr;  // none: no variable cost
  int ContRec = 0;

  // Which totals columns CalcolaFiscali shows.
  struct TFiscalColumns {
    bool rivalsa = false, ra = false, totale = false, bollo = false;
  };
  TFiscalColumns columns;

  void AddOperator(const QString& sigla, const QString& descrizione, int perc, int ftRivalsa, int ftRa,
                   const QString& nomeCompleto, const QString& mansione, const QString& cf, const QString& iscrOrdine);

  // The whole computation over the files (nullptr: not ticked); false when a file
  // failed or the load stopped. Detail sorted on "Data;Terapia;Progressivo;Cognome".
  bool Load(const std::vector<db::Database*>& files);
  QString TreatmentSql() const;
  QString ExtraSql() const;
  bool CaricaPrestazioni(int file, db::Database* d);
  bool CaricaCompensiExtra(int file, db::Database* d);
  void CalcolaTotali();
  void CalcolaFiscali();

  // Marks the rows (detail positions, in that order) paid to the operator on date, or
  // clears the mark (no date). Each row is written in its own file (fileOf(nFile - 1)),
  // one connection per file for the run, each row committed at once. A failure throws:
  // the rows written before stay committed.
  void MarkPaid(const std::vector<int>& rows, const std::optional<QDate>& date,
                const std::function<db::Database*(int file)>& fileOf);

private:
  // The statement bound to the period and the chosen operator, executed.
  void runPeriodQuery(db::Query& q, const QString& sql) const;
  int col(const char* name) const;  // a detail field's position
  // The totals row of medico (appended when missing); true when the operator is known.
  bool totalsRow(const QString& medico);
  std::optional<int> rawPerc(const QString& medico) const;
};
