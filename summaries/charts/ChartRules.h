#pragma once
// The economic charts' rules without databases or windows: the statements' lines of the
// treatment-type sums, the shares of a total, the month-by-year windows and the closing
// rows, the yearly bars, the month sums of the economic charts.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Currency.h"

namespace charts {

// --- treatment-type sums
enum class TGrouping { Tipologia = 0, Prestazione = 1, Operatore = 2 };
// The grouping column: "Tipo", "Terapia" or "Dottore".
QString GroupingField(TGrouping g);
// Which done rows count (RGFatt): 0 paid, 1 invoiced, 2 invoiced and paid, 3 every done row.
// An empty state is part of the quote and counts (as state 0).
QString DoneCondition(int rgFatt);
// The grouped statement over CLINICA_AN: discounted or list prices, the grouping, the done
// condition and, with dates, " AND (DataFatto BETWEEN :D1 AND :D2)".
QString TypeStatement(bool listPrices, TGrouping g, int rgFatt, bool withDates);
// The time window of ComboBoxAnno: 0 every row (false), 1 the period, 2.. a year (its text).
bool TypeWindow(int index, const QString& yearText, const QDate& from, const QDate& to, QDate& d1, QDate& d2);

// Each amount's share of their total in percent, two decimals, halves away from zero (an
// empty amount counts 0 and gets 0). Empty when the total is 0: nothing is computed.
std::vector<double> Shares(const std::vector<std::optional<Currency>>& amounts, Currency* total = nullptr);

// --- month by year
constexpr int kMonthRows = 15;  // 1..12, "Mese corrente", "Da Inizio Anno", "Totale Anno"
constexpr int kYears = 5;
// Today's day in month/year, or the month's last day when that year has no such day.
QDate DayIn(int year, int month, int day);
// CONTAB.TIPO of the turnover screen: customers 0 / suppliers 1, invoices 0 / payments 1.
int TurnoverKind(int cliFor, int invoicesOrPayments);
// The yearly bars: the first year always, then each following while its total is not 0.
int YearBarCount(const std::vector<Currency>& totals);

// The month table's cells: row 0..14, column 0..4; an empty cell is a month without rows.
struct TMonthYearSums {
  std::optional<Currency> cell[kMonthRows][kYears];
  void Add(int row, int column, Currency amount);
  Currency Value(int row, int column) const { return cell[row][column].value_or(Currency()); }
};

// --- economic charts (one year's invoices or cash by month)
enum class TEconomicKind { Fatture = 0, Movimenti = 1, MovimentiGiro = 2 };
// The condition line of the monthly statement, heading bound as :INTEST when asked.
QString EconomicCondition(TEconomicKind kind, bool heading);
// First and last day of month m of year y (December ends on 31 December of y).
void MonthBounds(int year, int month, QDate& d1, QDate& d2);
// One grouped row (kind tipo, amount) added to the month's sides: SommaFatture,
// SommaMovimenti, SommaMovimentiGiro.
void SommaFatture(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori);
void SommaMovimenti(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori);
void SommaMovimentiGiro(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori);
void AddEconomicRow(TEconomicKind kind, int tipo, Currency amount, std::optional<Currency>& clienti,
                    std::optional<Currency>& fornitori);

}  // namespace charts
