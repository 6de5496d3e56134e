/*
 * Pins down the rules behind chart rows: which zone codes are offered and in what order, how zone
 * lists are read and written, the captions of stored codes, and the decisions drawn from a row's
 * state, done mark, payment and invoice. The predicates are run first on marks built by hand, then
 * on marks that RowMarks reads from an in-memory data set.
 */
#include "ChartRows.h"

#include "MemDataSet.h"

#include <gtest/gtest.h>

using namespace chart;

// The order is fixed by position: 32 permanent teeth at 0 to 31, the three codes GL, AS and AI at
// 32 to 34, then 20 deciduous teeth at 35 to 54, which makes 55. The checks sit mostly at the ends
// of each run of teeth, where a swapped direction would show.
TEST(lmchart_ChartRows, FixedZoneCodesInOrder) {
  const QStringList& z = FixedZoneCodes();
  ASSERT_EQ(z.size(), 55);
  EXPECT_EQ(z.mid(0, 3), (QStringList{"18", "17", "16"}));
  EXPECT_EQ(z.at(7), "11");
  EXPECT_EQ(z.at(8), "21");
  EXPECT_EQ(z.at(15), "28");
  EXPECT_EQ(z.at(16), "48");
  EXPECT_EQ(z.at(24), "31");
  EXPECT_EQ(z.at(31), "38");
  EXPECT_EQ(z.mid(32, 3), (QStringList{"GL", "AS", "AI"}));
  EXPECT_EQ(z.at(35), "55");
  EXPECT_EQ(z.at(39), "51");
  EXPECT_EQ(z.at(40), "61");
  EXPECT_EQ(z.at(44), "65");
  EXPECT_EQ(z.at(45), "85");
  EXPECT_EQ(z.at(49), "81");
  EXPECT_EQ(z.at(50), "71");
  EXPECT_EQ(z.at(54), "75");
  // Works on a copy, since removeDuplicates changes the list; it returns how many entries it
  // removed, so 0 means all codes differ.
  QStringList unique = z;
  EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(lmchart_ChartRows, OfferedCodes) {
  EXPECT_EQ(OfferedZoneCodes(), FixedZoneCodes());
  EXPECT_EQ(OfferedZoneCodes({"", " "}), FixedZoneCodes());  // no usable chart name
  // One usable name is enough to replace the fixed codes altogether; blank names drop out and the
  // others are trimmed.
  EXPECT_EQ(OfferedZoneCodes({"FRONTE", " ", "MENTO "}), (QStringList{"FRONTE", "MENTO"}));
  QStringList many;
  for (int i = 0; i < 60; ++i) many << QStringLiteral("Z%1").arg(i);
  // No more than 55 names are offered: of Z0 to Z59 the last five are cut, leaving Z54 at the end.
  EXPECT_EQ(OfferedZoneCodes(many).size(), 55);
  EXPECT_EQ(OfferedZoneCodes(many).last(), "Z54");
}

TEST(lmchart_ChartRows, ZoneListParseAndWrite) {
  const QStringList fixed = FixedZoneCodes();
  struct Case {
    const char* text;
    QStringList parsed;
  } cases[] = {
      {"", {}},
      {"11", {"11"}},
      {"11 12 13", {"11", "12", "13"}},
      {"11  12", {"11", "12"}},           // a doubled blank gives an empty piece, ignored
      {"11 12 ", {"11", "12"}},           // trailing blank
      {"11 99 GL", {"11", "GL"}},         // 99 is not offered
      {"gl", {}},                         // codes are compared as written
      {"11,12", {}},                      // only blanks separate
      {"18 17 16 15 14 13 12 11", {"18", "17", "16", "15", "14", "13", "12", "11"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseZoneList(QString::fromLatin1(c.text), fixed), c.parsed) << c.text;

  EXPECT_EQ(WriteZoneList({"11", "12", "13"}, fixed), "11 12 13");
  // Each code is trimmed before it is looked up, so " 11" is kept, while 99 and the empty entry
  // vanish without leaving a double blank.
  EXPECT_EQ(WriteZoneList({" 11", "99", "", "AS"}, fixed), "11 AS");
  EXPECT_EQ(WriteZoneList({}, fixed), "");
  // The chart graphic's own names replace the fixed codes while a chart is registered.
  const QStringList chartNames = OfferedZoneCodes({"FRONTE", "MENTO"});
  // With chart names offered, 11 is no longer a known code and is skipped like any other stranger.
  EXPECT_EQ(ParseZoneList("FRONTE 11 MENTO", chartNames), (QStringList{"FRONTE", "MENTO"}));

  // The eight teeth 18..11 fill the 23 characters of DENTE; one more does not fit.
  const QString eight = WriteZoneList(fixed.mid(0, 8), fixed);
  // Eight codes of two characters and seven blanks make 16 + 7 = 23; a ninth code brings the text
  // to 26.
  EXPECT_EQ(eight.size(), 23);
  EXPECT_TRUE(ZoneListFits(eight));
  EXPECT_FALSE(ZoneListFits(WriteZoneList(fixed.mid(0, 9), fixed)));
}

TEST(lmchart_ChartRows, CodesAndCaptions) {
  // Ten letters are cut to eight; the next case shows that blanks around a code are trimmed.
  EXPECT_EQ(CutTherapyCode("ABCDEFGHIJ"), "ABCDEFGH");
  EXPECT_EQ(CutTherapyCode(" ABC "), "ABC");
  // The flag "1" is stored as the marker -10000 in the invoice id; "0" and an empty flag leave it
  // null.
  EXPECT_EQ(IdFattForFtIva("1"), QVariant(-10000));
  EXPECT_TRUE(IdFattForFtIva("0").isNull());
  EXPECT_TRUE(IdFattForFtIva("").isNull());

  // A row without a state reads like state 0; a number outside the list, such as 5, gives an empty
  // caption.
  EXPECT_EQ(StatoCaption(std::nullopt), "Inclusa");
  EXPECT_EQ(StatoCaption(0), "Inclusa");
  EXPECT_EQ(StatoCaption(1), "Esclusa");
  EXPECT_EQ(StatoCaption(2), "Non accettata");
  EXPECT_EQ(StatoCaption(3), "Esclusa e Non accettata");
  EXPECT_EQ(StatoCaption(4), "Esclusa e Non Visibile");
  EXPECT_EQ(StatoCaption(5), "");
  EXPECT_EQ(FattoCaption("0"), "Da fare");
  EXPECT_EQ(FattoCaption("1"), "Fatta");
  EXPECT_EQ(FattoCaption("2"), "In Lavorazione");
  EXPECT_EQ(FattoCaption(""), "Da fare");

  const char* texts[] = {"Aperto", "Chiuso", "In accettazione", "Non accettato", "Stato iniziale",
                         "Accettato Altro Preventivo"};
  // The image numbers skip 2 and 5, so a state's number can't serve as its image index.
  const int images[] = {0, 1, 3, 4, 6, 13};
  ASSERT_EQ(FolderStates().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(FolderStateText(QString::number(i)), QString::fromLatin1(texts[i]));
    EXPECT_EQ(FolderStates()[i].image, images[i]);
  }
  EXPECT_EQ(FolderStateText("9"), "");
  // State 1 is Chiuso, the second text above; state 3, Non accettato, does not make the folder
  // read-only.
  EXPECT_TRUE(FolderReadOnly("1"));
  EXPECT_FALSE(FolderReadOnly("3"));

  EXPECT_EQ(ModuloCaption(1), "Clinica Odontoiatrica");
  EXPECT_EQ(ModuloCaption(2), "Cartella Ortodontica");
  EXPECT_EQ(ModuloCaption(4), "Clinica generale");
  EXPECT_EQ(ModuloCaption(6), "Cartella Estetica");
  EXPECT_EQ(ModuloCaption(7), "Medicina Estetica");
  EXPECT_EQ(ModuloCaption(0), "");
  EXPECT_EQ(ModuloCaption(3), "");
  EXPECT_TRUE(ModuloHasZones(1));
  EXPECT_FALSE(ModuloHasZones(4));
  EXPECT_FALSE(ModuloHasZones(7));
}

TEST(lmchart_ChartRows, RowPredicates) {
  using O = std::optional<int>;
  const O null;
  // The first four members are a row's stored marks, the rest the answers expected for it. The
  // cases to watch are invoice id -10000, which still counts as to be invoiced, state 1, which is
  // in the quote but not billable, state 4, which can be done yet is not printed, and the negative
  // ids of the last row, which mean neither paid nor invoiced.
  struct Case {
    O stato;
    const char* fatto;
    O idPag, idFatt;
    bool inQuote, billable, toInvoice, toInvoiceAll, paid, invoiced, printed, canBeDone;
  } cases[] = {
      // stato  fatto idpag idfatt   quote  bill   toInv  all    paid   inv    print  done
      {null, "1", null, null,        true,  true,  true,  true,  false, false, true,  true},
      {0, "1", 0, 0,                 true,  true,  true,  true,  false, false, true,  true},
      {0, "1", 5, -10000,            true,  true,  true,  true,  true,  false, true,  true},
      {0, "0", null, null,           true,  true,  false, true,  false, false, true,  true},
      {0, "2", null, null,           true,  true,  false, true,  false, false, true,  true},
      {0, "1", null, 12,             true,  true,  false, false, false, true,  true,  true},
      {1, "1", null, null,           true,  false, false, false, false, false, true,  true},
      {2, "0", null, null,           false, false, false, false, false, false, true,  false},
      {3, "0", null, null,           false, false, false, false, false, false, true,  false},
      {4, "1", null, null,           false, false, false, false, false, false, false, true},
      {0, "1", -3, -1,               true,  true,  false, false, false, false, true,  true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const TRowMarks row{c.stato, QString::fromLatin1(c.fatto), c.idPag, c.idFatt};
    // Names the failing row by its position in the table, counted from 0.
    SCOPED_TRACE(n++);
    EXPECT_EQ(InQuote(row.stato), c.inQuote);
    EXPECT_EQ(QuoteBillable(row.stato), c.billable);
    EXPECT_EQ(ToInvoice(row), c.toInvoice);
    // The second argument drops the demand for done mark "1": a row marked "0" without an invoice
    // passes here and fails above. State and invoice id still count.
    EXPECT_EQ(ToInvoice(row, true), c.toInvoiceAll);
    EXPECT_EQ(IsPaid(row.idPag), c.paid);
    EXPECT_EQ(PaidMark(row.idPag), c.paid ? "Si" : "No");
    EXPECT_EQ(IsInvoiced(row.idFatt), c.invoiced);
    EXPECT_EQ(InvoicedMark(row.idFatt), c.invoiced ? "Si" : "No");
    EXPECT_EQ(OnPrintedChart(row.stato), c.printed);
    EXPECT_EQ(CanBeDone(row.stato), c.canBeDone);
  }
  EXPECT_EQ(ToInvoiceLabel("IMP", -10000), "IMP da fatturare con Iva");
  EXPECT_EQ(ToInvoiceLabel("IMP", null), "IMP");
  EXPECT_EQ(PrezzoPaz(Currency::fromInt(100), Currency::fromInt(30)), Currency::fromInt(70));
  // A default Currency counts as zero, so 100 stays 100, where 30 taken off gives 70.
  EXPECT_EQ(PrezzoPaz(Currency::fromInt(100), Currency()), Currency::fromInt(100));
}

TEST(lmchart_ChartRows, RowMarksFromADataSet) {
  ds::MemDataSet row;
  row.addField("STATO", ds::FieldType::Integer);
  row.addField("FATTO", ds::FieldType::String, 1);
  row.addField("IDPAG", ds::FieldType::Integer);
  row.addField("IDFATT", ds::FieldType::Integer);
  row.open();
  row.append();
  row.fieldByName("FATTO").setAsString("1");
  row.fieldByName("IDFATT").setAsInteger(-10000);
  row.post();
  TRowMarks m = RowMarks(row);
  // STATO and IDPAG were never set, so they come back without a value rather than as 0.
  EXPECT_FALSE(m.stato.has_value());
  EXPECT_FALSE(m.idPag.has_value());
  EXPECT_EQ(m.idFatt, -10000);
  // No state, done mark "1" and the -10000 marker together make the row one to invoice.
  EXPECT_TRUE(ToInvoice(m));
  row.edit();
  row.fieldByName("STATO").setAsInteger(4);
  row.fieldByName("IDPAG").setAsInteger(7);
  row.post();
  // The marks are values taken at the time of the call, so they are read again after the row
  // changes.
  m = RowMarks(row);
  EXPECT_EQ(m.stato, 4);
  EXPECT_FALSE(OnPrintedChart(m.stato));
  EXPECT_TRUE(IsPaid(m.idPag));
}
