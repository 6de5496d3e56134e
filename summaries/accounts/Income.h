#pragma once
// TIncome: the practice's income over a period, per account of the chart: costs and
// revenues from the money records and from the invoice and payment lines of each data
// file, the accounts kept out of income, and the summary row (Ricavi - Costi).
// No window: the income screen sets the choices, calls Load and shows the tables.
#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "Currency.h"
#include "FileReading.h"
#include "MemDataSet.h"

namespace db {
class Database;
}

struct TChartAccount {
  QString sigla, descrizione;
  bool revenue = false;       // TIPO "R"
  QString esclusoRed;         // "1": kept out of income
  int indeducibile = 0;       // non-deductible percentage (cost accounts)
};

class TIncome : public TFileReading {
public:
  TIncome();

  // One row of a query: the account, the row's kind, its amounts.
  struct Row {
    QString conto;
    int tipo = 0;
    Currency totale, iva, ra, bolli;
  };
  enum class Source { Movements, Lines, SubAccounts };

  // --- choices (set before Load)
  std::vector<TChartAccount> chart;  // CONTI
  QHash<QString, int> vatRates;      // IVA: SIGLA -> VALORE (percent)
  bool isIva = false;                // the heading separates VAT
  bool CBIva = false, CBIvaRicavi = false, CBRicSottoConti = false;
  bool wholeFile = false;            // no date condition
  QDate D1, D2;
  QString intest;                    // heading code (bound), empty: no heading condition
  QString FtConto;                   // only this account when not empty
  bool sommaBolliClie = false, SommaRAForn = false, sommaRAClie = false;

  // --- results
  ds::MemDataSet dxMemContiCosto, dxMemContiRicavo, dxMemCosti, dxMemRicavi, dxMemFR, dxMemData1, kbmMemTableDet;
  Currency Costi, Ricavi, IvaForn, RAClie, RAForn, BolliClie;

  // Empties the tables and totals, computes each file (nullptr: skipped; position -1
  // when archive), then CompletaTotali. False when a file failed or the load stopped.
  bool Load(const std::vector<db::Database*>& files, bool archive = false);
  void Start();
  bool ElaboraFile(int file, db::Database* d);
  // The rows of one statement into the account tables and the totals. lineVat: the VAT
  // of the line rows by account and kind (Source::Lines only).
  void AccumulaConti(Source source, const std::vector<Row>& rows);
  // total += value (or -=) weighted by the deductible share (100 - indeducibile)%.
  static void SommaValore(Currency& total, Currency value, int indeducibile);
  static void SottraiValore(Currency& total, Currency value, int indeducibile);
  void CompletaTotali();
  void RebuildAccountTables();

private:
  void addTo(ds::MemDataSet& table, const QString& sigla, const QString& descr, const char* field, Currency v);
};

// Replaces account code oldCode by newCode in ANAGRAFICA.CONTO, CONTAB.CONTO and
// DETTAGLIOFAT.SIGLACONV of one database, both codes bound, in one transaction that is
// committed (rolled back on failure, which is thrown). The database is disconnected after.
void SostituisciInFile(db::Database& d, const QString& oldCode, const QString& newCode);
