// Rules of the supplier side without a window: the payment methods and the
// instalments they give, the record's capitalisation, the folder's filters and
// the checks of a general movement.
#include <gtest/gtest.h>

#include "FornRules.h"
#include "IniFile.h"

using namespace fornitori;

namespace {
Currency money(const char* text) { return Currency::fromString(QString::fromLatin1(text)); }
QDate day(int y, int m, int d) { return QDate(y, m, d); }
}  // namespace

// An entry needs both halves: a description under its identifier and a Rate value under the same
// identifier, here "12 5 30" for 8.
TEST(FornMetodi, DefaultsAndReadingStopAtABadIdentifier) {
  settings::IniFile ini;
  CaricaMetodi(ini, QString());
  const auto voci = VociMetodi(ini);
  ASSERT_EQ(voci.size(), 11);
  EXPECT_EQ(voci[1].descr, QStringLiteral("30 gg fm"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Rate"), QStringLiteral("8")), QStringLiteral("12 5 30"));

  // Reading ends at x, the first identifier that is not a number, so 4=d is lost although its own
  // identifier is good. Two entries remain.
  CaricaMetodi(ini, QStringLiteral("[Descrizione]\n1=a\n2=b\nx=c\n4=d\n[Rate]\n1=1 0 30\n"));
  const auto cut = VociMetodi(ini);
  ASSERT_EQ(cut.size(), 2);
  EXPECT_EQ(cut[1].id, 2);
}

TEST(FornMetodi, RateValuesMustBeThreeIntegers) {
  const auto ok = LeggiRate(QStringLiteral("12 -1 30"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->rate, 12);
  EXPECT_EQ(ok->regola, -1);
  EXPECT_EQ(ScriviRate(*ok), QStringLiteral("12 -1 30"));
  // Each text must be refused with a reason in why: a word or a decimal in place of an integer, or
  // a count of values other than three.
  for (const char* bad : {"12 fm 30", "1 0", "", "1 0 30 4", "1.5 0 30"}) {
    QString why;
    EXPECT_FALSE(LeggiRate(QString::fromLatin1(bad), &why)) << bad;
    EXPECT_FALSE(why.isEmpty());
  }
}

// The base date is the invoice date plus k times days. Rule -1 moves it to the end of its month, 0
// to the invoice's day of the month, and 1 to 30 to that day. The month stays that of the base
// date, so the result can fall before it: 20 January plus 30 days is 19 February, and rule 5 gives
// 5 February.
TEST(FornMetodi, DayRulesAcrossMonthEnds) {
  struct Case {
    QDate invoice;
    int k, rule, days;
    QDate expected;
  } cases[] = {
      {day(2025, 1, 10), 1, -1, 30, day(2025, 2, 28)},   // 9 Feb, end of that month
      {day(2025, 1, 31), 1, 0, 30, day(2025, 3, 31)},    // 2 Mar, March has a 31st
      {day(2025, 3, 31), 1, 0, 30, day(2025, 4, 30)},    // April has no 31st: the base date
      {day(2025, 1, 20), 1, 5, 30, day(2025, 2, 5)},
      {day(2025, 1, 20), 12, 5, 30, day(2026, 1, 5)},    // base 15 Jan 2026
      {day(2024, 1, 20), 1, 30, 30, day(2024, 2, 19)},   // February 2024 has no 30th: the base date
      {day(2024, 1, 31), 1, 30, 30, day(2024, 3, 30)},   // base 1 March: the 30th of March
      {day(2025, 1, 10), 1, 7, 30, day(2025, 2, 7)},     // any day from 1 to 30
      {day(2025, 1, 10), 1, 45, 30, day(2025, 2, 9)},    // a rule outside them: the base date
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataRata(c.invoice, c.k, c.rule, c.days), c.expected) << c.invoice.toString().toStdString() << " rule " << c.rule;
}

TEST(FornMetodi, InstalmentsAddUpToTheInvoice) {
  // 100 / 3 rounds to 33.33, and the last instalment takes what is left: 100 - 66.66 = 33.34.
  const auto three = Rateizza(day(2025, 1, 10), QStringLiteral("7"), money("100"), {3, 0, 30});
  ASSERT_EQ(three.size(), 3);
  EXPECT_EQ(three[0].importo, money("33.33"));
  EXPECT_EQ(three[2].importo, money("33.34"));
  EXPECT_EQ(three[0].descrizione, QStringLiteral("rateo fatt 7 del 10/01/2025"));

  // Eleven instalments of 83.33 make 916.63, which leaves 83.37 for the last. The long invoice
  // number would give a description of 40 characters, which is cut to 30.
  const auto twelve = Rateizza(day(2025, 1, 20), QStringLiteral("A-123456789012"), money("1000"), {12, 5, 30});
  ASSERT_EQ(twelve.size(), 12);
  Currency sum;
  for (const TRata& r : twelve) sum += r.importo;
  EXPECT_EQ(sum, money("1000"));
  EXPECT_EQ(twelve[0].importo, money("83.33"));
  EXPECT_EQ(twelve[11].importo, money("83.37"));
  EXPECT_EQ(twelve[0].descrizione.size(), 30);
  // The second instalment starts from 20 January plus 60 days, 21 March, and rule 5 brings it back
  // to 5 March.
  EXPECT_EQ(twelve[1].data, day(2025, 3, 5));

  // Zero instalments give an empty list, not a division by zero.
  EXPECT_TRUE(Rateizza(day(2025, 1, 1), QString(), money("10"), {0, 0, 30}).isEmpty());
  // Half of -0.05 is -0.025, rounded away from zero to -0.03. The last instalment then makes up
  // the difference with -0.02.
  const auto negative = Rateizza(day(2025, 1, 1), QString(), money("-0.05"), {2, 0, 30});
  EXPECT_EQ(negative[0].importo, money("-0.03"));
  EXPECT_EQ(negative[1].importo, money("-0.02"));
}

// A letter after a space becomes a capital unless it ends the text: "via a" keeps its final a,
// while a lone "x" is raised as the first letter. Double spaces are kept.
TEST(FornRecord, Capitalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"forniture dentali srl", "Forniture Dentali Srl"}, {"via a", "Via a"}, {"", ""}, {"x", "X"}, {"a  b c", "A  B c"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Capitalizza(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(FornFolder, Filters) {
  // The first flag hides invoices whose state is "1". Payments carry no state, so it does not
  // touch them, and with the second flag off the dates do not count either.
  TFiltroForn f{true, false, {}};
  EXPECT_FALSE(FatturaVisibile(f, QStringLiteral("1"), day(2020, 1, 1)));
  EXPECT_TRUE(FatturaVisibile(f, QStringLiteral("0"), day(2020, 1, 1)));
  EXPECT_TRUE(PagamentoVisibile(f, day(2000, 1, 1)));
  // The starting date is inclusive: 1 March is shown and 28 February is not.
  f = {false, true, day(2025, 3, 1)};
  EXPECT_FALSE(FatturaVisibile(f, QStringLiteral("1"), day(2025, 2, 28)));
  EXPECT_TRUE(FatturaVisibile(f, QStringLiteral("1"), day(2025, 3, 1)));
  EXPECT_FALSE(PagamentoVisibile(f, day(2025, 2, 28)));
}

// The lists are compared whole, so the order of the messages counts too. When both codes of a
// transfer are missing, the two are reported as missing and not as equal.
TEST(FornMovimenti, RefusalsAndGiroDescription) {
  struct Case {
    int tipo;
    const char *cassa, *giro;
    QStringList expected;
  } cases[] = {
      {Uscita, "CA", "", {}},
      {Entrata, "", "", {QStringLiteral("Inserire Cassa o Banca")}},
      {Giroconto, "", "", {QStringLiteral("Inserire Cassa o Banca"), QStringLiteral("Inserire Cassa o Banca del giroconto")}},
      {Giroconto, "CA", "", {QStringLiteral("Inserire Cassa o Banca del giroconto")}},
      {Giroconto, "CA", "CA", {QStringLiteral("Le casse non possono essere uguali")}},
      {Giroconto, "CA", "BA", {}},
      {NonCassa, "", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RifiutiMovimento(c.tipo, QString::fromLatin1(c.cassa), QString::fromLatin1(c.giro)), c.expected) << c.tipo;
  EXPECT_EQ(DescrizioneGiroconto(QStringLiteral("Cassa"), QStringLiteral("Banca")), QStringLiteral("G/C da Cassa a Banca"));
  EXPECT_FALSE(CampiDelTipo(Giroconto).conto);
  EXPECT_FALSE(CampiDelTipo(NonCassa).cassa);
}
