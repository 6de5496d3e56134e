// The operators' balance, the customer and supplier list with its tax-code writes, and
// the costs incurred with the paid mark.
#include "AccountsFixture.h"
#include "CostsIncurred.h"
#include "CustomerList.h"
#include "OperatorBalance.h"

using namespace acctest;

namespace {

// The rows as "a|b|c ; ...": amounts with two decimals (empty when unset), ISO dates.
std::string rowsOf(ds::MemDataSet& t, const QStringList& fields) {
  QStringList out;
  // The loop leaves the cursor past the last row, so a caller that then reads a field must call
  // first() or locate() again.
  for (t.first(); !t.eof(); t.next()) {
    QStringList c;
    for (const QString& f : fields) {
      const ds::Field& x = t.fieldByName(f);
      // A null amount prints as nothing and a zero as "0,00", so the expected strings tell an
      // unset column from a zero one.
      c << (x.dataType() == ds::FieldType::Currency ? (x.isNull() ? QString() : x.asCurrency().toString(2))
            : x.dataType() == ds::FieldType::Date   ? x.asDate().toString(Qt::ISODate)
                                                    : x.asString());
    }
    out << c.join('|');
  }
  return out.join(" ; ").toStdString();
}
std::string joined(const QStringList& l) { return l.join(" ; ").toStdString(); }

TEST(OperatorBalance, ReceiptsAndPaymentsPerOperator) {
  // AA's receipts are 100 + 2 + 22 - 20 = 104 from the first row and 10 from the kind 4 row, 114
  // in all; the kind 8 row is the payment of 40, hence a balance of 74. Kind 3 is BB's payment of
  // 30.
  auto f1 = pattest::open(fileWith({
      contab({7, 1, 0, "2026-03-02", "R1", "100", {"DOTTORE='AA'", "IMPORTO_TASSE=2", "IMPORTOIVA=22", "IMPORTORA=-20",
                                                   "CASSA_BANCA='B1'"}}),
      contab({7, 2, 4, "2026-03-03", "R1", "10", {"DOTTORE='AA'"}}),
      contab({0, 3, 3, "2026-03-04", "C1", "30", {"DOTTORE='BB'"}}),
      contab({9, 4, 8, "2026-03-05", "C1", "40", {"DOTTORE='AA'"}}),
      contab({7, 5, 0, "2026-03-06", "R1", "999"}),                      // no operator
      contab({7, 6, 1, "2026-03-06", "R1", "999", {"DOTTORE='AA'"}}),    // an invoice
      contab({7, 7, 0, "2026-04-06", "R1", "999", {"DOTTORE='AA'"}})}));  // after the period
  // ZZ is never given to AddOperator, and its date is earlier than those in the first file, which
  // later shows that the detail is ordered across files.
  auto f2 = pattest::open(fileWith({contab({7, 1, 0, "2026-03-01", "R1", "5", {"DOTTORE='ZZ'"}})}));
  TOperatorBalance b;
  b.AddOperator("AA", "Dott. Alfa", 40);
  b.AddOperator("BB", "Dott. Beta", 0);
  // The movement stores the code B1; the detail must show the description, which is what the
  // locate below searches for.
  b.desks = {{"B1", "Banca uno"}};
  b.D1 = QDate(2026, 3, 1);
  b.D2 = QDate(2026, 3, 31);
  // An empty op means no operator filter. The last two flags choose receipts and payments, and an
  // operator left without movements gets no row, as BB under "receipts".
  struct Case {
    const char* name;
    QString op;
    bool in, out;
    const char* totals;
  };
  const Case cases[] = {
      // stamp duty, VAT and withholding are part of the amount; ZZ (kept out of the
      // summaries) still gets its row, without a description
      {"both", "", true, true, "AA|Dott. Alfa|114,00|40,00|74,00 ; BB|Dott. Beta|0,00|30,00|-30,00 ; ZZ||5,00|0,00|5,00"},
      {"receipts", "", true, false, "AA|Dott. Alfa|114,00|0,00|114,00 ; ZZ||5,00|0,00|5,00"},
      {"payments of AA", "AA", false, true, "AA|Dott. Alfa|0,00|40,00|-40,00"},
      {"neither", "", false, false, ""},
  };
  for (const Case& c : cases) {
    b.operatore = c.op;
    b.incassi = c.in;
    b.pagamenti = c.out;
    // The null in the middle is a slot without a file: it is skipped without making the load fail,
    // but it still takes number 2.
    EXPECT_TRUE(b.Load({f1.get(), nullptr, f2.get()})) << c.name;
    EXPECT_EQ(rowsOf(b.dxMemData2, {"Medico", "Descrizione", "Entrate", "Uscite", "Saldo"}), std::string(c.totals)) << c.name;
  }
  // The last case left both kinds switched off, so they are set again before the detail is
  // checked.
  b.operatore.clear();
  b.incassi = b.pagamenti = true;
  b.Load({f1.get(), nullptr, f2.get()});
  // The first 22 characters are exactly the first row. Its file number is 3, the position in the
  // list plus one with the null slot counted, and the payment column stays empty rather than zero.
  EXPECT_EQ(rowsOf(b.dxMemData1, {"Data", "Medico", "Entrata", "Uscita", "Cassa_Banca", "nFile"}).substr(0, 22),
            "2026-03-01|ZZ|5,00|||3");
  // 104,00 is the single movement of 100 with its stamp duty, VAT and withholding, without AA's
  // other receipt of 10.
  ASSERT_TRUE(b.dxMemData1.locate("Cassa_Banca", "Banca uno"));
  EXPECT_EQ(b.dxMemData1.fieldByName("Entrata").asCurrency().toString(2), "104,00");
}

class CustomerListTest : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> file;
  TCustomerList list;
  QStringList failed;
  void SetUp() override {
    // Grouping by address gives Rossi 2000 + 1000 = 3000 in Via Roma and 2999.99 in Via Po.
    // Bianchi's 500 and -500 cancel out and the line disappears. Neri has an invoice of 2025 and a
    // payment of 2026, so he shows up only when payments are asked for.
    file = pattest::open(fileWith({
        patient(7, "Rossi", "B7", 0, {"CF_BERSANI='RSSMRA80A01H501U'"}),
        patient(8, "Verdi", "B8", 0, {"ESCLUSO_ELENCO='1'"}),
        patient(9, "Bianchi", "B9"),
        patient(10, "Neri", "B10"),
        patient(20, "Forniture Srl", "F20", 1),
        // Rossi: two addresses; Verdi excluded; Bianchi an invoice and its credit note
        contab({7, 1, 1, "2026-02-01", "", "2000", {"CF='12345678901'", "INDIRIZZO='Via Roma 1'", "IMPORTOIVA=440",
                                                   "COGNOME='Rossi'", "INTESTAZIONE='A'"}}),
        contab({7, 2, 1, "2026-03-01", "", "1000", {"CF='12345678901'", "INDIRIZZO='Via Roma 1'", "COGNOME='Rossi'",
                                                   "INTESTAZIONE='A'"}}),
        contab({7, 3, 1, "2026-04-01", "", "2999.99", {"CF='12345678901'", "INDIRIZZO='Via Po 2'", "IMPORTOIVA=660",
                                                      "COGNOME='Rossi'", "INTESTAZIONE='A'"}}),
        contab({8, 4, 1, "2026-04-01", "", "9000", {"COGNOME='Verdi'"}}),
        contab({9, 5, 1, "2026-04-01", "", "500", {"COGNOME='Bianchi'"}}),
        contab({9, 6, 1, "2026-04-02", "", "-500", {"COGNOME='Bianchi'"}}),
        contab({10, 7, 1, "2025-04-02", "", "100", {"COGNOME='Neri'", "CF='NRINRI'"}}),
        contab({10, 8, 0, "2026-04-02", "", "100", {"COGNOME='Neri'", "CF='NRINRI'"}}),
        contab({20, 9, 7, "2015-05-02", "", "800", {"COGNOME='Forniture Srl'", "IMPORTO_TASSE=2"}})}));
    // Failures reach the test through this callback as the file number and the text, so a test can
    // count them after a load that listed nothing.
    list.onFileError = [this](int f, const QString& e) { failed << QString::number(f) + " " + e; };
    list.anno = "2026";
  }
  // Runs the list with whatever filters the test has set and returns its rows as text; the file is
  // the first in the list, hence nfile 1.
  std::string load() {
    list.Load({file.get()});
    return rowsOf(list.kbmMemCliFor, {"Cognome", "Indirizzo", "PIVA", "CodFisc", "Imponibile", "importo_tasse", "importoiva",
                                      "Importo", "nfile"});
  }
};

TEST_F(CustomerListTest, AddressesExclusionsMinimumAndKinds) {
  // Importo is the taxable amount plus stamp duty and VAT: 3000 + 440 = 3440 and 2999.99 + 660 =
  // 3659.99.
  EXPECT_EQ(load(), "Rossi|Via Roma 1|12345678901|RSSMRA80A01H501U|3000,00||440,00|3440,00|1 ; "
                    "Rossi|Via Po 2|12345678901|RSSMRA80A01H501U|2999,99||660,00|3659,99|1");
  // The minimum is inclusive and is compared with the taxable amount: 3000.00 stays, while 2999.99
  // goes although its total with VAT is 3659.99.
  list.minimo = "3000";
  EXPECT_EQ(load(), "Rossi|Via Roma 1|12345678901|RSSMRA80A01H501U|3000,00||440,00|3440,00|1");
  list.minimo.clear();
  // Payments are the kind 0 rows, and here that is Neri's 100 of 2026.
  list.totals = TCustomerList::Pagamenti;
  EXPECT_EQ(load(), "Neri||NRINRI||100,00|||100,00|1");
  // Suppliers' invoices are kind 7: 800 plus 2 of stamp duty makes 802. All three settings change
  // together, since the supplier's only row is of 2015.
  list.kind = TCustomerList::Fornitori;
  list.totals = TCustomerList::Fatture;
  list.anno = "2015";
  EXPECT_EQ(load(), "Forniture Srl||||800,00|2,00||802,00|1");
  list.kbmMemTot.first();
  EXPECT_EQ(list.kbmMemTot.fieldByName("Descrizione").asString(), "Elenco fornitori anno 2015");
  EXPECT_TRUE(failed.isEmpty());
  // a year or a minimum that is not a number: said once per file, nothing listed
  for (auto [anno, minimo] : {std::pair{"20x6", ""}, std::pair{"2026", "tremila"}}) {
    list.anno = anno;
    list.minimo = minimo;
    // Emptied on each pass, otherwise the second one would also count the first one's message.
    failed.clear();
    EXPECT_EQ(load(), "");
    EXPECT_EQ(failed.size(), 1) << anno;
  }
}

TEST_F(CustomerListTest, TaxCodeWritesTouchOnlyTheRowsOfTheLine) {
  // WritePIVA is not told the year or the kind, so the list is loaded first with the year and kind
  // the write is expected to respect.
  load();
  // an earlier year's row and a payment of the same customer keep their code
  pattest::execCommitted(file.get(), "update CONTAB set CF = '12345678901' where AUTOID in (7, 8)");
  // Rows 7 and 8 were Neri's. With Rossi's customer number and tax code they differ from rows 1 to
  // 3 by year (2025) and by kind (0), so they show whether the write is limited to the listed
  // line.
  pattest::execCommitted(file.get(), "update CONTAB set CODICE_CLIENTE = 7 where AUTOID in (7, 8)");
  // Ends the test's own transaction, so the write does not run beside an older view of the data;
  // the same is done after each check.
  file->defaultTransaction()->commit();
  list.WritePIVA(file.get(), 7, "12345678901", "09876543210");
  file->open();
  EXPECT_EQ(joined(pattest::rows(file.get(), "select AUTOID, CF from CONTAB where CODICE_CLIENTE = 7 order by AUTOID")),
            "1|09876543210 ; 2|09876543210 ; 3|09876543210 ; 7|12345678901 ; 8|12345678901");
  file->defaultTransaction()->commit();
  // The old code has to be the one just written, because the write looks for the rows that hold
  // it. An empty new code is stored as null, not as an empty string.
  list.WritePIVA(file.get(), 7, "09876543210", "");
  list.WriteCodFisc(file.get(), 7, "");
  file->open();
  EXPECT_EQ(pattest::rows(file.get(), "select count(*) from CONTAB where CODICE_CLIENTE = 7 and CF is null"), QStringList{"3"});
  // coalesce turns the null into a visible word, so a null and an empty string give different
  // results.
  EXPECT_EQ(pattest::rows(file.get(), "select coalesce(CF_BERSANI, 'null') from ANAGRAFICA where CODICE_CLIENTE = 7"),
            QStringList{"null"});
  file->defaultTransaction()->commit();
  // archive rows: the two messages, nothing written
  for (auto write : {std::function<void()>([&] { list.WriteCodFisc(nullptr, 7, "X"); }),
                     std::function<void()>([&] { list.WritePIVA(nullptr, 7, "", "X"); })}) {
    // A null database stands for the archive. A write that does not throw is recorded as a failure
    // without stopping the loop, so the second write is tried as well.
    try {
      write();
      ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("file d'archivizione della contabilità"));
    }
  }
}

TEST(CostsIncurred, FiltersTotalAndThePaidMark) {
  // Without a paid filter the period holds 100 + 40 + 25 here and 10 in the second file, 175 in
  // all. The three rows of 999 fall out one by one: a supplier's, an expense of kind 3 and a date
  // in April.
  auto f1 = pattest::open(fileWith({patient(7, "Rossi", "B7"), patient(9, "Forniture", "F9", 1),
                                    contab({7, 1, 11, "2026-03-05", "", "100", {"DOTTORE='AA'", "PAGATO='1'", "INSCADENZA='1'"}}),
                                    contab({7, 2, 11, "2026-03-02", "", "40", {"DOTTORE='BB'", "PAGATO='0'"}}),
                                    contab({7, 3, 11, "2026-03-03", "", "25"}),  // no operator, never marked
                                    contab({9, 4, 11, "2026-03-03", "", "999"}),  // a supplier
                                    contab({7, 5, 3, "2026-03-03", "", "999"}),   // an expense
                                    contab({7, 6, 11, "2026-04-03", "", "999"})}));
  // Customer 7 and movement 1 exist in both files, so only the file number tells the two rows
  // apart; the empty mark counts as not paid.
  auto f2 = pattest::open(fileWith({patient(7, "Bianchi", "B7b"), contab({7, 1, 11, "2026-03-01", "", "10", {"PAGATO=''"}})}));
  TCostsIncurred c;
  c.D1 = QDate(2026, 3, 1);
  c.D2 = QDate(2026, 3, 31);
  // A dash stands for a total that was never set, which is different from a total of zero.
  auto total = [&] {
    c.dxMemData2.first();
    return c.dxMemData2.fieldByName("Saldo").isNull() ? QString("-") : c.dxMemData2.fieldByName("Saldo").asCurrency().toString(2);
  };
  struct Case {
    QString op;
    TCostsIncurred::PaidFilter paid;
    const char* rows;
    QString total;
  };
  const Case cases[] = {
      {"", TCostsIncurred::Tutti,
       "2026-03-01|10,00||0|2 ; 2026-03-02|40,00|BB|0|1 ; 2026-03-03|25,00||0|1 ; 2026-03-05|100,00|AA|1|1", "175,00"},
      // never marked and cleared marks are not paid
      {"", TCostsIncurred::NonPagati, "2026-03-01|10,00||0|2 ; 2026-03-02|40,00|BB|0|1 ; 2026-03-03|25,00||0|1", "75,00"},
      {"", TCostsIncurred::Pagati, "2026-03-05|100,00|AA|1|1", "100,00"},
      {"BB", TCostsIncurred::Tutti, "2026-03-02|40,00|BB|0|1", "40,00"},
  };
  for (const Case& k : cases) {
    c.operatore = k.op;
    c.pagato = k.paid;
    EXPECT_TRUE(c.Load({f1.get(), f2.get()}));
    EXPECT_EQ(rowsOf(c.dxMemData1, {"Data", "Importo", "Medico", "Pagato", "nFile"}), std::string(k.rows))
        << k.op.toStdString() << k.paid;
    EXPECT_EQ(total(), k.total);
  }
  // A day without any cost: the detail is empty and the total stays null.
  c.D1 = c.D2 = QDate(2020, 1, 1);
  c.Load({f1.get(), f2.get()});
  EXPECT_TRUE(c.dxMemData1.isEmpty());
  EXPECT_EQ(total(), "-");
  // the paid mark: written, the row paid, gone from "Non Pagati"
  c.D1 = QDate(2026, 3, 1);
  c.D2 = QDate(2026, 3, 31);
  c.operatore.clear();
  c.pagato = TCostsIncurred::NonPagati;
  c.Load({f1.get(), f2.get()});
  // The mark is put on the current row, so the row must be located first. Movement 3 exists only
  // in the first file, the one given to MarkPaid.
  ASSERT_TRUE(c.dxMemData1.locate("autoid", 3)) << rowsOf(c.dxMemData1, {"autoid", "Importo", "nFile"});
  c.MarkPaid(f1.get());
  EXPECT_TRUE(c.dxMemData1.fieldByName("Pagato").asBoolean());
  // The mark changes the loaded row at once, but the row leaves the unpaid list only on a new
  // load: 3 rows become 2.
  c.Load({f1.get(), f2.get()});
  EXPECT_EQ(c.dxMemData1.recordCount(), 2);
  // a failing mark: the error reaches the caller, the row stays unpaid
  ASSERT_TRUE(c.dxMemData1.locate("autoid", 2));
  // The row is already in memory, so closing the file and pointing it at a path that does not
  // exist makes just the write fail. The row's flag must therefore be set after the write, not
  // before it.
  f1->close();
  f1->setDatabaseName("/nonexistent/file.gdb");
  EXPECT_ANY_THROW(c.MarkPaid(f1.get()));
  EXPECT_FALSE(c.dxMemData1.fieldByName("Pagato").asBoolean());
}

}  // namespace
