// The economic analysis of a quote without a window: costs from a price list by
// the base of the operator's percentage, the record's percentages, the sliders.
#include <gtest/gtest.h>

#include "QuoteAnalysis.h"

using namespace preventivo;

namespace {

// Checks how costs are looked up for quote rows and how the analysis figures follow from them.
// AssegnaCostiPrestazioni finds each row's code in a price list, marks the row and adds to running
// totals of type TCostiPrev. CalcolaAnalisi turns such totals, written by hand in these tests,
// into a TAnalisi, which the slider functions then change in place and FetteAnalisi cuts into
// labelled slices.
Currency eur(double v) { return Currency::fromDouble(v); }

// By default the row is a main one (Progressivo 0) and included (Fatturare 1), so a test names
// only what departs from that.
TRow row(const char* code, double prezzoTot, double costoOrario, int progressivo = 0, int fatturare = 1) {
  TRow r;
  r.Terapia = QString::fromLatin1(code);
  r.PrezzoTot = eur(prezzoTot);
  r.costoorario = eur(costoOrario);
  r.Progressivo = progressivo;
  r.Fatturare = fatturare;
  return r;
}

}  // namespace

TEST(QuoteAnalysis, OperatorCostByTheBaseOfItsPercentage) {
  // price 1000, time 100, lab 200, material 50, operator 10 per cent
  struct Case {
    const char* tipo;
    double op;
  } cases[] = {{"3", 100}, {"2", 65}, {"1", 75}, {"4", 0}, {"", 90}, {"9", 90}};
  // The operator's 10 per cent is taken on a different base for each type: "3" on the full 1000,
  // "2" on 1000 - 100 - 200 - 50 = 650, "1" on 1000 - 200 - 50 = 750. Type "4" gives nothing, and
  // an empty or unknown type uses 1000 - 100 = 900.
  for (const Case& c : cases) {
    QList<TRow> rows{row("COR", 1000, 100)};
    money::TCostoListino k{eur(200), eur(50), 10, QString::fromLatin1(c.tipo)};
    TCostiPrev tot;
    EXPECT_TRUE(AssegnaCostiPrestazioni(rows, {{"COR", k}}, tot)) << c.tipo;
    EXPECT_EQ(rows[0].costoop, eur(c.op)) << c.tipo;
    // Lab 200 and material 50 plus the operator; the time cost of 100 is not part of this total.
    EXPECT_EQ(tot.CostiTotali, eur(250 + c.op)) << c.tipo;
    EXPECT_EQ(rows[0].id_costo, 1);
  }
}

TEST(QuoteAnalysis, OnlyIncludedMainRowsWithoutCostsAreLookedUp) {
  QList<TRow> rows{row("COR", 500, 0), row("PERNO", 100, 0, 1), row("OTT", 80, 0, 0, 0), row("IGI", 60, 0)};
  rows[3].id_costo = 1;  // found in an earlier list
  TCostiPrev tot;
  const QHash<QString, money::TCostoListino> list{{"COR", {eur(100), Currency(), 0, QString()}}};
  // True although the list knows only COR: the attached, excluded and already marked rows are
  // skipped, so their codes do not count as missing.
  EXPECT_TRUE(AssegnaCostiPrestazioni(rows, list, tot));
  EXPECT_EQ(tot.CostiLab, eur(100));
  EXPECT_EQ(rows[1].id_costo, 0);
  rows.append(row("XYZ", 10, 0));
  // The first call left id_costo at 1 on the COR row, which keeps its lab cost from being added to
  // the same totals again.
  EXPECT_FALSE(AssegnaCostiPrestazioni(rows, list, tot));  // a code in no list
  EXPECT_EQ(tot.CostiLab, eur(100));                       // nothing counted twice
}

TEST(QuoteAnalysis, RecordPercentagesAndCostModes) {
  TCostiPrev costi{eur(200), eur(150), eur(50), Currency()};
  TAnalisi a = CalcolaAnalisi(eur(1000), eur(900), 60, eur(50), costi, ModoCosti::SoloVariabili, eur(30));
  EXPECT_EQ(a.TotCostoOrario, eur(50));
  // Shares are taken on the discounted 900: 50 / 900 = 5.56 and 200 / 900 = 22.22. What remains is
  // 72.22, given as a whole 72, and the profit is 900 - 50 - 200 = 650.
  EXPECT_EQ(a.PercCostoFisso(), eur(5.56));
  EXPECT_EQ(a.PercCostiVar(), eur(22.22));
  EXPECT_EQ(a.PercMargine(), 72);
  EXPECT_EQ(a.TotUtile(), eur(650));
  EXPECT_DOUBLE_EQ(a.PerSconto(eur(1000)), 10.0);
  EXPECT_EQ(a.CostiSostenuti, Currency());
  a = CalcolaAnalisi(eur(1000), eur(900), 60, eur(50), costi, ModoCosti::VariabiliESostenuti, eur(30));
  // The 200 from the price list plus the 30 passed as the last argument.
  EXPECT_EQ(a.TotCostiVar, eur(230));
  a = CalcolaAnalisi(eur(1000), eur(900), 60, eur(50), costi, ModoCosti::SoloSostenuti, eur(30));
  EXPECT_EQ(a.TotCostiVar, eur(30));
  EXPECT_EQ(a.CostoLab, eur(150));  // still shown
  // no hourly cost, no quote, no list
  a = CalcolaAnalisi(Currency(), Currency(), 60, Currency(), {}, ModoCosti::SoloVariabili, Currency());
  EXPECT_EQ(a.TotCostoOrario, Currency());
  // A quote of zero gives a share of zero instead of a division by zero.
  EXPECT_EQ(a.PercCostoFisso(), Currency());
  EXPECT_EQ(a.PercMargine(), 100);
  EXPECT_DOUBLE_EQ(a.PerSconto(Currency()), 0.0);
}

TEST(QuoteAnalysis, SlidersAndResetOfTheDiscount) {
  TAnalisi a = CalcolaAnalisi(eur(1000), eur(1000), 0, Currency(), {eur(250), eur(250), {}, {}},
                              ModoCosti::SoloVariabili, Currency());
  // Costs of 250 must be half of the price for a 50 per cent margin, so the price drops to 500 and
  // the discount is the other 500.
  ApplicaMargine(a, eur(1000), 50);
  EXPECT_EQ(a.TotSconto, eur(500));
  EXPECT_EQ(a.PrevScontato, eur(500));
  EXPECT_EQ(a.PercMargine(), 50);
  // A negative percentage is a surcharge: the price rises to 1100 and the discount turns negative.
  ApplicaSconto(a, eur(1000), -10);
  EXPECT_EQ(a.PrevScontato, eur(1100));
  EXPECT_EQ(a.TotSconto, eur(-100));
  AzzeraSconto(a, eur(1000));
  EXPECT_EQ(a.TotSconto, Currency());
  EXPECT_EQ(a.PrevScontato, eur(1000));
  const QList<TFetta> f = FetteAnalisi(a);
  ASSERT_EQ(f.size(), 3);
  EXPECT_TRUE(f[0].label.isEmpty());  // no fixed costs
  // 250 of 1000 after the reset. The fixed-cost slice keeps its place even when empty, so the
  // positions of the others do not move.
  EXPECT_EQ(f[1].label, "25,00% Costi Variabili");
  EXPECT_EQ(f[2].label, "75,00% Margine");
}
