// The quote arithmetic without a window: which rows enter, discounted prices and
// the residual, the double discount, the final amount, composed lines by text
// mode and the progress lists.
#include <gtest/gtest.h>

#include <stdexcept>

#include "PrezziStruct.h"
#include "QuoteRules.h"

using namespace preventivo;

namespace {

// Follows a quote from the patient's chart to the printed lines. CreaElenco turns chart rows into
// quote rows; CalcolaTotali or CalcolaDoppioSconto then writes the discounted price on each row,
// the totals into TPrezziStruct and the final total into an amount passed by reference.
// ScontoPerImportoFinale works backwards from a desired amount to the discounts. ComponiLinee
// builds the printed lines and the done and to-do lists, which TotaliAvanzamento adds up. Money is
// mostly compared as text with two decimals.
Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
// The decimal comma is turned into a point, so that expected values can be written like the
// inputs.
QString P(Currency c) { return c.toString(2).replace(QLatin1Char(','), QLatin1Char('.')); }
std::string S(Currency c) { return P(c).toStdString(); }

// The three prices start equal, that is, without a discount. `main` is 0 for a main row and the
// number of the main row for an attached one; IDTer and VIEWID are the same here, so either can be
// read as that number.
TRow row(int id, const char* code, const char* tooth, const char* price, int main = 0) {
  TRow r;
  r.IDTer = id;
  r.VIEWID = id;
  r.Terapia = QString::fromLatin1(code);
  r.Descrizione = QStringLiteral("Cura ") + r.Terapia;
  r.Dente = QString::fromLatin1(tooth);
  r.ARCATA = Arcata(r.Dente);
  r.Prezzo = r.PREZZO_LISTINO = r.PrezzoSC = C(price);
  r.Progressivo = main;
  r.Tipo = QStringLiteral("CON");
  r.Fatto = QStringLiteral("0");
  return r;
}

TPrezziStruct discount(int perc, const char* lump) {
  TPrezziStruct ps;
  ps.Sconto = perc;
  ps.ScontoImporto = C(lump);
  return ps;
}

}  // namespace

TEST(QuoteRules, ArchAndRoundings) {
  const struct { const char* zone; const char* arch; } arches[] = {
      {"GL", "GL"}, {"AS", "AS"}, {"AI", "AI"}, {"16", "AS"}, {"26", "AS"}, {"55", "AS"}, {"36", "AI"},
      {"71", "AI"}, {"", "GL"}, {"X1", "GL"}};
  // Zone codes stay as they are. Teeth go by their first digit: 1, 2 and 5 give the upper arch, 3
  // and 7 the lower, and text that is neither, or empty, falls back to "GL".
  for (const auto& a : arches) EXPECT_EQ(Arcata(QString::fromLatin1(a.zone)), QString::fromLatin1(a.arch)) << a.zone;
  // Hourly cost 50.00 for 7 minutes: 5.8333 -> 5.83; ties to even: 0.125 -> 0.12, 0.135 -> 0.14.
  EXPECT_EQ(S(Round2(C("50"), 7, 60)), "5.83");
  EXPECT_EQ(Round2(C("0.125"), 1, 1), C("0.12"));
  EXPECT_EQ(Round2(C("0.135"), 1, 1), C("0.14"));
  EXPECT_EQ(S(ScontaPercentuale(C("100"), 10)), "90.00");
  EXPECT_EQ(S(ScontaPercentuale(C("33.33"), 0)), "33.33");
}

TEST(QuoteRules, CreaElencoChoosesRowsAndPrices) {
  // STATO 0 is an included row, 1 an excluded one that stays in the list, 2 one that is left out.
  // TEMPO is text, as in the chart, so it may fail to convert.
  auto chart = [](int id, const char* date, int stato, const char* price, const char* sc, int main = 0,
                  const char* tempo = "") {
    TChartRow c;
    c.AUTOID = id;
    c.DATA = QDate::fromString(QString::fromLatin1(date), Qt::ISODate);
    c.STATO = stato;
    c.DENTE = QStringLiteral("16");
    c.PREZZO = C(price);
    c.PREZZOSC = C(sc);
    c.PROGRESSIVO = main;
    c.TEMPO = QString::fromLatin1(tempo);
    return c;
  };
  QList<TChartRow> rows = {chart(1, "2026-01-10", 0, "500", "0", 0, "30"),
                           chart(2, "2026-01-10", 0, "100", "0", 1, "x"),
                           chart(3, "2026-02-01", 1, "200", "0"),          // excluded
                           chart(4, "2026-02-01", 2, "300", "0"),          // not accepted: left out
                           chart(5, "2026-03-01", 0, "0", "25"),           // no list price: starts excluded
                           chart(6, "", 0, "50", "0")};                    // no date
  // This row already has a number. The others get theirs from list order and stay below 9, which
  // is why it ends up last.
  rows[2].VIEWID = 9;
  TPrezziStruct ps = discount(10, "0");
  // With 10 per cent off, the final price is 900, and each row's price is scaled by 900 / 1000.
  ps.Preventivo = C("1000");
  const TElenco e = CreaElenco(rows, QDate(), QStringLiteral("0"), ps, C("60"));
  ASSERT_EQ(e.rows.size(), 5);
  QList<int> ids;
  for (const TRow& r : e.rows) ids << r.IDTer;
  EXPECT_EQ(ids, (QList<int>{1, 2, 5, 6, 3}));  // numbered in list order, then by VIEWID
  // The main row's 500 plus the 100 of the row attached to it; the discounted price below concerns
  // the main row alone.
  EXPECT_EQ(S(e.rows[0].PrezzoTot), "600.00");
  EXPECT_EQ(S(e.rows[0].PrezzoSC), "450.00");  // 500 × 900 / 1000
  EXPECT_EQ(e.rows[0].Tempo, 30);
  // 30 minutes at 60 an hour.
  EXPECT_EQ(S(e.rows[0].costoorario), "30.00");
  EXPECT_FALSE(e.rows[1].Tempo.has_value());  // TEMPO not a number
  // Rows without a readable time add nothing to the sum.
  EXPECT_EQ(e.tempoTotale, 30);
  EXPECT_EQ(e.rows[2].Fatturare, 0);
  // Without a list price there is nothing to scale, so the stored discounted price is kept.
  EXPECT_EQ(S(e.rows[2].PrezzoSC), "25.00");
  EXPECT_EQ(e.rows[4].Fatturare, 0);
  // Manual method keeps stored discounted prices; a start date drops earlier and undated rows.
  const TElenco m = CreaElenco(rows, QDate(2026, 2, 1), QStringLiteral("2"), ps, C("60"));
  // Rows 3 and 5 remain: row 3 is dated on the start date itself, which still counts, and comes
  // second because of its number 9.
  ASSERT_EQ(m.rows.size(), 2);
  EXPECT_EQ(m.rows[0].IDTer, 5);
  EXPECT_EQ(S(m.rows[1].PrezzoSC), "0.00");
  EXPECT_TRUE(CreaElenco(rows, QDate(2027, 1, 1), QStringLiteral("0"), ps, C("60")).rows.isEmpty());
}

TEST(QuoteRules, TotalsAndResidual) {
  struct Case {
    const char* name;
    int perc;
    const char* lump;
    // Passed by reference and able to differ from the sum of the rows; that difference is the
    // residual to be placed.
    const char* gen;  // impTotSCGen before
    QList<const char*> prices;
    QList<int> paid, agreement;
    QList<const char*> expected;
    const char* total;
  };
  // In the cent case 100 - 10 = 90 scales the prices to 30.00, 30.00 and 30.01, one cent too many;
  // the third row gives it up, since the zero-price row after it cannot. With 290 held against
  // rows of 300, the 10 comes off the first row, the only one neither paid nor under agreement.
  // When all rows are paid none can take the difference, so the total stays at 150 while the rows
  // keep 100 each.
  const Case cases[] = {
      {"10 per cent", 10, "0", "900", {"1000"}, {}, {}, {"900.00"}, "900.00"},
      {"three rows", 10, "50", "850", {"333.33", "333.33", "333.34"}, {}, {}, {"283.33", "283.33", "283.34"},
       "850.00"},
      {"cent left to the last eligible row", 0, "10", "90", {"33.33", "33.33", "33.34", "0"}, {}, {},
       {"30.00", "30.00", "30.00", "0.00"}, "90.00"},
      {"residual skips paid and agreement rows", 0, "0", "290", {"100", "100", "100"}, {2}, {1},
       {"90.00", "100.00", "100.00"}, "290.00"},
      {"all rows paid", 10, "0", "150", {"100", "100"}, {0, 1}, {}, {"100.00", "100.00"}, "150.00"},
      {"only agreement rows keep their price", 20, "0", "0", {"100", "50"}, {}, {0, 1}, {"100.00", "50.00"},
       "150.00"},
      {"list total 0", 10, "0", "0", {"0"}, {}, {}, {"0.00"}, "0.00"},
  };
  for (const Case& c : cases) {
    QList<TRow> rows;
    for (int i = 0; i < c.prices.size(); ++i) {
      TRow r = row(i + 1, "T", "16", c.prices[i]);
      // `paid` and `agreement` hold positions from 0, not row ids, which start at 1.
      if (c.paid.contains(i)) r.IDFatt = true;
      if (c.agreement.contains(i)) r.Convenzione = QStringLiteral("1");
      rows << r;
    }
    TPrezziStruct ps = discount(c.perc, c.lump);
    // A separate variable for each case, because CalcolaTotali takes it by reference and may
    // change it.
    Currency gen = C(c.gen);
    const TTotali t = CalcolaTotali(rows, ps, QStringLiteral("0"), std::nullopt, gen);
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(S(rows[i].PrezzoSC), c.expected[i]) << c.name << " row " << i;
    EXPECT_EQ(S(t.impTotSC), c.total) << c.name;
    EXPECT_EQ(ps.PreventivoSC, t.impTotSC) << c.name;
  }
}

TEST(QuoteRules, ManualMethodAndManualReimbursement) {
  QList<TRow> rows = {row(1, "A", "16", "100"), row(2, "B", "26", "200")};
  rows[0].PrezzoSC = C("80");
  rows[1].PREZZO_CONV = C("50");
  TPrezziStruct ps = discount(10, "0");
  Currency gen;
  TTotali t = CalcolaTotali(rows, ps, QStringLiteral("2"), std::nullopt, gen);
  // Method "2" leaves the typed prices alone: 80 + 200, with the 10 per cent in the settings not
  // applied.
  EXPECT_EQ(S(t.impTotSC), "280.00");
  EXPECT_EQ(S(t.impTotConv), "50.00");
  EXPECT_EQ(gen, C("280"));
  // A value here replaces the sum of the rows' reimbursements, 50 before, and is also written to
  // PrevConv.
  t = CalcolaTotali(rows, ps, QStringLiteral("2"), C("123"), gen);
  EXPECT_EQ(S(t.impTotConv), "123.00");
  EXPECT_EQ(S(ps.PrevConv), "123.00");
  // A true first argument rules the double discount out whatever the others say; otherwise a
  // non-zero second argument or a true third one is enough.
  EXPECT_FALSE(UsaDoppioSconto(true, 20, true));
  EXPECT_TRUE(UsaDoppioSconto(false, 0, true));
  EXPECT_TRUE(UsaDoppioSconto(false, 5, false));
  EXPECT_FALSE(UsaDoppioSconto(false, 0, false));
}

TEST(QuoteRules, DoubleDiscountSetsTheSavedTotal) {
  QList<TRow> rows = {row(1, "A", "16", "100"), row(2, "B", "26", "200"), row(3, "C", "36", "40")};
  rows[1].Convenzione = QStringLiteral("1");
  rows[2].IDFatt = true;
  rows[2].PrezzoSC = C("35");
  TPrezziStruct ps;
  Currency gen = C("999");
  // Ordinary rows take 10 per cent and agreement rows 20, while the paid row keeps its 35: 90 +
  // 160 + 35 = 285. The 999 held before is overwritten.
  const TTotali t = CalcolaDoppioSconto(rows, ps, 10, 20, false, gen);
  EXPECT_EQ(S(rows[0].PrezzoSC), "90.00");
  EXPECT_EQ(S(rows[1].PrezzoSC), "160.00");
  EXPECT_EQ(S(rows[2].PrezzoSC), "35.00");
  EXPECT_EQ(S(t.impTot), "340.00");
  EXPECT_EQ(S(t.impTotConv), "200.00");
  EXPECT_EQ(S(t.impTotSC), "285.00");
  EXPECT_EQ(S(t.impTotConvSC), "160.00");
  EXPECT_EQ(gen, t.impTotSC);  // what "Ok" saves is what the rows add up to
  EXPECT_EQ(ps.Sconto, 10);
  EXPECT_EQ(ps.ScontoConv, 20);
  EXPECT_EQ(ps.PrevConvSC, C("160"));
  Currency before = C("1");
  // A copy made before the call, to show that the refusal comes before any row is changed.
  QList<TRow> kept = rows;
  // With the fifth argument true the function throws, and both the caller's amount and the
  // discounted prices stay as they were.
  EXPECT_THROW(CalcolaDoppioSconto(rows, ps, 10, 20, true, before), std::runtime_error);
  EXPECT_EQ(before, C("1"));
  EXPECT_EQ(rows[0].PrezzoSC, kept[0].PrezzoSC);
}

TEST(QuoteRules, FinalAmountAndTypedPercentage) {
  // The percentage is a whole number and the lump takes the rest: 853 of 1000 is 14.7 per cent
  // off, so 14 per cent gives 860 and 7 is left. Without the percentage the whole 147 goes into
  // the lump. A list total of 0 gives no discount at all, and an amount above the list gives a
  // negative percentage.
  const struct { const char* list; const char* desired; bool perc; int p; const char* lump; } cases[] = {
      {"1000", "853", true, 14, "7.00"},   {"1000", "1000", true, 0, "0.00"}, {"1000", "853", false, 0, "147.00"},
      {"0", "100", true, 0, "0.00"},       {"300", "200", true, 33, "1.00"},  {"1000", "1100", true, -10, "0.00"},
  };
  for (const auto& c : cases) {
    const TScontoFinale s = ScontoPerImportoFinale(C(c.list), C(c.desired), c.perc);
    EXPECT_EQ(s.ScontoPerc, c.p) << c.list << " " << c.desired;
    EXPECT_EQ(S(s.ScontoImp), c.lump) << c.list << " " << c.desired;
  }
  // The discounts give back the desired amount through the final price.
  TPrezziStruct ps = discount(33, "1");
  ps.Preventivo = C("300");
  // 300 less 33 per cent is 201, and the lump of 1 brings it to 200.
  EXPECT_EQ(S(ps.PrezzoFinale()), "200.00");
  int v = -1;
  QString msg;
  // Spaces around the number are accepted, and an empty text counts as 0 rather than as an error.
  EXPECT_TRUE(LeggiPercentuale(QStringLiteral(" 15 "), v, msg));
  EXPECT_EQ(v, 15);
  EXPECT_TRUE(LeggiPercentuale(QString(), v, msg));
  EXPECT_EQ(v, 0);
  // Set to a value no call below would produce, to show that refused text leaves the number
  // untouched and only fills the message.
  v = 7;
  EXPECT_FALSE(LeggiPercentuale(QStringLiteral("10,5"), v, msg));
  EXPECT_FALSE(LeggiPercentuale(QStringLiteral("dieci"), v, msg));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(msg.isEmpty());
}

namespace {

QList<TRow> folder() {
  // Crown on 16 with two attached rows, the same code on 26 and 36, a zero-price row, a paid row.
  QList<TRow> rows = {row(1, "COR", "16", "500"), row(2, "PER", "16", "50", 1), row(3, "MON", "16", "30", 1),
                      row(4, "COR", "26", "500"), row(5, "COR", "36", "500"), row(6, "CTR", "GL", "0")};
  rows[0].Fatto = QStringLiteral("1");
  rows[1].Fatto = QStringLiteral("1");
  // "2" is work in progress: it counts as still to do unless lavAsFatte is set.
  rows[3].Fatto = QStringLiteral("2");
  // A type with no entry in the settings' descriptions, used by the test on type totals.
  rows[5].Tipo = QStringLiteral("XYZ");
  return rows;
}

TComponiSettings settings(int mode) {
  TComponiSettings s;
  s.tipoTesto = mode;
  s.discountText = QStringLiteral("Sconto");
  // Only "CON" has a description, so a row of another type shows what happens when the lookup
  // finds nothing.
  s.typeDescr[QStringLiteral("CON")] = QStringLiteral("conservativa");
  return s;
}

// A dash stands for a line printed without a price; PrInternal follows it and is filled even then.
QStringList describe(const QList<TLine>& lines) {
  QStringList out;
  for (const TLine& l : lines)
    out << QStringLiteral("%1|%2|%3|%4|%5")
               .arg(l.Q)
               .arg(l.Descrizione, l.Dente, l.Prezzo ? P(*l.Prezzo) : QStringLiteral("-"), P(l.PrInternal));
  return out;
}

}  // namespace

TEST(QuoteRules, ComposedLinesByMode) {
  // Mode 0 gives a line per row, 1 joins equal codes over the whole mouth, 2 joins rows by type,
  // and 3 folds attached rows into their main row (500 + 50 + 30 = 580). Mode 5 joins equal codes
  // only within an arch, so 16 and 26 share a line while 36 has its own. The zero-price row is
  // missing from every mode because prestNulle is off.
  const struct { int mode; QStringList lines; } cases[] = {
      {0,
       {"1|Cura COR su 16|16|500.00|500.00", "1|Cura PER su 16|16|50.00|50.00", "1|Cura MON su 16|16|30.00|30.00",
        "1|Cura COR su 26|26|500.00|500.00", "1|Cura COR su 36|36|500.00|500.00"}},
      {1,
       {"3|Cura COR|16 26 36|1500.00|1500.00", "1|Cura PER|16|50.00|50.00", "1|Cura MON|16|30.00|30.00"}},
      {2, {"5|Prestazioni di conservativa||1580.00|1580.00"}},
      {3,
       {"1|Cura COR su 16|16|580.00|580.00", "1|Cura COR su 26|26|500.00|500.00",
        "1|Cura COR su 36|36|500.00|500.00"}},
      {5,
       {"2|Cura COR|16 26|1000.00|1000.00", "1|Cura PER|16|50.00|50.00", "1|Cura MON|16|30.00|30.00",
        "1|Cura COR|36|500.00|500.00"}},
  };
  for (const auto& c : cases) {
    // List and discounted totals are equal, so no discount line is added to the expected ones.
    const TComposizione r = ComponiLinee(folder(), C("1580"), C("1580"), settings(c.mode));
    QStringList got = describe(r.lines);
    EXPECT_EQ(got, c.lines) << "mode " << c.mode << ": " << got.join(QStringLiteral(" / ")).toStdString();
  }
}

TEST(QuoteRules, ComposedLinesSwitchesAndDiscountLine) {
  QList<TRow> rows = folder();
  rows[5].Prezzo = rows[5].PREZZO_LISTINO = rows[5].PrezzoSC = Currency();
  for (TRow& r : rows) r.PrezzoSC = ScontaPercentuale(r.Prezzo, 10);
  TComponiSettings s = settings(0);
  TComposizione r = ComponiLinee(rows, C("1580"), C("1422"), s);
  // Five priced rows plus the discount line, whose amount is 1422 - 1580 = -158.
  ASSERT_EQ(r.lines.size(), 6);
  EXPECT_EQ(r.lines.last().Descrizione, QStringLiteral("Sconto"));
  EXPECT_EQ(S(r.lines.last().PrInternal), "-158.00");
  EXPECT_EQ(r.lines.last().Manual, 1);
  s.noSconto = true;  // discounted printed prices, no discount line
  r = ComponiLinee(rows, C("1580"), C("1422"), s);
  ASSERT_EQ(r.lines.size(), 5);
  EXPECT_EQ(S(*r.lines[0].Prezzo), "450.00");
  s.noSconto = false;
  s.noPrezzi = true;
  r = ComponiLinee(rows, C("1580"), C("1422"), s);
  // Hiding the prices also drops the discount line, even though the totals still differ.
  ASSERT_EQ(r.lines.size(), 5);
  EXPECT_FALSE(r.lines[0].Prezzo.has_value());
  s.noPrezzi = false;
  s.prestNulle = true;  // the zero-price row is printed without a price
  s.tipoTesto = 2;
  r = ComponiLinee(rows, C("1580"), C("1422"), s);
  // One line for "CON", one for the zero-price type and the discount line. In this mode Terapia
  // carries the type code, not a treatment code.
  ASSERT_EQ(r.lines.size(), 3);
  EXPECT_EQ(r.lines[1].Terapia, QStringLiteral("XYZ"));
  EXPECT_TRUE(r.lines[1].Descrizione.isEmpty());  // type missing from TIPOLOGIE
}

TEST(QuoteRules, AmountsFilterAndProgress) {
  QList<TRow> rows = {row(1, "A", "16", "100"), row(2, "B", "26", "200"), row(3, "C", "36", "50")};
  rows[0].PREZZO_CONV = C("30");
  rows[1].Convenzione = QStringLiteral("1");
  rows[0].Fatto = QStringLiteral("1");
  rows[1].Fatto = QStringLiteral("2");
  TComponiSettings s = settings(0);
  s.amountFilter = 1;
  TComposizione r = ComponiLinee(rows, C("350"), C("350"), s);
  // Filter 1 keeps the agreement's share: 30 of row A, all 200 of row B because it is flagged as
  // under agreement, and nothing of row C, which is dropped.
  EXPECT_EQ(describe(r.lines), (QStringList{"1|Cura A su 16|16|30.00|30.00", "1|Cura B su 26|26|200.00|200.00"}));
  // With a filter on, the line's price is already the share, so the separate column stays empty.
  EXPECT_FALSE(r.lines[0].PREZZO_CONV.has_value());
  s.amountFilter = 2;
  r = ComponiLinee(rows, C("350"), C("350"), s);
  // Filter 2 is the patient's share: 100 - 30 = 70 for row A and the full 50 for row C, with row B
  // left out.
  EXPECT_EQ(describe(r.lines), (QStringList{"1|Cura A su 16|16|70.00|70.00", "1|Cura C su 36|36|50.00|50.00"}));
  s.tipoTesto = 1;  // the filter does not fit: all amounts
  r = ComponiLinee(rows, C("350"), C("350"), s);
  EXPECT_TRUE(r.filterRefused);
  EXPECT_EQ(r.lines.size(), 3);
  // Without a filter the split goes into its own columns, and the patient's part is again 100 -
  // 30.
  EXPECT_EQ(S(*r.lines[0].PREZZO_PAZ), "70.00");

  // Progress: only "1" is done, unless in-progress rows count as done.
  s = settings(0);
  r = ComponiLinee(rows, C("350"), C("350"), s);
  TAvanzamento a = TotaliAvanzamento(r.fatte, r.noFatte);
  // Only row A is done; row B, in progress, joins row C in the other list: 200 + 50 = 250.
  EXPECT_EQ(S(a.ImpFatte), "100.00");
  EXPECT_EQ(S(a.ImpNoFatte), "250.00");
  s.lavAsFatte = true;
  r = ComponiLinee(rows, C("350"), C("350"), s);
  a = TotaliAvanzamento(r.fatte, r.noFatte);
  // Row B now moves over: 100 + 200.
  EXPECT_EQ(S(a.ImpFatte), "300.00");
  EXPECT_EQ(r.fatte.size(), 2);
  EXPECT_EQ(r.fatte[0].Q, 0);

  // Mode 3: attached rows add to the main row's progress record; empty copies are dropped.
  r = ComponiLinee(folder(), C("1580"), C("1580"), settings(3));
  // These settings are made afresh, so lavAsFatte is off again and the crown on 26, in progress,
  // counts as to do. The crown on 16 appears in both lists: its done record takes the finished
  // attached row and its to-do record only the 30 of the other.
  a = TotaliAvanzamento(r.fatte, r.noFatte);
  EXPECT_EQ(S(a.ImpFatte), "550.00");       // crown 500 + attached done 50
  EXPECT_EQ(S(a.ImpNoFatte), "1030.00");    // 500 + 500 + attached to do 30
  // Equal to the amount above because no discount was applied to these rows.
  EXPECT_EQ(S(a.ImpNoFatteListino), "1030.00");
}
