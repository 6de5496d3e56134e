// The rules behind the payment, due-date and plan windows, without a window: the
// instalment dates and amounts, the plan (with the last instalment taking the
// rounding), the "Salva e Continua" chain, the split from invoice lines and the
// checks made at "OK".
#include <gtest/gtest.h>

#include "PaymentRules.h"
#include "QsLocale.h"

using namespace billing;

namespace {

Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
QDate D(int y, int m, int d) { return QDate(y, m, d); }

class PaymentRules : public ::testing::Test {
protected:
  static void SetUpTestSuite() { LoadLanguageDll("LM"); }
};

TEST_F(PaymentRules, NextInstalmentDateByFrequencyWithMonthEndsAndClampedDays) {
  struct Case {
    QDate from;
    int frequency;
    QDate next;
  };
  const Case cases[] = {
      {D(2024, 1, 31), 0, D(2024, 2, 7)},    // weekly
      {D(2024, 1, 31), 1, D(2024, 2, 14)},   // every two weeks
      {D(2024, 12, 20), 2, D(2025, 1, 10)},  // every three weeks, across the year
      {D(2024, 5, 10), 3, D(2024, 6, 30)},   // end of the following month
      {D(2024, 6, 30), 3, D(2024, 7, 31)},
      {D(2024, 12, 15), 3, D(2025, 1, 31)},
      {D(2024, 1, 31), 3, D(2024, 2, 29)},
      {D(2024, 1, 31), 4, D(2024, 2, 29)},   // monthly: the day cut to a leap February
      {D(2023, 1, 31), 4, D(2023, 2, 28)},
      {D(2024, 2, 29), 4, D(2024, 3, 29)},   // the cut day carries on
      {D(2024, 12, 31), 5, D(2025, 2, 28)},  // two months
      {D(2024, 11, 30), 6, D(2025, 2, 28)},  // three
      {D(2024, 10, 31), 7, D(2025, 2, 28)},  // four
      {D(2024, 9, 30), 8, D(2025, 2, 28)},   // five
      {D(2024, 8, 31), 9, D(2025, 2, 28)},   // six
      {D(2024, 8, 31), 10, QDate()},         // no such frequency
      {QDate(), 4, QDate()},                 // no date to start from
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextInstalmentDate(c.from, c.frequency), c.next) << c.from.toString().toStdString() << " " << c.frequency;
  EXPECT_EQ(PlanFrequencies().size(), 10);
  EXPECT_EQ(PlanFrequencies().value(3), "Ogni fine mese");
}

TEST_F(PaymentRules, InstalmentAmountIsRoundedHalfUpToCents) {
  const std::tuple<const char*, const char*, int, const char*> cases[] = {
      {"100", "0", 3, "33.33"}, {"200", "0", 3, "66.67"}, {"1000", "100", 3, "300"},
      {"0.05", "0", 2, "0.03"}, {"100", "0", 0, "0"},     {"100", "0", -2, "0"}};
  for (const auto& [amount, advance, count, expected] : cases)
    EXPECT_EQ(InstalmentAmount(C(amount), C(advance), count), C(expected)) << amount << "/" << count;
}

QStringList rowsOf(const PlanResult& r) {
  QStringList out;
  for (const PlanRow& row : r.rows)
    out << QString("%1|%2|%3|%4|%5")
               .arg(row.data.toString(Qt::ISODate), row.descrizione, row.importo.toString(2), row.numero, row.intestazione);
  return out;
}

TEST_F(PaymentRules, PlanRowsAddUpToTheAmountUnlessTheInstalmentWasTyped) {
  PlanInput in;
  in.amount = C("1000");
  in.advance = C("100");
  in.advanceDate = D(2025, 1, 31);
  in.count = 3;
  in.frequency = 4;
  in.instalment = InstalmentAmount(in.amount, in.advance, in.count);
  in.first = D(2025, 1, 31);
  EXPECT_EQ(rowsOf(ComputePlan(in)), (QStringList{"2025-01-31|Acconto|100,00||", "2025-01-31|Rata n. 1|300,00||",
                                                  "2025-02-28|Rata n. 2|300,00||", "2025-03-28|Rata n. 3|300,00||"}));

  // 100 in three: the last instalment takes the cent the rounding left out.
  in = PlanInput{};
  in.amount = C("100");
  in.count = 3;
  in.frequency = 3;
  in.instalment = InstalmentAmount(in.amount, in.advance, in.count);
  in.first = D(2024, 5, 10);
  in.description = "Impianto";
  in.numero = "7";
  in.heading = "H2";
  EXPECT_EQ(rowsOf(ComputePlan(in)),
            (QStringList{"2024-05-10|Impianto - Rata n. 1|33,33|7|H2", "2024-06-30|Impianto - Rata n. 2|33,33|7|H2",
                         "2024-07-31|Impianto - Rata n. 3|33,34|7|H2"}));

  // A typed instalment stays as typed, whatever the amount.
  in.instalment = C("30");
  in.instalmentComputed = false;
  EXPECT_EQ(ComputePlan(in).rows.value(2).importo, C("30"));
}

TEST_F(PaymentRules, PlanRefusals) {
  PlanInput none;  // no advance, no instalment
  none.first = D(2025, 1, 1);
  EXPECT_EQ(ComputePlan(none).message, 45018);
  PlanInput noCount = none;  // an instalment amount but no instalments to make
  noCount.instalment = C("50");
  EXPECT_EQ(ComputePlan(noCount).message, 45018);
  PlanInput negative = noCount;  // a negative count counts as none: the advance alone
  negative.count = -2;
  negative.advance = C("50");
  negative.advanceDate = D(2025, 1, 1);
  const PlanResult advanceOnly = ComputePlan(negative);
  EXPECT_EQ(advanceOnly.message, 0);
  EXPECT_EQ(rowsOf(advanceOnly), QStringList{"2025-01-01|Acconto|50,00||"});
  PlanInput noDate = noCount;  // an instalment date that does not exist
  noDate.count = 2;
  noDate.first = QDate();
  const PlanResult refused = ComputePlan(noDate);
  EXPECT_EQ(refused.message, 45148);
  EXPECT_TRUE(refused.rows.isEmpty());
}

TEST_F(PaymentRules, SalvaEContinuaEndsAsSoonAsTheTotalIsCovered) {
  struct Case {
    const char *total, *given;
    bool close;
    const char* remainder;
  };
  const Case cases[] = {
      {"500", "200", false, "300"}, {"500", "500", true, "0"}, {"500", "600", true, "0"},  // never a negative due date
      {"-100", "-40", false, "-60"}, {"-100", "-100", true, "0"}, {"-100", "-150", true, "0"},
      {"0", "0", true, "0"}};
  for (const Case& c : cases) {
    const ContinueStep s = NextDueDateStep(C(c.total), C(c.given));
    EXPECT_EQ(s.close, c.close) << c.total << " " << c.given;
    EXPECT_EQ(s.remainder, C(c.remainder)) << c.total << " " << c.given;
  }
}

QStringList splitOf(const QList<SplitRow>& rows) {
  QStringList out;
  for (const SplitRow& r : rows) out << QString("%1 %2 %3%4").arg(r.progressivo).arg(r.conto, r.prezzo.toString(2), r.isNew ? "" : " old");
  return out;
}

TEST_F(PaymentRules, SplitFollowsTheAccountsOfTheLines) {
  // Lines on A, B, A with stamp duty: one row per account, then the stamp duty.
  EXPECT_EQ(splitOf(SplitFromLines({}, {{"A", C("100")}, {"B", C("50")}, {"A", C("30")}}, "P", C("2"))),
            (QStringList{"1 A 130,00", "2 B 50,00", "3 RBolli 2,00"}));
  // A line without an account takes the payment's; with neither it is left out.
  EXPECT_EQ(splitOf(SplitFromLines({}, {{"", C("10")}, {"B", C("5")}}, "P", Currency())),
            (QStringList{"1 P 10,00", "2 B 5,00"}));
  EXPECT_TRUE(SplitFromLines({}, {{"", C("10")}}, "", Currency()).isEmpty());
  // Rows the payment had are added to; new rows never reuse their numbers.
  EXPECT_EQ(splitOf(SplitFromLines({{4, "A", C("10"), false}}, {{"A", C("5")}, {"C", C("7")}}, "", Currency())),
            (QStringList{"4 A 15,00 old", "5 C 7,00"}));
  EXPECT_EQ(SplitRowTotal(C("100"), 22), C("122"));
  EXPECT_EQ(SplitRowTotal(C("10.05"), 22), C("12.26"));
  EXPECT_EQ(SplitRowTotal(C("10"), 0), C("10"));
}

TEST_F(PaymentRules, ChecksAtOkInTheirOrder) {
  const QDate today = D(2025, 6, 10);
  PaymentCheckInput good;
  good.date = today;
  good.amountEmpty = false;
  good.cassaBanca = "CA";
  good.today = today;
  struct Case {
    const char* name;
    std::function<void(PaymentCheckInput&)> change;
    QString message, field;
  };
  const Case cases[] = {
      {"fine", [](PaymentCheckInput&) {}, {}, {}},
      {"no date", [](PaymentCheckInput& p) { p.date = {}; p.amountEmpty = true; }, LoadLocalizedString(45128), "DATA"},
      {"no amount", [](PaymentCheckInput& p) { p.amountEmpty = true; p.cassaBanca.clear(); }, LoadLocalizedString(45129), "IMPORTO"},
      {"no cash desk", [](PaymentCheckInput& p) { p.cassaBanca = "  "; }, LoadLocalizedString(45127), "CASSA_BANCA"},
      {"type required", [](PaymentCheckInput& p) { p.obbligaModPag = true; }, "Inserire la modalità di pagamento", "TIPOPAG"},
      {"type given", [](PaymentCheckInput& p) { p.obbligaModPag = true; p.tipoPag = "BA"; }, {}, {}},
      {"past, noContOld", [today](PaymentCheckInput& p) { p.noContOld = true; p.date = today.addDays(-1); },
       PastMovementText(), "DATA"},
      {"today, noContOld", [](PaymentCheckInput& p) { p.noContOld = true; }, {}, {}},
      {"past, allowed", [today](PaymentCheckInput& p) { p.date = today.addDays(-30); }, {}, {}},
  };
  for (const Case& c : cases) {
    PaymentCheckInput in = good;
    c.change(in);
    const CheckFailure f = CheckPayment(in);
    EXPECT_EQ(f.message, c.message) << c.name;
    EXPECT_EQ(f.field, c.field) << c.name;
  }
  for (int n : {45124, 45125, 45126, 45127, 45128, 45129}) EXPECT_FALSE(LoadLocalizedString(n).isEmpty()) << n;

  DueDateCheckInput due{today, false, "Rata", false, today};
  EXPECT_FALSE(CheckDueDate(due).failed());
  const std::pair<std::function<void(DueDateCheckInput&)>, int> dueCases[] = {
      {[](DueDateCheckInput& d) { d.date = {}; d.descrizione.clear(); }, 45124},
      {[](DueDateCheckInput& d) { d.amountEmpty = true; d.descrizione.clear(); }, 45125},
      {[](DueDateCheckInput& d) { d.descrizione = " "; }, 45126}};
  for (const auto& [change, number] : dueCases) {
    DueDateCheckInput in = due;
    change(in);
    EXPECT_EQ(CheckDueDate(in).message, LoadLocalizedString(number)) << number;
  }
  due.noContOld = true;
  due.date = today.addDays(-1);
  EXPECT_EQ(CheckDueDate(due).message, PastMovementText());
}

}  // namespace
