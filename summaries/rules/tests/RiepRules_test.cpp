// Command line, predefined and default periods, and the screen table's groups.
#include <gtest/gtest.h>

#include "RiepArgs.h"
#include "RiepPeriods.h"
#include "RiepScreens.h"

// Fewer than two arguments do not start the program and leave both kinds of summaries on, whatever
// the single one says. From two on, the first sets contab and the second anag, and only "1" means
// on, so "2" and "yes" count as off. A "/scad" in third place is the switch, not an operator code.
TEST(RiepRules, CommandLine) {
  struct Case {
    QStringList args;
    bool start, contab, anag, scad;
    QString op;
  } cases[] = {
      {{}, false, true, true, false, {}},
      {{"1"}, false, true, true, false, {}},
      {{"1", "0"}, true, true, false, false, {}},
      {{"0", "1", "ABC"}, true, false, true, false, "ABC"},
      {{"0", "0"}, true, false, false, false, {}},
      {{"1", "1", "OP1", "/scad"}, true, true, true, true, "OP1"},
      {{"1", "0", "/scad"}, true, true, false, true, {}},  // no operator logged in
      {{"2", "yes"}, true, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRiepArgs a = ParseRiepArgs(c.args);
    EXPECT_EQ(a.start, c.start);
    EXPECT_EQ(a.contab, c.contab);
    EXPECT_EQ(a.anag, c.anag);
    EXPECT_EQ(a.scad, c.scad);
    EXPECT_EQ(a.operatorCode, c.op);
  }
}

TEST(RiepRules, PredefinedPeriods) {
  // The dates are picked for their edges: a Sunday and the Monday after it, a day in the first
  // full week of a year, and a leap year.
  const QDate sun(2026, 3, 15), mon(2026, 3, 16), jan(2026, 1, 7), leap(2024, 3, 3);
  struct Case {
    int index;
    QDate today, from, to;
  } cases[] = {
      {1, leap, {2024, 2, 1}, {2024, 2, 29}},
      {11, jan, {2026, 12, 1}, {2026, 12, 31}},
      {12, sun, sun, sun},
      {13, sun, {2026, 3, 9}, sun},   // a Sunday closes the week begun six days before
      {13, mon, mon, mon},
      {14, sun, {2026, 3, 1}, sun},
      {15, sun, {2026, 1, 1}, {2026, 12, 31}},
      {16, sun, {2026, 1, 1}, {2026, 6, 30}},
      {17, sun, {2026, 7, 1}, {2026, 12, 31}},
      {18, jan.addDays(-6), {2025, 12, 31}, {2025, 12, 31}},
      {19, sun, {2026, 3, 2}, {2026, 3, 8}},
      {19, mon, {2026, 3, 9}, {2026, 3, 15}},
      {19, jan, {2025, 12, 29}, {2026, 1, 4}},  // across the year
      {20, jan, {2025, 12, 1}, {2025, 12, 31}},
      {20, leap, {2024, 2, 1}, {2024, 2, 29}},
      {21, jan, {2025, 1, 1}, {2025, 12, 31}},
  };
  // Indexes run from 0 to 21, so 22 is the first one out of range and gives an invalid period.
  ASSERT_EQ(PredefinedPeriodNames().size(), 22);
  // Months, half-years and the year are taken whole from the year of today, even when still ahead:
  // December asked in January 2026 is December 2026. Weeks run Monday to Sunday, so on Sunday 15
  // March the previous week is 2 to 8 March, and one day later it is 9 to 15.
  for (const Case& c : cases) {
    SCOPED_TRACE(PredefinedPeriodNames().at(c.index).toStdString() + " " + c.today.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(PredefinedPeriod(c.index, c.today), (TRiepPeriod{c.from, c.to}));
  }
  EXPECT_FALSE(PredefinedPeriod(22, sun).from.isValid());
}

TEST(RiepRules, DefaultPeriods) {
  const QDate sun(2026, 3, 15), d1(2025, 5, 2), d2(2025, 6, 1);
  EXPECT_EQ(DefaultPeriod(kPeriodoGiorno, sun), (TRiepPeriod{sun, sun}));
  EXPECT_EQ(DefaultPeriod(kPeriodoSettimana, sun), (TRiepPeriod{QDate(2026, 3, 9), sun}));
  EXPECT_EQ(DefaultPeriod(kPeriodoMese, sun), (TRiepPeriod{QDate(2026, 3, 1), sun}));
  EXPECT_EQ(DefaultPeriod(kPeriodoAnno, sun), (TRiepPeriod{QDate(2026, 1, 1), sun}));
  // The last period used is returned as stored. Without stored dates it falls back to today alone,
  // and an unknown kind falls back to the year so far.
  EXPECT_EQ(DefaultPeriod(kPeriodoUltimo, sun, d1, d2), (TRiepPeriod{d1, d2}));
  EXPECT_EQ(DefaultPeriod(kPeriodoUltimo, sun), (TRiepPeriod{sun, sun}));
  EXPECT_EQ(DefaultPeriod(-1, sun), DefaultPeriod(kPeriodoAnno, sun));
}

TEST(RiepRules, ScreenTableGroups) {
  // The size is asserted, not just expected, because the loop below dereferences the entry of each
  // tag.
  ASSERT_EQ(RiepScreenTable().size(), 27u);
  for (int tag = 1; tag <= 27; ++tag) EXPECT_EQ(RiepScreenEntry(tag)->tag, tag);
  EXPECT_EQ(RiepScreenEntry(0), nullptr);
  EXPECT_EQ(RiepScreenEntry(28), nullptr);
  EXPECT_STREQ(RiepScreenEntry(11)->screenClass, "");
  for (int tag = 1; tag <= 27; ++tag) {
    // Tags 15 to 17 belong to the patient registry and the other 24 to accounting. Each shows with
    // exactly one of the two flags, and none shows with both off.
    const bool registry = tag >= 15 && tag <= 17;
    EXPECT_EQ(RiepScreenShown(tag, true, false), !registry) << tag;
    EXPECT_EQ(RiepScreenShown(tag, false, true), registry) << tag;
    EXPECT_FALSE(RiepScreenShown(tag, false, false)) << tag;
  }
}
