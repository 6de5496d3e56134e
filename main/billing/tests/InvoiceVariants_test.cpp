// The lines of the invoice variants without a window: credit notes from an invoice
// and typed freely, the advance amount, the deduction of advance invoices in a
// balance invoice, and the first free code of a stored invoice text.
#include <gtest/gtest.h>

#include "InvoiceVariants.h"

using namespace fattura;

namespace {

// Checks the invoice line builders on hand-made input, with no window or database. Each test fills
// a source invoice, a deduction input or a list of used codes, calls one builder and compares the
// result with literal values. Lines are mostly compared as flat text, so one string covers the
// description, the printed price and the internal amount together. The deduction builder edits the
// list it is given, while the credit note builders return new data.
Currency C(const char* s) { return Currency::fromString(QString::fromLatin1(s)); }

// An empty price becomes "-", which keeps a line without a price distinct from one priced 0,00.
QStringList texts(const QList<TLine>& lines) {
  QStringList out;
  for (const TLine& l : lines)
    out << l.Descrizione + "|" + (l.Prezzo ? l.Prezzo->toString(2) : QString("-")) + "|" + l.PrInternal.toString(2);
  return out;
}

// The code decides the kind of line: with one, the line counts as a treatment and gets id 501;
// with an empty one it is plain text with id 0.
money::TStoredLine stored(const char* code, const char* descr, std::optional<Currency> price,
                          std::optional<Currency> conv = std::nullopt) {
  money::TStoredLine l;
  l.Terapia = QString::fromLatin1(code);
  l.Descrizione = QString::fromLatin1(descr);
  l.Prezzo = price;
  l.PrezzoConv = conv;
  l.Q = 1;
  l.IdTer = l.Terapia.isEmpty() ? 0 : 501;
  return l;
}

}  // namespace

TEST(InvoiceVariants, ACreditNoteFromAnInvoiceCopiesItsTreatmentLinesWithTheOppositeSign) {
  money::TSourceInvoice src;
  src.Importo = C("90");
  src.ImportoIva = C("19.80");  // withholding left empty stays empty
  src.Numero = "12";
  src.Apice = "/A";
  src.Data = QDate(2025, 2, 3);
  src.Lines = {stored("OTT", "Otturazione su 16", C("100"), C("30")), stored("", "Sconto", C("-10")),
               stored("", "Nota libera", std::nullopt)};
  // Only the OTT line has a code, so the discount and the free note are dropped. The total is the
  // negated header amount, -90, and not the sum of the copied lines, which is -100.
  const TCreditNote n = NotaDiCreditoDa(src);
  EXPECT_EQ(n.importo, C("-90"));
  EXPECT_EQ(n.importoIva, C("-19.80"));
  EXPECT_FALSE(n.importoRa.has_value());
  EXPECT_EQ(n.tsNumRimb, "12/A");
  EXPECT_EQ(n.tsDataRimb, QDate(2025, 2, 3));
  ASSERT_EQ(texts(n.lines), QStringList{"Otturazione su 16|-100,00|-100,00"});
  EXPECT_EQ(n.lines[0].prezzo_conv, C("-30"));
  EXPECT_EQ(n.lines[0].IDTer, 501);
  EXPECT_EQ(n.lines[0].Manual, 1);
}

TEST(InvoiceVariants, ACreditNoteWithoutTreatmentLinesNamesTheRefundedInvoice) {
  struct Case {
    const char* what;
    std::optional<money::TSourceInvoice> src;
    QString line;
  };
  money::TSourceInvoice onlyText;
  onlyText.Importo = C("50");
  onlyText.Numero = "7";
  onlyText.Data = QDate(2024, 12, 31);
  onlyText.Lines = {stored("", "Acconto", C("50"))};
  money::TSourceInvoice noNumber;
  noNumber.Importo = C("20");
  // With no treatment line to copy, a single line carries the negated header amount. The date part
  // appears only when the source has a date, and a source that was not found still gets a price of
  // 0,00.
  for (const Case& c : {Case{"text lines only", onlyText, "Nota di credito per fattura 7 del 31/12/2024|-50,00|-50,00"},
                        Case{"no number", noNumber, "Nota di credito per fattura |-20,00|-20,00"},
                        Case{"source not found", std::nullopt, "Nota di credito per fattura |0,00|0,00"}})
    EXPECT_EQ(texts(NotaDiCreditoDa(c.src).lines), QStringList{c.line}) << c.what;
}

TEST(InvoiceVariants, AFreeCreditNoteIsAlwaysARefund) {
  struct Case {
    const char *numero, *importo;
    QDate data;
    QString line;
  };
  // Both 50 and -50 end as -50,00, so the sign typed does not matter. Zero leaves the price empty,
  // an invalid date drops the "del" part, and the number is trimmed.
  for (const Case& c : {Case{"12", "50", QDate(2025, 1, 5), "Nota di credito per fattura 12 del 05/01/2025|-50,00|-50,00"},
                        Case{"12", "-50", QDate(), "Nota di credito per fattura 12|-50,00|-50,00"},
                        Case{"", "0", QDate(), "Nota di credito per fattura |-|0,00"},
                        Case{" 3 ", "0,5", QDate(2025, 1, 5), "Nota di credito per fattura 3 del 05/01/2025|-0,50|-0,50"}})
    EXPECT_EQ(texts({NotaDiCreditoLibera(c.numero, c.data, C(c.importo))}), QStringList{c.line}) << c.numero << c.importo;
}

TEST(InvoiceVariants, TheAdvanceAmountIsItsNetWhenPricesIncludeVat) {
  EXPECT_EQ(ImportoAcconto(C("122"), false, C("22")), C("122"));
  EXPECT_EQ(ImportoAcconto(C("122"), true, C("22")), C("100"));
  // 0.05 / 1.22 is about 0.041, so the net is rounded to whole cents.
  EXPECT_EQ(ImportoAcconto(C("0.05"), true, C("22")), C("0.04"));
}

TEST(InvoiceVariants, ABalanceInvoiceDeductsEachAdvanceInvoice) {
  auto treatment = [] {
    TLine t;
    t.Descrizione = "Corona su 11";
    t.Prezzo = C("1000");
    t.PrInternal = C("1000");
    return QList<TLine>{t};
  };
  money::TAdvanceInvoice a1{QDate(2025, 1, 10), "4", C("200"), "S1", "C1"};
  money::TAdvanceInvoice a2{QDate(2025, 2, 10), "9", C("300"), "", ""};
  struct Case {
    const char* what;
    bool noPrezzi, disabilita;
    const char* arrot;
    QStringList lines;
  };
  const QStringList deducted{"Corona su 11|1000,00|1000,00", "|-|0,00", "Totale prestazioni 1.000,00|-|0,00",
                             "Ns Fat. d'acconto n. 4 del 10/01/2025|-200,00|-200,00",
                             "Ns Fat. d'acconto n. 9 del 10/02/2025|-300,00|-300,00"};
  // Index 3 places the rounding after the total and before the first advance.
  QStringList withRounding = deducted;
  withRounding.insert(3, "Sconto per arrotondamenti|-0,40|-0,40");
  // The disable flag counts only when prices are not printed: the advances then come off the
  // internal amount, 1000 - 500 = 500, and no line is added. The returned -500 leaves the rounding
  // out.
  for (const Case& c :
       {Case{"prices printed", false, false, "0", deducted},
        Case{"prices printed, box ignored", false, true, "0", deducted},
        Case{"rounding of the folder", false, false, "-0.40", withRounding},
        Case{"no prices, box unticked", true, false, "0", deducted},
        Case{"no prices, advances disabled", true, true, "0", {"Corona su 11|1000,00|500,00"}}}) {
    QList<TLine> lines = treatment();
    TDeductionInput in;
    in.acconti = {a1, a2};
    in.noPrezzi = c.noPrezzi;
    in.disabilitaAcconti = c.disabilita;
    in.totalePrestazioni = C("1000");
    in.impArrot = C(c.arrot);
    EXPECT_EQ(DetraiAcconti(lines, in), C("-500")) << c.what;
    EXPECT_EQ(texts(lines), c.lines) << c.what;
    // The advances come last and in input order, so the last but one line belongs to a1.
    if (lines.size() > 3 && !c.disabilita) EXPECT_EQ(lines[lines.size() - 2].STUDISETT, "S1") << c.what;
  }
  // No advance invoice: nothing added.
  QList<TLine> lines = treatment();
  EXPECT_EQ(DetraiAcconti(lines, TDeductionInput{}), Currency());
  EXPECT_EQ(lines.size(), 1);
}

TEST(InvoiceVariants, ANewStoredTextTakesTheFirstFreeCode) {
  QStringList used;
  for (char c = 'A'; c <= 'Z'; ++c) used << QString(QChar(c)) + "1";
  used << "B2";
  // All letters are tried with 1 before any with 2, so A2 is next even though B2 is taken.
  EXPECT_EQ(PrimaSiglaLibera(used), "A2");
  EXPECT_EQ(PrimaSiglaLibera({}), "A1");
  // The lower-case "a1" also blocks A1.
  EXPECT_EQ(PrimaSiglaLibera({"a1", "C1 "}), "B1");
}
