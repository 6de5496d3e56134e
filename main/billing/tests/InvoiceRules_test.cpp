// The invoice arithmetic without a window: VAT split, totals in their order
// (withholding, VAT, stamp duty, stamp absorbed), lines by text mode, the discount
// line, the amount filter and the operator shares.
#include <gtest/gtest.h>

#include "InvoiceRules.h"

using namespace fattura;

namespace {

Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }
std::string S(Currency c) { return c.toString(2).toStdString(); }

TListRow row(int id, const char* code, const char* tooth, const char* price, const char* discounted = nullptr,
             int main = 0) {
  TListRow r;
  r.IDTer = id;
  r.Terapia = QString::fromLatin1(code);
  r.Descrizione = QStringLiteral("Cura ") + r.Terapia;
  r.Dente = QString::fromLatin1(tooth);
  r.Prezzo = C(price);
  r.PrezzoSC = C(discounted ? discounted : price);
  r.Progressivo = main;
  r.Tipo = QStringLiteral("CON");
  return r;
}

TLineSettings settings(int mode, const char* noSconto = "1") {
  TLineSettings s;
  s.tipoTesto = mode;
  s.noSconto = QString::fromLatin1(noSconto);
  s.tipoFat = QStringLiteral("S");
  s.discountText = QStringLiteral("Sconto");
  s.typeDescr[QStringLiteral("CON")] = QStringLiteral("conservativa");
  return s;
}

QStringList describe(const QList<TLine>& lines) {
  QStringList out;
  for (const TLine& l : lines)
    out << QStringLiteral("%1|%2|%3|%4")
               .arg(l.Q ? QString::number(*l.Q) : QString(), l.Descrizione,
                    l.Prezzo ? l.Prezzo->toString(2) : QStringLiteral("-"), l.PrInternal.toString(2));
  return out;
}

}  // namespace

TEST(InvoiceRules, VatSplitGivesNetAndVatThatAddUpToTheGross) {
  struct Case { const char* gross; const char* rate; const char* net; const char* vat; };
  for (const Case& c : {Case{"122", "22", "100,00", "22,00"}, Case{"100", "22", "81,97", "18,03"},
                        Case{"-100", "22", "-81,97", "-18,03"}, Case{"0,01", "22", "0,01", "0,00"},
                        Case{"200", "22", "163,94", "36,06"}, Case{"110", "10", "100,00", "10,00"}}) {
    const TScorporo s = ScorporaIva(C(c.gross), C(c.rate));
    EXPECT_EQ(S(s.net), c.net) << c.gross;
    EXPECT_EQ(S(s.vat), c.vat) << c.gross;
    EXPECT_EQ(s.net + s.vat, C(c.gross)) << c.gross;
  }
  // Halves away from zero, exactly (no rounding before the cents).
  EXPECT_EQ(S(PercentOf(C("0,025"), C("100"))), "0,03");
  EXPECT_EQ(S(PercentOf(C("-0,025"), C("100"))), "-0,03");
  EXPECT_EQ(S(PercentOf(C("33,33"), C("50"))), "16,67");
}

TEST(InvoiceRules, TotalsInTheirOrderWithStampWithholdingAndVat) {
  struct Case {
    const char* what;
    const char* line;
    bool conRa;
    const char* conIva;
    bool bollo;
    const char* importo, *ra, *iva, *tasse, *totale;
  };
  // Stamp 2,00 above 77,47; withholding 20 %; VAT 22 %.
  for (const Case& c : {
           Case{"at the threshold: no stamp", "77,47", false, "0", true, "77,47", "0,00", "0,00", "0,00", "77,47"},
           Case{"above it: stamp", "77,48", false, "0", true, "77,48", "0,00", "0,00", "2,00", "79,48"},
           Case{"credit note: stamp still positive", "-100", false, "0", true, "-100,00", "0,00", "0,00", "2,00", "-98,00"},
           Case{"stamp box unticked", "100", false, "0", false, "100,00", "0,00", "0,00", "0,00", "100,00"},
           Case{"VAT added, no stamp beside it", "100", false, "1", true, "100,00", "0,00", "22,00", "0,00", "122,00"},
           Case{"withholding on an invoice", "150", true, "0", false, "150,00", "-30,00", "0,00", "0,00", "120,00"},
           Case{"withholding on a credit note", "-150", true, "0", false, "-150,00", "30,00", "0,00", "0,00", "-120,00"},
           Case{"withholding on the taxable amount alone", "100", true, "1", true, "100,00", "-20,00", "22,00", "0,00",
                "102,00"},
       }) {
    QList<TLine> lines{TLine{}};
    lines[0].PrInternal = C(c.line);
    lines[0].Prezzo = C(c.line);
    TTotalsInput in;
    in.conRa = c.conRa;
    in.conIva = QString::fromLatin1(c.conIva);
    in.applicaBollo = c.bollo;
    in.ra = C("20");
    in.iva = C("22");
    in.bollo = C("2");
    in.impMinBollo = C("77,47");
    const TTotals t = CalcolaTotali(in, lines);
    EXPECT_EQ(S(t.importo), c.importo) << c.what;
    EXPECT_EQ(S(t.importoRa), c.ra) << c.what;
    EXPECT_EQ(S(t.importoIva), c.iva) << c.what;
    EXPECT_EQ(S(t.importoTasse), c.tasse) << c.what;
    EXPECT_EQ(S(t.totale), c.totale) << c.what;
    if (std::string(c.conIva) != "0") EXPECT_FALSE(t.applicaBollo) << c.what;
  }
}

TEST(InvoiceRules, StampAbsorbedIntoTheFirstLineIsStableAndGivenBack) {
  TTotalsInput in;
  in.applicaBollo = in.scontaBollo = true;
  in.bollo = C("2");
  in.impMinBollo = C("77,47");
  QList<TLine> lines{TLine{}, TLine{}};
  lines[0].PrInternal = C("100");
  lines[0].Prezzo = C("100");
  lines[1].PrInternal = C("50");
  lines[1].Prezzo = C("50");
  TTotals t = CalcolaTotali(in, lines);
  EXPECT_EQ(S(lines[0].PrInternal), "98,00");
  EXPECT_EQ(S(*lines[0].Prezzo), "98,00");
  EXPECT_EQ(S(t.importo), "148,00");
  EXPECT_EQ(S(t.importoTasse), "2,00");
  EXPECT_EQ(S(t.importoArrot), "-2,00");
  EXPECT_EQ(S(t.totale), "150,00");
  // Computed again (the lines changed): the same figures, not a second absorption.
  in.importoArrot = t.importoArrot;
  t = CalcolaTotali(in, lines);
  EXPECT_EQ(S(lines[0].PrInternal), "98,00");
  EXPECT_EQ(S(t.totale), "150,00");
  // Withholding ticked: no absorption, the line has its 100 back.
  in.importoArrot = t.importoArrot;
  in.conRa = true;
  in.ra = C("20");
  t = CalcolaTotali(in, lines);
  EXPECT_FALSE(t.scontaBollo);
  EXPECT_EQ(S(lines[0].PrInternal), "100,00");
  EXPECT_EQ(S(t.importoArrot), "0,00");
  EXPECT_EQ(S(t.importo), "150,00");

  // Just above the threshold: absorbing does not push the treatments below it on
  // the next computation.
  QList<TLine> one{TLine{}};
  one[0].PrInternal = C("78,50");
  TTotalsInput near = TTotalsInput{};
  near.applicaBollo = near.scontaBollo = true;
  near.bollo = C("2");
  near.impMinBollo = C("77,47");
  for (int i = 0; i < 3; ++i) {
    t = CalcolaTotali(near, one);
    near.importoArrot = t.importoArrot;
    EXPECT_EQ(S(one[0].PrInternal), "76,50") << i;
    EXPECT_EQ(S(t.importoTasse), "2,00") << i;
    EXPECT_EQ(S(t.totale), "78,50") << i;
  }
  // "Sconta Bollo" unticked: the line and the amount come back.
  RestituisciBollo(one, near.importoArrot);
  EXPECT_EQ(S(one[0].PrInternal), "78,50");
}

TEST(InvoiceRules, VatInclusiveLinesAddUpToTheGross) {
  TLineSettings s = settings(0);
  s.scorporoIva = true;
  s.iva = C("22");
  const TLineResult r = CreaLinee({row(1, "A", "11", "100"), row(2, "B", "12", "100")}, {}, s);
  ASSERT_EQ(r.lines.size(), 2);
  ASSERT_TRUE(r.lordo);
  Currency nets;
  for (const TLine& l : r.lines) nets += l.PrInternal;
  TTotalsInput in;
  in.conIva = QStringLiteral("2");
  in.iva = C("22");
  in.lordo = r.lordo;
  QList<TLine> lines = r.lines;
  const TTotals t = CalcolaTotali(in, lines);
  EXPECT_EQ(S(t.importo), "163,94");
  EXPECT_EQ(S(t.importoIva), "36,06");
  EXPECT_EQ(S(t.totale), "200,00");
  EXPECT_EQ(nets, t.importo);

  // Within a euro of the partial balance, the invoice bills that balance.
  s.saldoParziale = C("199,50");
  const TLineResult b = CreaLinee({row(1, "A", "11", "100"), row(2, "B", "12", "100")}, {}, s);
  lines = b.lines;
  in.lordo = b.lordo;
  EXPECT_EQ(S(CalcolaTotali(in, lines).totale), "199,50");
}

TEST(InvoiceRules, TextModesComposeTheLines) {
  const QList<TListRow> list{row(1, "X", "16", "100", "80"), row(2, "X", "GL", "50", "40", 1),
                             row(3, "X", "21", "30", "30"), row(4, "Y", "", "0")};
  struct Case { int mode; const char* noSconto; QStringList lines; };
  for (const Case& c : {
           Case{0, "1", {"1|Cura X su 16|80,00|80,00", "1|Cura X|40,00|40,00", "1|Cura X su 21|30,00|30,00"}},
           Case{0, "0", {"1|Cura X su 16|100,00|100,00", "1|Cura X|50,00|50,00", "1|Cura X su 21|30,00|30,00",
                         "|Sconto|-30,00|-30,00"}},
           Case{0, "9", {"1|Cura X su 16|100,00|100,00", "1|Cura X|50,00|50,00", "1|Cura X su 21|30,00|30,00"}},
           // A group counts once: quantity 2 for three rows of X, two of them one group.
           Case{1, "1", {"2|Cura X|150,00|150,00"}},
           Case{2, "1", {"|Prestazioni di conservativa|150,00|150,00"}},
           Case{3, "1", {"1|Cura X su 16|120,00|120,00", "1|Cura X su 21|30,00|30,00"}},
           Case{4, "0", {"1|Ciclo di cure odontoiatrico|180,00|180,00", "|Sconto|-30,00|-30,00"}},
           Case{4, "1", {"1|Ciclo di cure odontoiatrico|150,00|150,00"}},
           Case{4, "7", {"1|Ciclo di cure odontoiatrico|150,00|150,00"}},
           Case{5, "1", {}},
       }) {
    EXPECT_EQ(describe(CreaLinee(list, {}, settings(c.mode, c.noSconto)).lines), c.lines)
        << c.mode << " " << c.noSconto;
  }
  // Zero-price treatments when asked; the single line's own text; no printed prices.
  TLineSettings s = settings(0);
  s.prestNulle = true;
  s.noPrezzi = true;
  EXPECT_EQ(describe(CreaLinee({row(4, "Y", "", "0"), row(5, "Z", "11", "10")}, {}, s).lines),
            (QStringList{"1|Cura Y|-|0,00", "1|Cura Z su 11|-|10,00"}));
  s = settings(4);
  s.descrFt = QStringLiteral("Cure dentarie");
  EXPECT_EQ(describe(CreaLinee(list, {}, s).lines), QStringList{"1|Cure dentarie|150,00|150,00"});
  // A treatment unticked in the list stays out.
  QList<TListRow> unticked = list;
  unticked[2].Fatturare = 0;
  EXPECT_EQ(CreaLinee(unticked, {}, settings(0)).lines.size(), 2);
}

TEST(InvoiceRules, InsurerSharesAndTheAmountFilter) {
  TListRow covered = row(1, "A", "11", "100");
  covered.Convenzione = QStringLiteral("1");  // wholly insured
  TListRow part = row(2, "B", "12", "100");
  part.IMP_CONV = C("40");
  TListRow own = row(3, "C", "13", "60");
  const QList<TListRow> list{covered, part, own};
  struct Case { int filter; QStringList lines; const char* r; };
  for (const Case& c : {Case{0, {"1|Cura A su 11|100,00|100,00", "1|Cura B su 12|100,00|100,00", "1|Cura C su 13|60,00|60,00"}, "140,00"},
                        Case{1, {"1|Cura A su 11|100,00|100,00", "1|Cura B su 12|40,00|40,00"}, "0,00"},
                        // The patient's part: the wholly insured treatment drops out.
                        Case{2, {"1|Cura B su 12|60,00|60,00", "1|Cura C su 13|60,00|60,00"}, "0,00"}}) {
    TLineSettings s = settings(0);
    s.amountFilter = c.filter;
    const TLineResult r = CreaLinee(list, {}, s);
    EXPECT_EQ(describe(r.lines), c.lines) << c.filter;
    EXPECT_EQ(S(r.r), c.r) << c.filter;
    EXPECT_FALSE(r.filterRefused);
  }
  TLineSettings s = settings(1);
  s.amountFilter = 2;
  const TLineResult refused = CreaLinee(list, {}, s);
  EXPECT_TRUE(refused.filterRefused);
  EXPECT_EQ(S(refused.r), "140,00");  // composed as with every amount

  EXPECT_EQ(FatturareForFilter(covered, 2), 1);
  EXPECT_EQ(FatturareForFilter(own, 2), 0);
  EXPECT_EQ(FatturareForFilter(part, 1), 0);
  EXPECT_EQ(FatturareForFilter(own, 1), 1);
  EXPECT_EQ(FatturareForFilter(part, 0), 1);
}

TEST(InvoiceRules, OperatorSharesAndAmounts) {
  TListRow a = row(1, "A", "11", "100", "90");
  a.Dottore = QStringLiteral("D1");
  TListRow b = row(2, "B", "12", "50", "50");
  b.Dottore = QStringLiteral("D2");
  // Mode 3: the heading's operator's rows only, at his percentage.
  TLineSettings s = settings(0, "0");
  s.suddivisiPerc = 3;
  s.opIntest = QStringLiteral("D1");
  s.opPerc = C("33,33");
  TLineResult r = CreaLinee({a, b}, {}, s);
  EXPECT_EQ(describe(r.lines), (QStringList{"1|Cura A su 11|33,33|33,33", "|Sconto|-3,33|-3,33"}));
  EXPECT_EQ(S(r.opImporti.value("D1")), "90,00");
  EXPECT_FALSE(r.opImporti.contains("D2"));

  // Mode 1: the share of an operator with a heading goes to that heading; with
  // APPLPERCOP "1" the whole treatment does and leaves this invoice.
  QList<THeadingOp> heads{THeadingOp{"H1", "Dott. Uno", "D1", "0", C("40"), C("5")},
                          THeadingOp{"H2", "Dott. Due", "D2", "1", C("100"), {}}};
  s = settings(0);
  s.suddivisiPerc = 1;
  r = CreaLinee({a, b}, heads, s);
  EXPECT_TRUE(r.apriMulti);
  EXPECT_EQ(describe(r.lines), QStringList{"1|Cura A su 11|54,00|54,00"});
  EXPECT_EQ(S(r.headings[0].Importo), "36,00");  // reset, then 40 % of 90
  EXPECT_EQ(S(r.headings[1].Importo), "50,00");

  // Mode 4: the row stays whole, its amount is noted on the heading.
  s.suddivisiPerc = 4;
  s.opIntest = QStringLiteral("D1");
  r = CreaLinee({a, b}, heads, s);
  EXPECT_EQ(describe(r.lines), QStringList{"1|Cura A su 11|90,00|90,00"});
  EXPECT_EQ(S(r.headings[0].Importo), "90,00");

  TListRow modes = row(9, "Z", "11", "100", "0");
  EXPECT_EQ(S(SommaImportoOperatore(modes, "0")), "100,00");
  EXPECT_EQ(S(SommaImportoOperatore(modes, "2")), "0,00");
}

TEST(InvoiceRules, DiscountLineOfALatestTreatmentsInvoice) {
  // Discount applied at the end of the quote: lines at list price, and when the whole
  // matured amount is the discounted quote, the discount line brings the invoice to it.
  TLineSettings s = settings(0, "0");
  s.tipoFat = QStringLiteral("P");
  s.modSconto = QStringLiteral("1");
  s.cureMaturate = C("135");
  s.importoScontato = C("135");
  s.studiSett = s.suddConti = true;
  TListRow a = row(1, "A", "11", "100", "90");
  a.STUDISETT = QStringLiteral("S1");
  TListRow b = row(2, "B", "12", "50", "45");
  b.STUDISETT = QStringLiteral("S2");
  b.CONTO = QStringLiteral("C2");
  const TLineResult r = CreaLinee({a, b}, {}, s);
  ASSERT_EQ(r.lines.size(), 3);
  EXPECT_EQ(S(r.lines[0].PrInternal), "100,00");
  EXPECT_EQ(S(r.lines[2].PrInternal), "-15,00");
  EXPECT_EQ(r.lines[2].STUDISETT, "S1");  // the highest-priced line's
  EXPECT_EQ(r.lines[2].CONTO, "C2");      // the highest-priced line that has one
  EXPECT_FALSE(r.lines[2].Q);
  s.cureMaturate = C("140");
  EXPECT_EQ(CreaLinee({a, b}, {}, s).lines.size(), 2);  // no discount: list prices throughout
}
