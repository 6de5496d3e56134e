/*
 * Builds the SQL text of the economic charts and does their arithmetic, with no database access.
 * The statement builders leave named parameters (D1, D2, INTEST) that the caller must bind exactly
 * when the matching option put them in the text. The conditions and the Somma functions share the
 * same record types: a condition picks the rows and AddEconomicRow sends each grouped row to the
 * customers' or the suppliers' side. Sums use optional amounts throughout, so that no rows and a
 * sum of zero stay different.
 */
#include "ChartRules.h"

#include <cstdlib>

namespace charts {

QString GroupingField(TGrouping g) {
  switch (g) {
    case TGrouping::Prestazione: return QStringLiteral("Terapia");
    case TGrouping::Operatore: return QStringLiteral("Dottore");
    case TGrouping::Tipologia: break;
  }
  return QStringLiteral("Tipo");
}

// In SQL a null Stato compared with <> 1 is not true, so without the null test such rows would
// drop out. Values other than 0, 1 and 2 add no payment or invoice condition.
QString DoneCondition(int rgFatt) {
  // A row whose state is empty belongs to the quote like state 0: it is counted.
  const QString base = QStringLiteral("where Fatto=1 and (Stato <> 1 or Stato is null)");
  switch (rgFatt) {
    case 0: return base + QStringLiteral(" and idpag > 0");
    case 1: return base + QStringLiteral(" and idfatt > 0");
    case 2: return base + QStringLiteral(" and idfatt > 0 and idpag > 0");
    default: return base;
  }
}

// The column name is joined into the text because a parameter cannot stand for a column; it comes
// only from the fixed names of GroupingField.
QString TypeStatement(bool listPrices, TGrouping g, int rgFatt, bool withDates) {
  const QString field = GroupingField(g);
  QStringList lines{listPrices ? QStringLiteral("SELECT Sum(Prezzo) As Importo,") : QStringLiteral("SELECT Sum(PrezzoSC) As Importo,"),
                    field, QStringLiteral("FROM clinica_an"),
                    DoneCondition(rgFatt) + (withDates ? QStringLiteral(" AND (DataFatto BETWEEN :D1 AND :D2)") : QString()),
                    QStringLiteral("GROUP BY"), field};
  return lines.join('\n');
}

// On false d1 and d2 are left untouched and the statement needs no dates. From index 2 on,
// yearText must be a plain number.
bool TypeWindow(int index, const QString& yearText, const QDate& from, const QDate& to, QDate& d1, QDate& d2) {
  if (index <= 0) return false;
  if (index == 1) {
    d1 = from;
    d2 = to;
    return true;
  }
  const int y = yearText.toInt();
  d1 = QDate(y, 1, 1);
  d2 = QDate(y, 12, 31);
  return true;
}

std::vector<double> Shares(const std::vector<std::optional<Currency>>& amounts, Currency* total) {
  Currency t;
  for (const auto& a : amounts) t += a.value_or(Currency());
  if (total) *total = t;
  // Amounts that cancel out, such as 5 and -5, also end here, so callers must check for an empty
  // result before indexing. The total has already been handed over.
  if (t.raw() == 0) return {};
  std::vector<double> out;
  out.reserve(amounts.size());
  for (const auto& a : amounts) {
    // hundredths of a percent, halves away from zero, in integers (no binary rounding)
    const __int128 n = __int128(a.value_or(Currency()).raw()) * 10000;
    // 128 bits keep the product with 10000 from overflowing. Raw amounts 1 and 2 give 10000 / 3 =
    // 3333 remainder 1 and 20000 / 3 = 6666 remainder 2.
    const __int128 d = t.raw();
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 ar = r < 0 ? -r : r, ad = d < 0 ? -d : d;
    // Division cuts toward zero, so a remainder of at least half moves the quotient one step away
    // from zero: 3333 stays (33.33) and 6666 becomes 6667 (66.67). The signs of n and d give the
    // direction, as the quotient itself may be 0.
    if (2 * ar >= ad) q += ((n < 0) != (d < 0)) ? -1 : 1;
    out.push_back(double(q) / 100.0);
  }
  return out;
}

// Starts from day 1, which is valid in each month, to ask for the length: day 29 in February 2025
// gives the 28th.
QDate DayIn(int year, int month, int day) {
  const QDate first(year, month, 1);
  return QDate(year, month, std::min(day, first.daysInMonth()));
}

// These codes match the Somma functions below: 1 and 0 go to customers, 7 and 8 to suppliers.
int TurnoverKind(int cliFor, int invoicesOrPayments) {
  if (cliFor == 0) return invoicesOrPayments == 0 ? 1 : 0;
  return invoicesOrPayments == 0 ? 7 : 8;
}

// Stops at the first gap: totals 0, 100, 50, 0, 30 give 3 bars, and the 30 is not reached.
int YearBarCount(const std::vector<Currency>& totals) {
  if (totals.empty()) return 0;
  int n = 1;
  while (n < int(totals.size()) && totals[size_t(n)].raw() != 0) ++n;
  return n;
}

// The indexes are not checked, so row must be 0..14 and column 0..4. Adding 0 still fills the
// cell.
void TMonthYearSums::Add(int row, int column, Currency amount) {
  std::optional<Currency>& c = cell[row][column];
  c = c.value_or(Currency()) + amount;
}

// A type added to a condition also needs a side in the matching Somma function, which ignores
// types it does not know.
QString EconomicCondition(TEconomicKind kind, bool heading) {
  QString c;
  switch (kind) {
    case TEconomicKind::Fatture:
      c = QStringLiteral("where Data Between :D1 and :D2 and (Tipo = 1 or Tipo = 7 or Tipo = 9)");
      break;
    case TEconomicKind::Movimenti:
      c = QStringLiteral("where Data Between :D1 and :D2 and (Tipo = 0 or Tipo = 8 or Tipo = 3  or Tipo = 4)");
      break;
    case TEconomicKind::MovimentiGiro:
      c = QStringLiteral("where Data Between :D1 and :D2 and (Tipo = 0 or Tipo = 8 or Tipo = 3  or Tipo = 4 or Tipo = 5)");
      break;
  }
  if (heading) c += QStringLiteral(" and Intestazione = :INTEST");
  return c;
}

// Takes the day before the next month's first, which settles leap years: February 2024 ends on the
// 29th.
void MonthBounds(int year, int month, QDate& d1, QDate& d2) {
  d1 = QDate(year, month, 1);
  d2 = (month == 12 ? QDate(year + 1, 1, 1) : QDate(year, month + 1, 1)).addDays(-1);
}

namespace {
void add(std::optional<Currency>& side, Currency amount) { side = side.value_or(Currency()) + amount; }
}  // namespace

void SommaFatture(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori) {
  if (tipo == 1) add(clienti, amount);
  else if (tipo == 7 || tipo == 9) add(fornitori, amount);
}

void SommaMovimenti(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori) {
  if (tipo == 3 || tipo == 8) add(fornitori, amount);
  else if (tipo == 0 || tipo == 4) add(clienti, amount);
}

void SommaMovimentiGiro(int tipo, Currency amount, std::optional<Currency>& clienti, std::optional<Currency>& fornitori) {
  if (tipo == 5) {
    // a giro between cash desks raises both sides alike: the balance stays
    add(clienti, amount);
    add(fornitori, amount);
  } else {
    SommaMovimenti(tipo, amount, clienti, fornitori);
  }
}

void AddEconomicRow(TEconomicKind kind, int tipo, Currency amount, std::optional<Currency>& clienti,
                    std::optional<Currency>& fornitori) {
  switch (kind) {
    case TEconomicKind::Fatture: SommaFatture(tipo, amount, clienti, fornitori); break;
    case TEconomicKind::Movimenti: SommaMovimenti(tipo, amount, clienti, fornitori); break;
    case TEconomicKind::MovimentiGiro: SommaMovimentiGiro(tipo, amount, clienti, fornitori); break;
  }
}

}  // namespace charts
