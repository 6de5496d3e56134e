// The clinical rules without databases: ages around a birthday, agreement shares, the
// operator's percentage with its rounding, times, the balance in force, the codes bound.
#include <gtest/gtest.h>

#include "ClinicalRules.h"

using namespace clinical;

TEST(ClinicalRules, AgeCountsWholeCalendarYears) {
  struct Case {
    QDate birth, at;
    int age;  // -1: none
  } const cases[] = {
      {QDate(1980, 3, 15), QDate(2026, 3, 14), 45},  // the day before
      {QDate(1980, 3, 15), QDate(2026, 3, 15), 46},  // on the birthday (days / 365.25 gives 45)
      {QDate(1980, 3, 15), QDate(2026, 3, 16), 46},
      {QDate(2000, 2, 29), QDate(2025, 2, 28), 24},  // born on 29 February
      {QDate(2000, 2, 29), QDate(2025, 3, 1), 25},
      {QDate(2010, 1, 1), QDate(2010, 1, 1), 0},
      {QDate(), QDate(2026, 1, 1), -1},               // no birth date
      {QDate(1899, 12, 30), QDate(2026, 1, 1), -1},   // the zero date
      {QDate(1980, 1, 1), QDate(), -1},               // no row date
  };
  for (const Case& c : cases) {
    const auto a = AgeInYears(c.birth, c.at);
    EXPECT_EQ(a ? *a : -1, c.age) << c.birth.toString(Qt::ISODate).toStdString() << " " << c.at.toString(Qt::ISODate).toStdString();
  }
}

TEST(ClinicalRules, SharesPercentageAndTimes) {
  const Currency c100 = Currency::fromInt(100), c30 = Currency::fromInt(30);
  TShares s = AgreementShares(c100, Currency(), false);
  EXPECT_EQ(s.paz, c100);
  EXPECT_FALSE(s.conv);
  s = AgreementShares(c100, c30, false);
  EXPECT_EQ(*s.conv, c30);
  EXPECT_EQ(s.paz, Currency::fromInt(70));
  s = AgreementShares(c100, c30, true);  // wholly covered: the agreement pays all
  EXPECT_EQ(*s.conv, c100);
  EXPECT_TRUE(s.paz.isZero());
  s = AgreementShares(std::nullopt, Currency(), false);  // no price
  EXPECT_TRUE(s.prezzo.isZero() && s.paz.isZero());

  EXPECT_EQ(ApplyPercentage(c100, 40), Currency::fromInt(40));
  // 0.0001 × 50 / 100 = 0.00005: ties to even give 0; 0.0003 × 50 / 100 = 0.00015 gives 0.0002
  EXPECT_EQ(ApplyPercentage(Currency::fromRaw(1), 50).raw(), 0);
  EXPECT_EQ(ApplyPercentage(Currency::fromRaw(3), 50).raw(), 2);

  EXPECT_EQ(TimeValue(" 30 ").value_or(-1), 30);
  EXPECT_FALSE(TimeValue("abc"));
  EXPECT_FALSE(TimeValue(""));
}

TEST(ClinicalRules, BalanceInForceIsTheLatestStrictlyBefore) {
  const QList<QDate> dates{QDate(2025, 1, 1), QDate(2025, 12, 31), QDate(2026, 3, 31)};
  EXPECT_EQ(StartingBalanceAt(dates, QDate(2026, 3, 31)), 1);  // one on the date itself is not used
  EXPECT_EQ(StartingBalanceAt(dates, QDate(2026, 4, 1)), 2);
  EXPECT_EQ(StartingBalanceAt(dates, QDate(2025, 1, 1)), -1);
  EXPECT_EQ(StartingBalanceAt({}, QDate(2026, 1, 1)), -1);
  EXPECT_EQ(ChartCode("-IMPL"), "IMPL");
  EXPECT_EQ(ChartCode("CONS"), "CONS");
}

TEST(ClinicalRules, TypedAndListedCodesAreBound) {
  TClinicalFilter f;
  f.prestazione = "O'X%_";
  f.diagnosi = "D'1";
  f.operatore = "A'";
  f.tipo = "T1";
  f.tipoConv = "C1";
  f.d1 = QDate(2026, 3, 1);
  f.d2 = QDate(2026, 3, 31);
  const TStatement st = ClinicalStatement(f);
  EXPECT_FALSE(st.sql.contains("O'X")) << st.sql.toStdString();
  EXPECT_FALSE(st.sql.contains("D'1"));
  EXPECT_TRUE(st.sql.contains("Terapia STARTING WITH :TERAPIA"));
  QStringList names;
  for (const auto& p : st.params) names << p.first;
  EXPECT_EQ(names, (QStringList{"D1", "D2", "DOTTORE", "TIPO", "TERAPIA", "SCONV", "DIAGNOSI"}));
  EXPECT_EQ(st.params[1].second.toDateTime(), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999)));
}
