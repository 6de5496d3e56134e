// The economic charts' rules: statements' lines, shares of a total, days that a year
// lacks, the turnover kinds, the yearly bars, month bounds and the monthly sides.
#include <gtest/gtest.h>

#include "ChartRules.h"

using namespace charts;

namespace {

// Checks the rules behind the charts by calling them directly with literal values, so no data file
// or window is involved. Statement builders are compared as text, date rules through the two dates
// they fill in, and amount rules through tables of cases. This helper feeds those tables: a null
// literal becomes an empty optional, which the checks keep apart from an amount of zero.
std::optional<Currency> c(const char* s) { return s ? std::optional<Currency>(Currency::fromString(s)) : std::nullopt; }

}  // namespace

TEST(ChartRules, TypeStatementLines) {
  // The first flag at false reads the discounted price and the last one at true adds the date
  // window. Choice 2 asks for both the invoice and the payment mark, while choice 3 further down
  // adds neither.
  const QStringList l = TypeStatement(false, TGrouping::Operatore, 2, true).split('\n');
  ASSERT_EQ(l.size(), 6);
  EXPECT_EQ(l[0], "SELECT Sum(PrezzoSC) As Importo,");
  EXPECT_EQ(l[1], "Dottore");
  EXPECT_EQ(l[2], "FROM clinica_an");
  EXPECT_EQ(l[3], "where Fatto=1 and (Stato <> 1 or Stato is null) and idfatt > 0 and idpag > 0 AND (DataFatto BETWEEN :D1 AND :D2)");
  EXPECT_EQ(l[5], "Dottore");
  EXPECT_EQ(TypeStatement(true, TGrouping::Tipologia, 3, false).split('\n')[3], "where Fatto=1 and (Stato <> 1 or Stato is null)");
  EXPECT_TRUE(DoneCondition(0).endsWith(" and idpag > 0"));
  EXPECT_TRUE(DoneCondition(1).endsWith(" and idfatt > 0"));
  QDate d1, d2;
  // Choice 0 has no window, 1 takes the period as given, and 4 takes the year from the text:
  // "2024" gives 1 January to 31 December 2024, whatever the period says.
  EXPECT_FALSE(TypeWindow(0, "", QDate(2026, 3, 1), QDate(2026, 3, 31), d1, d2));
  EXPECT_TRUE(TypeWindow(1, "", QDate(2026, 3, 1), QDate(2026, 3, 31), d1, d2));
  EXPECT_EQ(d2, QDate(2026, 3, 31));
  EXPECT_TRUE(TypeWindow(4, "2024", QDate(2026, 3, 1), QDate(2026, 3, 31), d1, d2));
  EXPECT_EQ(d1, QDate(2024, 1, 1));
  EXPECT_EQ(d2, QDate(2024, 12, 31));
}

TEST(ChartRules, SharesOfTheTotal) {
  struct Case {
    std::vector<const char*> amounts;
    std::vector<double> shares;
  } cases[] = {
      {{"100", "300", nullptr}, {25, 75, 0}},
      {{"1", "2"}, {33.33, 66.67}},
      {{"1", "7"}, {12.5, 87.5}},
      {{"1", "15"}, {6.25, 93.75}},
      {{"0.0001", "0.0799"}, {0.13, 99.88}},  // 0.125 % rounds away from zero
      {{"-10", "30"}, {-50, 150}},
      {{nullptr, nullptr}, {}},               // a zero total: nothing computed
      {{"5", "-5"}, {}},
  };
  for (const Case& k : cases) {
    std::vector<std::optional<Currency>> a;
    for (const char* s : k.amounts) a.push_back(c(s));
    // The doubles are compared exactly, so Shares has to round to two decimals itself: 1 out of 3
    // is returned as 33.33. A negative amount lowers the total: -10 and 30 make 20, hence -50 and
    // 150.
    EXPECT_EQ(Shares(a), k.shares) << k.amounts.size() << " " << (k.amounts[0] ? k.amounts[0] : "-");
  }
}

TEST(ChartRules, DaysKindsBarsAndMonths) {
  EXPECT_EQ(DayIn(2027, 2, 29), QDate(2027, 2, 28));
  EXPECT_EQ(DayIn(2024, 2, 29), QDate(2024, 2, 29));
  EXPECT_EQ(DayIn(2025, 4, 31), QDate(2025, 4, 30));
  // The first argument picks customers or suppliers, the second invoices or payments: 1 and 0 are
  // the customers' kinds, 7 and 8 the suppliers'.
  EXPECT_EQ(TurnoverKind(0, 0), 1);
  EXPECT_EQ(TurnoverKind(0, 1), 0);
  EXPECT_EQ(TurnoverKind(1, 0), 7);
  EXPECT_EQ(TurnoverKind(1, 1), 8);
  auto cur = [](std::initializer_list<int> v) {
    std::vector<Currency> out;
    for (int i : v) out.push_back(Currency::fromInt(i));
    return out;
  };
  EXPECT_EQ(YearBarCount(cur({5})), 1);
  EXPECT_EQ(YearBarCount(cur({5, 3, 0, 2, 9})), 2);  // a middle year at 0 stops the bars
  EXPECT_EQ(YearBarCount(cur({0, 4, 1})), 3);        // the first year always has its bar
  EXPECT_EQ(YearBarCount(cur({5, 3, 1, 2, 9})), 5);
  QDate d1, d2;
  MonthBounds(2026, 12, d1, d2);
  EXPECT_EQ(d1, QDate(2026, 12, 1));
  EXPECT_EQ(d2, QDate(2026, 12, 31));
  MonthBounds(2028, 2, d1, d2);
  EXPECT_EQ(d2, QDate(2028, 2, 29));
}

TEST(ChartRules, MonthlySidesByKind) {
  struct Case {
    TEconomicKind kind;
    int tipo;
    const char* clienti;
    const char* fornitori;
  } cases[] = {
      {TEconomicKind::Fatture, 1, "10", nullptr},      {TEconomicKind::Fatture, 7, nullptr, "10"},
      {TEconomicKind::Fatture, 9, nullptr, "10"},      {TEconomicKind::Fatture, 0, nullptr, nullptr},
      {TEconomicKind::Movimenti, 0, "10", nullptr},    {TEconomicKind::Movimenti, 4, "10", nullptr},
      {TEconomicKind::Movimenti, 3, nullptr, "10"},    {TEconomicKind::Movimenti, 8, nullptr, "10"},
      {TEconomicKind::Movimenti, 5, nullptr, nullptr}, {TEconomicKind::MovimentiGiro, 5, "10", "10"},
      {TEconomicKind::MovimentiGiro, 8, nullptr, "10"}, {TEconomicKind::MovimentiGiro, 1, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    // Both sides start empty for each case, so a kind that doesn't belong to a side must leave it
    // empty, not at zero. Kind 5 fills both sides under MovimentiGiro and neither under Movimenti.
    std::optional<Currency> cl, fo;
    AddEconomicRow(k.kind, k.tipo, Currency::fromInt(10), cl, fo);
    EXPECT_EQ(cl, c(k.clienti)) << int(k.kind) << " " << k.tipo;
    EXPECT_EQ(fo, c(k.fornitori)) << int(k.kind) << " " << k.tipo;
  }
  EXPECT_EQ(EconomicCondition(TEconomicKind::Fatture, true),
            "where Data Between :D1 and :D2 and (Tipo = 1 or Tipo = 7 or Tipo = 9) and Intestazione = :INTEST");
}
