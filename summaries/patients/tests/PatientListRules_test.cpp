// When a recall falls due and how late it is, birthday spans and ages.
#include <gtest/gtest.h>

#include "PatientListRules.h"

namespace {
const QDate kToday(2026, 3, 15);

QString dueMonths(const TRecallDates& r, int year) {
  QString s;
  for (int m = 0; m < 12; ++m) s += RichiamoDovuto(r, m, year, kToday).due ? 'x' : '.';
  return s;
}
}  // namespace

TEST(RecallRules, MonthsDuePerFrequency) {
  struct Case {
    const char* what;
    int mese, anno, freq;
    QDate entered;
    const char* months2026;
  } cases[] = {
      {"single, March of the year", 2, 2026, 0, {}, "..x........."},
      {"single, earlier year", 2, 2025, 0, {}, "............"},
      {"monthly from May", 4, 2026, 1, {}, "....xxxxxxxx"},
      {"monthly, earlier year", 4, 2024, 1, {}, "xxxxxxxxxxxx"},
      {"monthly, later year", 0, 2027, 1, {}, "............"},
      {"quarterly from February", 1, 2026, 3, {}, ".x..x..x..x."},
      {"quarterly, earlier year", 1, 2025, 3, {}, ".x..x..x..x."},
      {"half-yearly from November, earlier year", 10, 2025, 6, {}, "....x.....x."},
      {"yearly from June", 5, 2026, 12, {}, ".....x......"},
      {"entered in May: not in May", 4, 2026, 1, QDate(2026, 5, 10), ".....xxxxxxx"},
  };
  for (const Case& c : cases) {
    TRecallDates r{c.mese, c.anno, c.freq, c.entered, {}};
    EXPECT_EQ(dueMonths(r, 2026), c.months2026) << c.what;
    EXPECT_TRUE(RichiamoDovuto(r, 12, 2026, kToday).due) << c.what;  // every recall
    EXPECT_EQ(RichiamoDovuto(r, 12, 2026, kToday).mesiRitardo, 0) << c.what;
  }
  EXPECT_TRUE(MeseNelCiclo(7, 1, 3));
  EXPECT_FALSE(MeseNelCiclo(6, 1, 3));
  EXPECT_TRUE(MeseNelCiclo(4, 4, 0));
}

TEST(RecallRules, DelayOfRecallsFromEarlierYears) {
  // quarterly from February 2025, chosen month May 2026 (limit 28 May 2026)
  TRecallDates r{1, 2025, 3, {}, {}};
  // no visit: 1 March 2026 minus three months = 1 December 2025, 178 days before
  EXPECT_EQ(RichiamoDovuto(r, 4, 2026, kToday).mesiRitardo, 5);
  // a visit on 10 April 2026: next 10 July, after the limit: not late
  r.dataVenuto = QDate(2026, 4, 10);
  EXPECT_EQ(RichiamoDovuto(r, 4, 2026, kToday).mesiRitardo, 0);
  // a visit on 1 January 2026: next 1 April, 57 days before the limit
  r.dataVenuto = QDate(2026, 1, 1);
  EXPECT_EQ(RichiamoDovuto(r, 4, 2026, kToday).mesiRitardo, 1);
  // January lists late recalls of earlier years like any month
  TRecallDates jan{0, 2024, 12, {}, {}};
  const TRecallDue d = RichiamoDovuto(jan, 0, 2026, kToday);
  EXPECT_TRUE(d.due);
  EXPECT_EQ(d.mesiRitardo, 10);  // next: 1 March 2025, 333 days before 28 January 2026
  // recalls of the chosen year are never late
  EXPECT_EQ(RichiamoDovuto({1, 2026, 3, {}, {}}, 4, 2026, kToday).mesiRitardo, 0);
}

TEST(BirthdayRules, SpansAndAges) {
  struct Case {
    QDate birth, from, to;
    bool in;
  } cases[] = {
      {QDate(1990, 12, 25), QDate(2025, 12, 20), QDate(2026, 1, 10), true},  // the earlier year of the span
      {QDate(1990, 1, 5), QDate(2025, 12, 20), QDate(2026, 1, 10), true},    // the later one
      {QDate(1990, 1, 15), QDate(2025, 12, 20), QDate(2026, 1, 10), false},
      {QDate(1992, 2, 29), QDate(2026, 2, 28), QDate(2026, 2, 28), true},  // common year: on 28 February
      {QDate(1992, 2, 29), QDate(2026, 3, 1), QDate(2026, 3, 5), false},
      {QDate(1992, 2, 29), QDate(2028, 2, 29), QDate(2028, 2, 29), true},
      {QDate(1992, 2, 28), QDate(2028, 2, 29), QDate(2028, 3, 1), false},
      {QDate(1980, 3, 15), QDate(2026, 3, 15), QDate(2026, 3, 15), true},
      {QDate(), QDate(2026, 1, 1), QDate(2026, 12, 31), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NelPeriodo(c.birth, c.from, c.to), c.in)
        << c.birth.toString(Qt::ISODate).toStdString() << " " << c.from.toString(Qt::ISODate).toStdString();

  // calendar years: on the birthday and the day before
  EXPECT_EQ(EtaInAnni(QDate(1980, 3, 15), QDate(2026, 3, 15)), 46);
  EXPECT_EQ(EtaInAnni(QDate(1980, 3, 15), QDate(2026, 3, 14)), 45);
  EXPECT_EQ(EtaInAnni(QDate(2000, 2, 29), QDate(2026, 2, 28)), 25);
  EXPECT_EQ(EtaInAnni(QDate(2000, 2, 29), QDate(2026, 3, 1)), 26);
  EXPECT_EQ(EtaInAnni(QDate(2030, 1, 1), QDate(2026, 3, 1)), 0);
}
