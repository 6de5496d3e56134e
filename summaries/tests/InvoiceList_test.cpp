// The invoice list without windows over real data files: rows and totals, the
// carry-forward, the VAT breakdown of supplier lines, open items, withholding,
// treatments by year, the heading condition and a failing file.
#include "InvoiceFixture.h"
#include "InvoiceList.h"

using namespace invtest;

namespace {

Currency C(qint64 units) { return Currency::fromInt(units); }

class InvoiceListTest : public ::testing::Test {
protected:
  // Owns the databases; load() hands plain pointers to the list in the order of add(), and that
  // order gives the nFile numbers.
  std::vector<std::unique_ptr<db::Database>> dbs;
  TInvoiceList list;
  QStringList messages;

  void SetUp() override {
    list.from = QDate(2026, 3, 1);
    list.to = QDate(2026, 3, 31);
    // XX, used by a supplier line, is missing here, and CB has no name below: the tests rely on
    // both gaps.
    list.vatCodes = {{"22", {"Iva 22", 22}}, {"10", {"Iva 10", 10}}};
    list.accountNames = {{"CA", "Acquisti"}, {"RC", "Ricavi"}};
    list.carryForwardCaption = "Riporto";
    list.onMessage = [this](const QString& m) { messages << m; };
  }
  void add(const QStringList& sql) {
    dbs.push_back(pattest::open(pattest::newFileWith(sql, {{"COD_CONTAB_GEN", 5000}})));
  }
  void load() {
    std::vector<db::Database*> v;
    for (auto& d : dbs) v.push_back(d.get());
    list.Load(v);
  }
  // A null amount comes out as an empty string and a zero as 0.00, so the expected rows can tell
  // "no value" from "nothing due".
  static QStringList rows(ds::DataSet& t, const QStringList& fields) {
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
      QStringList r;
      for (const QString& f : fields) {
        ds::Field& x = t.fieldByName(f);
        r << (x.dataType() == ds::FieldType::Currency && !x.isNull() ? x.asCurrency().toString(2).replace(',', '.') : x.asString());
      }
      out << r.join('|');
    }
    return out;
  }
  // Side 0 is the customers and 1 the suppliers; record numbers start at 1, hence the + 1.
  Currency total(int side, const char* f) {
    list.Totali.setRecNo(side + 1);
    return list.Totali.fieldByName(f).asCurrency();
  }
};

TEST_F(InvoiceListTest, CustomerAndSupplierRowsCarryForwardAndTotals) {
  add(practiceA());
  add({contab({3, 1, 1, "2026-03-08", "5", "10"})});  // a second file
  load();
  // The January invoice appears only through the carry-forward, 300 + 10 of VAT. The second file
  // has no registry entry for customer 3, and its invoice is listed all the same. Rows of both
  // files follow one order by number; the pro-forma 105 is absent.
  EXPECT_EQ(rows(list.Clienti, {"Codice", "Numero", "NumeroFatt", "nFile", "Importo", "Bollo", "Totale", "Pagata"}),
            (QStringList{"-1||0||300.00||310.00|0",  // carry-forward first: number 0
                         "7|1|1|1|100.00||100.00|0", "7|2|2|1|200.00|2.00|202.00|1", "7|4 B|4|1|50.00||50.00|0",
                         "3|5|5|2|10.00||10.00|0"}));
  list.Clienti.first();
  // The carry-forward is dated the day before the period starts.
  EXPECT_EQ(list.Clienti.fieldByName("Data").asDate(), QDate(2026, 2, 28));
  EXPECT_EQ(list.Clienti.fieldByName("Importo").asCurrency(), C(300));
  EXPECT_EQ(list.Clienti.fieldByName("Iva").asCurrency(), C(10));
  EXPECT_EQ(total(0, "Riporto"), C(310));
  // 100 + 202 + 50 + 10, the 2 of stamp on invoice 2 included; with the 310 carried forward this
  // makes 672.
  EXPECT_EQ(total(0, "Periodo"), C(362));
  EXPECT_EQ(total(0, "Totale"), C(672));
  // Without the breakdown the supplier total comes from the invoice row, 1000 + 220, not from its
  // lines.
  EXPECT_EQ(total(1, "Periodo"), C(1220));
  // the registry account and cash desk, the account's description
  list.Clienti.locate("ID", 101);
  // The CONTAB row of invoice 101 has no account of its own, so RC comes from the patient's
  // registry row.
  EXPECT_EQ(list.Clienti.fieldByName("Conto").asString(), "RC");
  EXPECT_EQ(list.Clienti.fieldByName("DescrConto").asString(), "Ricavi");
  EXPECT_EQ(list.Clienti.fieldByName("Badge").asString(), "B7");

  // "Pro Forma": the pro-forma among the customers, suppliers listed still
  list.state = invoices::State::ProForma;
  list.riporti = false;
  load();
  EXPECT_EQ(rows(list.Clienti, {"ID"}), QStringList{"105"});
  EXPECT_EQ(rows(list.Fornitori, {"ID"}), QStringList{"301"});
}

TEST_F(InvoiceListTest, VatBreakdownCountsEveryLineAndDropsAnUnknownCode) {
  add(practiceA());
  list.riporti = false;
  list.dettIva = true;
  load();
  // One row per invoice line, VAT worked out from the code's rate: 600 at 22% is 132, 400 at 10%
  // is 40. CB has no name, so its description is empty.
  EXPECT_EQ(rows(list.Fornitori, {"CodIva", "Importo", "Iva", "Totale", "Conto", "DescrConto"}),
            (QStringList{"22|600.00|132.00|732.00|CA|Acquisti", "10|400.00|40.00|440.00|CB|"}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "Codice iva su fattura n. F1 fornitore Forniture Srl errato. La linea di fattura non viene riportata");
  // every line in the totals, not only the last
  EXPECT_EQ(total(1, "Periodo"), C(1172));
  EXPECT_EQ(total(1, "PeriodoIva"), C(172));
  // One row per code, sorted by code and not by the order of the lines.
  EXPECT_EQ(rows(list.Iva, {"SIGLA", "DescrIva", "Aliquota", "Importo", "Iva", "Totale"}),
            (QStringList{"10|Iva 10|10|400.00|40.00|440.00", "22|Iva 22|22|600.00|132.00|732.00"}));
}

TEST_F(InvoiceListTest, OpenItemsByPaymentsOrPaidDueDatesAndRecordChoices) {
  add(practiceA());
  list.riporti = false;
  struct Case {
    int method, mode;
    QStringList expected;  // ID|paid|open
  };
  // Invoice 101 was paid 40 in March and 30 on 10 April; the later payment does not count, so 60
  // stays open. Invoice 102 has no payment row but a paid due date of 202, so it is open by method
  // 0 and closed by method 1.
  const Case cases[] = {
      {0, 0, {"101|40.00|60.00", "102|0.00|202.00", "104|0.00|50.00"}},  // payments up to the period's end
      {1, 0, {"101|0.00|100.00", "102|202.00|0.00", "104|0.00|50.00"}},  // paid due dates
      {1, 1, {"101|0.00|100.00", "104|0.00|50.00"}},                     // open only
      {1, 2, {"102|202.00|0.00"}},                                       // closed only
  };
  for (const Case& c : cases) {
    list.openItemsMethod = c.method;
    list.recordMode = c.mode;
    load();
    EXPECT_EQ(rows(list.Clienti, {"ID", "PagatoPeriodo", "ResiduoPeriodo"}), c.expected) << c.method << "/" << c.mode;
  }
  // a dropped row is not in the totals
  EXPECT_EQ(total(0, "Periodo"), C(202));
}

TEST_F(InvoiceListTest, WithholdingAndTreatmentsByYearWithACreditNote) {
  QStringList sql = practiceA();
  // A credit note is an invoice with a negative amount, but its treatment keeps a positive price;
  // the list has to turn the sign.
  sql << contab({7, 106, 1, "2026-03-12", "6", "-100", {"IMPORTORA=-20"}}) << treatment(7, 4, 106, "100", "1", "2026-03-12");
  add(sql);
  list.riporti = false;
  list.impRa = true;
  list.prestAnno = true;
  load();
  // Invoice 101 splits into 60 done this year, 25 last year and 15 not done. Without treatments
  // the columns stay null. The last two columns exclude each other: 106 has a withholding, so its
  // -100 goes to the first, the others go to the second.
  EXPECT_EQ(rows(list.Clienti, {"ID", "ImpPrest1", "ImpPrest2", "ImpPrest3", "ImpPrest4", "ImpPrestTot", "ImponibileRA",
                                "ImponibileNonRA"}),
            (QStringList{"101|60.00|25.00||15.00|100.00||100.00", "102|||||||200.00", "104|||||||50.00",
                         "106|-100.00||||-100.00|-100.00|"}));
}

TEST_F(InvoiceListTest, TheHeadingIsBoundAndAFailingFileLeavesTheOthers) {
  // The quote in the heading would break a query built by pasting the text in. Invoice 2 has no
  // heading and must be filtered out.
  add({contab({7, 1, 1, "2026-03-02", "1", "100", {"INTESTAZIONE='A''1'"}}), contab({7, 2, 1, "2026-03-03", "2", "50"})});
  dbs.push_back(std::make_unique<db::Database>());  // a file that cannot be opened
  dbs.back()->setDatabaseName("/nonexistent/none.gdb");
  add({contab({8, 1, 1, "2026-03-04", "3", "70", {"INTESTAZIONE='A''1'"}})});
  list.riporti = false;
  list.heading = "A'1";
  load();
  // The file that fails still uses up its number, so the third one stays 3. Both invoices have
  // AUTOID 1, and only nFile tells them apart.
  EXPECT_EQ(rows(list.Clienti, {"nFile", "ID"}), (QStringList{"1|1", "3|1"}));
}

}  // namespace
