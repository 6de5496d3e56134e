// The registers' rules without a database: periods, code texts, the laboratory week
// and the recurring reminders' due dates.
#include <gtest/gtest.h>

#include "registers/RegisterRules.h"

using namespace registers;

// Checks the register rules as plain functions of their arguments: today is passed in rather than
// read from the clock, so results stay the same on whatever day the tests run. Where a rule has
// many branches, a table of cases goes through one loop and the failure message names the case.
// State passes between calls only in the laboratory week, which WeekOf lays out and
// AddPrescription then fills, so the week has to be built first.
TEST(RegisterRules, Periods) {
  const QDate today(2024, 2, 1);  // a leap year, on the first of a month
  // Index 0 is January, 1 February and 11 December of today's year, so index 1 must end on the
  // 29th in 2024. Index 12 is today alone, while 14 and the out-of-range -1 both give the whole
  // year.
  struct Case {
    int index;
    QDate d1, d2;
  } cases[] = {
      {0, {2024, 1, 1}, {2024, 1, 31}},   {1, {2024, 2, 1}, {2024, 2, 29}},  {11, {2024, 12, 1}, {2024, 12, 31}},
      {12, today, today},                  {13, today, today},                {14, {2024, 1, 1}, {2024, 12, 31}},
      {-1, {2024, 1, 1}, {2024, 12, 31}},
  };
  for (const Case& c : cases) {
    const TPeriod p = PeriodOf(c.index, today);
    EXPECT_EQ(p.d1, c.d1) << c.index;
    EXPECT_EQ(p.d2, c.d2) << c.index;
  }
  // With today on the first of a month, choices 12 and 13 give the same single day. A mid-month
  // day tells them apart: for 15 March, choice 13 starts on 1 March.
  EXPECT_EQ(PeriodOf(13, QDate(2024, 3, 15)).d1, QDate(2024, 3, 1));
  // the stored choice: unreadable or out of range keeps "Anno"
  EXPECT_EQ(PeriodIndexFromSetting(QVariant("3")), 3);
  EXPECT_EQ(PeriodIndexFromSetting(QVariant(12)), 12);
  // Valid indexes run from 0 to 14, one for each entry of PeriodItems, so 15 is the first one too
  // large.
  for (const QVariant& bad : {QVariant("Anno"), QVariant(""), QVariant(15), QVariant(-2), QVariant()})
    EXPECT_EQ(PeriodIndexFromSetting(bad), PeriodoAnno) << bad.toString().toStdString();
  EXPECT_EQ(PeriodItems().size(), 15);
  // the whole end day counts
  EXPECT_EQ(RegisterEndBound(QDate(2024, 1, 31)), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
}

// Codes arrive as text, and one without an entry gives an empty string instead of an error or the
// raw code.
TEST(RegisterRules, CodeTexts) {
  EXPECT_EQ(StatoCicloText("1"), "Eseguito");
  EXPECT_EQ(StatoCicloText("4"), "Altro");
  EXPECT_EQ(StatoCicloText("9"), "");
  EXPECT_EQ(StatoCicloText(""), "");
  EXPECT_EQ(EsitoTestText("3"), "Nullo");
  EXPECT_EQ(EsitoTestText("0"), "");
  EXPECT_EQ(FrequenzaText("4"), "Trimestrale");
  EXPECT_EQ(FrequenzaItems(true)[4].second, "Timestrale");
  EXPECT_EQ(FrequenzaText("7"), "");
  EXPECT_EQ(OggettoText("3"), "Aree operative");
  EXPECT_EQ(OggettoText("2"), "");
}

TEST(RegisterRules, LabWeek) {
  // The week runs from Monday to Saturday, with column 0 for Monday and 5 for Saturday; Sunday has
  // no column.
  TLabWeek w = WeekOf(QDate(2024, 4, 10));  // a Wednesday
  EXPECT_EQ(w.cD1, QDate(2024, 4, 8));
  EXPECT_EQ(w.cD2, QDate(2024, 4, 13));
  EXPECT_EQ(WeekOf(QDate(2024, 4, 14)).cD1, QDate(2024, 4, 8));  // a Sunday: the week it ends
  EXPECT_EQ(WeekOf(QDate(2024, 4, 8)).cD1, QDate(2024, 4, 8));
  EXPECT_EQ(w.Title(), "Consegne laboratorio dal 08/04/2024 al 13/04/2024");
  EXPECT_EQ(w.ColumnCaption(0), "Lun 08/04/2024");
  EXPECT_EQ(w.ColumnCaption(5), "Sab 13/04/2024");

  TPrescriptionDates p;
  p.cognome = "ROSSI";
  p.nome = "MARIO";
  p.laboratorio = "LAB";
  p.prova1 = QDateTime(QDate(2024, 4, 9), QTime(9, 30));
  p.consegna = QDateTime(QDate(2024, 4, 12), QTime(0, 0));
  p.prova2 = QDateTime(QDate(2024, 4, 14), QTime(10, 0));  // Sunday: not shown
  p.prova3 = QDateTime(QDate(2024, 4, 16), QTime(10, 0));  // next week
  // Each date inside the week adds one line to its day's cell: 9 April goes to A[1] and 12 April
  // to A[4]. The time is written only when it is not midnight, so 09:30 shows and 00:00 does not.
  AddPrescription(w, p);
  TPrescriptionDates q;
  q.laboratorio = "ALTRO";
  q.prova1 = QDateTime(QDate(2024, 4, 12), QTime(0, 0));  // not in the registry: empty names
  AddPrescription(w, q);
  EXPECT_EQ(w.A[1], "09:30 LAB Prova1 ROSSI MARIO");
  // Lines in a cell follow the order of the AddPrescription calls. The second one ends in two
  // spaces, because the separators before surname and name stay even when both are empty.
  EXPECT_EQ(w.A[4], "LAB Consegna ROSSI MARIO\r\nALTRO Prova1  ");
  for (int i : {0, 2, 3, 5}) EXPECT_TRUE(w.A[size_t(i)].isEmpty()) << i;
}

TEST(RegisterRules, Reminders) {
  const auto none = TDismissal();
  const auto on = [](int y, int m, int d) { return TDismissal(QDate(y, m, d)); };
  // A dismissal that is present but holds an invalid date is not the same as none: the daily rule
  // is due with none and not due with this one.
  const auto unreadable = TDismissal(QDate());
  struct Case {
    int criterio;
    // The meaning depends on the rule: a dd/MM/yyyy date for 0, a weekday counted from Monday as 0
    // for 2, a day of the month counted from 0 for 3, and day and month both counted from 0 for 4.
    // So "24 11" is 25 December.
    const char* param;
    TDismissal dismissed;
    QDate today;
    bool due;
    const char* why;
  } cases[] = {
      {0, "", none, {2024, 5, 3}, true, "once, empty date: due at once"},
      {0, "10/05/2024", none, {2024, 5, 3}, false, "once, later date"},
      {0, "01/05/2024", none, {2024, 5, 3}, true, "once, earlier date"},
      {0, "xx", none, {2024, 5, 3}, true, "once, unreadable date is today"},
      {0, "", on(2024, 5, 1), {2024, 5, 3}, false, "once, dismissed"},
      {1, "", none, {2024, 5, 3}, true, "daily"},
      {1, "", on(2024, 5, 3), {2024, 5, 3}, false, "daily dismissed today"},
      {1, "", on(2024, 5, 3), {2024, 5, 4}, true, "daily, the day after"},
      {1, "", unreadable, {2024, 5, 4}, false, "daily, unreadable stored date"},
      {2, "4", none, {2024, 5, 2}, false, "weekly Friday, on Thursday"},
      {2, "4", none, {2024, 5, 3}, true, "weekly Friday, on Friday"},
      {2, "4", on(2024, 5, 4), {2024, 5, 4}, false, "weekly, dismissed on Saturday"},
      {2, "4", on(2024, 5, 4), {2024, 5, 9}, false, "weekly, next Thursday"},
      {2, "4", on(2024, 5, 4), {2024, 5, 10}, true, "weekly, next Friday"},
      {2, "7", none, {2024, 5, 5}, false, "weekly, day 7"},
      {2, "-1", none, {2024, 5, 5}, false, "weekly, negative"},
      {2, "", none, {2024, 4, 29}, true, "weekly, missing number is Monday"},
      {3, "30", none, {2023, 2, 27}, false, "monthly 31st in February, before the 28th"},
      {3, "30", none, {2023, 2, 28}, true, "monthly 31st in February 2023 is the 28th"},
      {3, "30", none, {2024, 2, 28}, false, "leap year: the 29th"},
      {3, "30", none, {2024, 2, 29}, true, "leap year: the 29th"},
      {3, "0", on(2024, 1, 31), {2024, 2, 1}, true, "monthly, first of the month after a dismissal"},
      {3, "0", on(2024, 2, 1), {2024, 2, 20}, false, "monthly, dismissed this month"},
      {3, "-3", none, {2024, 2, 20}, false, "monthly, negative"},
      {4, "24 11", none, {2024, 12, 24}, false, "yearly, the day before"},
      {4, "24 11", none, {2024, 12, 25}, true, "yearly 25 December"},
      {4, "24 11", on(2024, 12, 26), {2024, 12, 31}, false, "yearly, dismissed"},
      {4, "24 11", on(2024, 12, 26), {2025, 12, 25}, true, "yearly, next year"},
      {4, "24 11", on(2024, 12, 26), {2025, 1, 5}, false, "yearly, new year before its date"},
      {4, "30 10", none, {2024, 12, 1}, false, "yearly 31 November does not exist"},
      {4, "1 12", none, {2024, 12, 1}, false, "yearly month 12"},
      {4, "28 1", none, {2023, 3, 1}, false, "yearly 29 February in a year without it"},
      {4, "28 1", none, {2024, 3, 1}, true, "yearly 29 February in a leap year"},
      {4, "", none, {2024, 1, 1}, true, "yearly, missing numbers: 1 January"},
      {4, "a b", none, {2024, 1, 1}, false, "yearly, not numbers"},
      {5, "", none, {2024, 1, 1}, false, "unknown rule"},
  };
  // Rule 3 shortens a day the month lacks, so "30" falls on 28 February 2023 and 29 February 2024.
  // Rule 4 does not move its date: "28 1" is due on 1 March 2024 but not on 1 March 2023.
  for (const Case& c : cases)
    EXPECT_EQ(IsDue(c.criterio, c.param, c.dismissed, c.today), c.due) << c.why;
}

TEST(RegisterRules, ReminderFilterAndTexts) {
  // The first two arguments are the reminder's operator and workstation, the last two the current
  // ones. An empty value on the reminder's side matches whoever is there.
  EXPECT_TRUE(PassesFilter("", "", "AB", "PC1"));
  EXPECT_TRUE(PassesFilter("AB", "PC1", "AB", "PC1"));
  EXPECT_FALSE(PassesFilter("CD", "", "AB", "PC1"));
  EXPECT_TRUE(PassesFilter("CD", "", "", "PC1"));  // nobody logged: shown
  EXPECT_FALSE(PassesFilter("", "PC2", "AB", "PC1"));
  EXPECT_EQ(RicorrenzaText(0, "01/05/2024"), "Unico 01/05/2024");
  EXPECT_EQ(RicorrenzaText(3, "4"), "Mensile");
  // Both the ISO form and dd/MM/yyyy are read, and give the same date.
  EXPECT_EQ(DismissalFromSetting(QVariant("2024-05-03")), TDismissal(QDate(2024, 5, 3)));
  EXPECT_EQ(DismissalFromSetting(QVariant("03/05/2024")), TDismissal(QDate(2024, 5, 3)));
  EXPECT_FALSE(DismissalFromSetting(QVariant()).has_value());
  // An unreadable setting must not pass for a missing one, or a daily reminder would count as
  // never dismissed.
  const TDismissal bad = DismissalFromSetting(QVariant("ieri"));
  ASSERT_TRUE(bad.has_value());
  EXPECT_FALSE(bad->isValid());
}
