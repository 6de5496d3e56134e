#pragma once
// TMonthYearQuery: the month-by-year sums of the turnover screen (money records) or of the
// treatments screen (done chart rows) over up to five calendar years. Everything it needs
// is given before it runs: the filters, today and the files (their names and log-in
// lines); it opens attachments of its own, so it may run on a worker thread while the main
// thread keeps using the period form's connections. No window.
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "ChartRules.h"

namespace db {
class Database;
class Query;
}

struct TMonthYearFile {
  QString caption;       // as the period form lists it (for the waiting panel and errors)
  QString databaseName;  // connection string
  QStringList params;    // log-in lines
  int dialect = 1;
};
// The files' connection data, read on the main thread (nullptr: skipped).
std::vector<TMonthYearFile> MonthYearFiles(const std::vector<db::Database*>& files, const QStringList& captions);

struct TMonthYearParams {
  bool prestazioni = false;  // false: money records (CONTAB), true: done chart rows (CLINICA)
  int years = 1;             // 1..5, the current year first
  QDate today;               // "Mese corrente" and "Da Inizio Anno" end on its day
  QString intest;            // fiscal heading code, empty: every heading
  // money records
  int tipo = 1;              // CONTAB.TIPO
  bool totale = true;        // amount + VAT + withholding + stamp duty, else the amount alone
  // chart rows
  bool quantita = false;     // count the rows, else sum the discounted prices
  QString tipologia;         // treatment type code, empty: every type
  QString operatore;         // operator code, empty: every operator
};

class TMonthYearQuery {
public:
  TMonthYearParams params;
  std::vector<TMonthYearFile> files;
  charts::TMonthYearSums sums;
  // Set from any thread: the run ends after the statement in hand.
  std::atomic<bool> stopRequested{false};
  bool stopped = false;
  QString error;  // the failure that ended the run ("" when none)
  // Called before each file's year (on the running thread).
  std::function<void(const QString& file, int year)> onProgress;

  // The two statements (year grouped by month, a window's single row).
  QString YearStatement() const;
  QString WindowStatement() const;
  // Runs every file and year; false when it failed or was stopped (what was summed stays).
  bool Run();

private:
  void runFile(const TMonthYearFile& f);
  void bindFilters(db::Query& q) const;
};
