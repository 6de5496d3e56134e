// The cash book without windows over real data files: signs by kind, giro halves,
// opening balances, payment-type totals, unconfigured codes, a failing file, a
// refreshed row.
#include "CashBook.h"
#include "CashFixture.h"
#include "MemDataSet.h"

using namespace cashtest;

namespace {

// Expected amounts are written as whole units, so C(1300) equals a total built from the text
// "1300".
Currency C(qint64 units) { return Currency::fromInt(units); }

// Each test gets its own book, set to March 2026. A test writes its files with add, calls
// book.Load(files()) and then reads the results through desk and rows.
class CashBookTest : public ::testing::Test {
protected:
  // Owns the open databases. Load receives bare pointers to them, so they must outlive it; being
  // declared before the book, they are also destroyed after it.
  std::vector<std::unique_ptr<db::Database>> dbs;
  TCashBook book;
  QStringList errors;

  // Only CO has a name among the payment types, so another code shows how an unconfigured one is
  // treated. The desk code C' carries an apostrophe that would break a statement built by pasting
  // it in.
  void SetUp() override {
    book.desks = {{"B1", "Banca uno"}, {"B2", "Banca due"}, {"C'", "Cassa apice"}};
    book.payTypeNames = {{"CO", "Contanti"}};
    book.from = QDate(2026, 3, 1);
    book.to = QDate(2026, 3, 31);
    // The file's index comes first in the text, so a test can tell which file failed as well as
    // how many did.
    book.onFileError = [this](int f, const QString& e) { errors << QString("%1: %2").arg(f).arg(e); };
  }
  db::Database* add(const QString& path) {
    dbs.push_back(pattest::open(path));
    return dbs.back().get();
  }
  // Keeps the order of the add calls, which decides the order of equal rows in the book.
  std::vector<db::Database*> files() {
    std::vector<db::Database*> v;
    for (auto& d : dbs) v.push_back(d.get());
    return v;
  }
  // Desk column by code.
  Currency desk(const QString& code, const char* field) {
    // Walks the desks and leaves the cursor on the one found. An unknown code is a non-fatal
    // failure, so the test goes on with a default amount and reports its other expectations too.
    for (book.Desks.first(); !book.Desks.eof(); book.Desks.next())
      if (book.Desks.fieldByName("CassaBanca").asString() == code) return book.Desks.fieldByName(field).asCurrency();
    ADD_FAILURE() << "no desk " << code.toStdString();
    return {};
  }
  // One text per book row: desk, description, receipt, payment. A side without an amount prints as
  // 0, so "B1 giro +0 -30" is a pure payment. The walk leaves the book at its end, and a test that
  // needs a current row must position it again.
  QStringList rows() {
    QStringList out;
    for (book.Book.first(); !book.Book.eof(); book.Book.next())
      out << QString("%1 %2 +%3 -%4").arg(book.Book.fieldByName("CB").asString(), book.Book.fieldByName("Descrizione").asString(),
                                          book.Book.fieldByName("Entrata").asCurrency().toString(0),
                                          book.Book.fieldByName("Uscita").asCurrency().toString(0));
    return out;
  }
};

TEST_F(CashBookTest, OpeningBalancesOfTheWorkedExampleAndDeposits) {
  // Rows before March feed the opening balance and the one of 5 March feeds the period. Kind 0 is
  // money in, kind 3 money out, and kind 12 is a deposit that stays out until the filter asks for
  // it.
  add(fileWith({{0, "2026-01-10", "300", "B1", "", "CO", "p1", 7},
                {0, "2026-02-10", "200", "B1", "", "CO", "p2", 7},
                {3, "2026-02-11", "200", "B1", "", "", "spesa"},
                {12, "2026-02-12", "40", "B1", "", "", "deposito", 7},
                {0, "2026-03-05", "100", "B1", "", "CO", "p3", 7}}));
  // the same practice's second file: a supplier payment in the period
  add(fileWith({{8, "2026-03-06", "50", "B1", "", "XX", "fornitore", 9}}));
  book.filter.cassa = "B1";
  book.saldi = true;
  // The year-start balance is used just while saldi is on; further down the same map is left
  // filled and saldi switched off.
  book.yearStart = {{"B1", C(1000)}};
  book.Load(files());
  EXPECT_EQ(desk("B1", "SInizioAnno"), C(1000));
  // 1000 at the start of the year + 300 + 200 - 200 = 1300. The 40 of the deposit is not in it.
  EXPECT_EQ(desk("B1", "SIniziale"), C(1300));
  EXPECT_EQ(desk("B1", "Entrate"), C(100));
  EXPECT_EQ(desk("B1", "Uscite"), C(50));
  EXPECT_EQ(desk("B1", "SPeriodo"), C(50));
  // Opening 1300 plus the period's 100 - 50 gives 1350; the 50 comes from the second file, so the
  // totals run across files.
  EXPECT_EQ(desk("B1", "STotale"), C(1350));
  // payment types: the configured one by name, the unknown one said so
  QStringList pay;
  for (book.PayTypes.first(); !book.PayTypes.eof(); book.PayTypes.next())
    pay << book.PayTypes.fieldByName("DescrPag").asString() + " " + book.PayTypes.fieldByName("Entrate").asCurrency().toString(0) +
               "/" + book.PayTypes.fieldByName("Uscite").asCurrency().toString(0);
  // The supplier row has no name for XX, yet its 50 must stay visible, so the line carries the raw
  // code in place of a name.
  EXPECT_EQ(pay, (QStringList{"Contanti 100/0", "Sigla di pagamento \"XX\"  non configurata 0/50"}));

  // deposits ticked: receipts in the period's rows and in the opening balance alike
  book.filter.depositi = true;
  // Loading again on the same book starts the totals afresh: the result is 1300 + 40, with nothing
  // left over from the first load.
  book.Load(files());
  EXPECT_EQ(desk("B1", "SIniziale"), C(1340));

  // a period from 1 January: the year-start balance alone, or nothing without it
  book.from = QDate(2026, 1, 1);
  book.Load(files());
  // January and February now lie inside the period, so no movement precedes it and the 1000 stands
  // alone.
  EXPECT_EQ(desk("B1", "SIniziale"), C(1000));
  book.saldi = false;
  book.Load(files());
  EXPECT_EQ(desk("B1", "SIniziale"), C(0));
}

TEST_F(CashBookTest, GiroHalvesSignsAndQuotedCodes) {
  // A single giro row of kind 5 gives two book rows, out of B1 and into B2. A negative amount
  // changes side instead of printing a minus: the receipt of -20 becomes a payment of 20, the
  // supplier's -15 a receipt of 15.
  add(fileWith({{5, "2026-03-02", "30", "B1", "B2", "", "giro"},
                {0, "2026-03-03", "-20", "B1", "", "CO", "storno", 7},
                {8, "2026-03-04", "-15", "B2", "", "", "nota fornitore", 9},
                {4, "2026-03-05", "10", "C'", "", "", "entrata apice"},
                {0, "2026-03-06", "12", "ZZ", "", "CO", "cassa ignota", 7}}));
  book.Load(files());
  EXPECT_EQ(rows(), (QStringList{"B1 giro +0 -30", "B2 giro +30 -0", "B1 storno +0 -20", "B2 nota fornitore +15 -0",
                                 "C' entrata apice +10 -0", "ZZ cassa ignota +12 -0"}));
  // the giro moves money between desks only; the unknown desk counts nowhere
  EXPECT_EQ(desk("B1", "Uscite") + desk("B2", "Uscite") + desk("C'", "Uscite"), C(50));
  // 30 from the giro + 15 + 10 = 55, with the 12 of ZZ left out. The payments above are 30 + 20 =
  // 50, so the giro adds the same 30 to both sides and leaves the net unchanged.
  EXPECT_EQ(desk("B1", "Entrate") + desk("B2", "Entrate") + desk("C'", "Entrate"), C(55));

  // The giro is stored under B1 and names B2 as its destination, so a desk filter has to look at
  // both and then keep just the half that belongs to B2.
  book.filter.cassa = "B2";
  book.Load(files());
  EXPECT_EQ(rows(), (QStringList{"B2 giro +30 -0", "B2 nota fornitore +15 -0"}));
  book.filter.cassa = "C'";  // bound, not pasted
  book.Load(files());
  EXPECT_EQ(rows(), (QStringList{"C' entrata apice +10 -0"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

  // every kind off and giros excluded: nothing read, no totals
  book.filter = {};
  // The reset above also clears the desk filter, so the empty book comes from the kinds and not
  // from a leftover C'.
  book.filter.clienti = book.filter.fornitori = book.filter.movGenerali = false;
  book.filter.escludiGiroconti = true;
  book.Load(files());
  EXPECT_TRUE(book.Book.isEmpty());
  // The desk is still listed, with a zero total; a missing row would make desk fail.
  EXPECT_EQ(desk("B1", "Entrate"), C(0));
}

TEST_F(CashBookTest, AFailingFileIsReportedAndTheOthersLoadAndOpeningDesksNotConfigured) {
  add(fileWith({{0, "2026-03-03", "20", "B1", "", "CO", "uno", 7}}));
  // Kept out of dbs, so files() would not return it; the list is put together by hand to place it
  // between two good files.
  auto broken = std::make_unique<db::Database>();
  broken->setDatabaseName("/nonexistent/nothing.gdb");
  add(fileWith({{4, "2026-02-03", "25", "QQ", "", "", "vecchia cassa"}, {0, "2026-03-04", "5", "B2", "", "CO", "due", 7}}));
  std::vector<db::Database*> f = {dbs[0].get(), broken.get(), dbs[1].get()};
  // No year-start balances are given here, so an opening balance can come from earlier movements
  // alone.
  book.saldi = true;
  book.Load(f);
  EXPECT_EQ(rows(), (QStringList{"B1 uno +20 -0", "B2 due +5 -0"}));
  ASSERT_EQ(errors.size(), 1);
  // The index counts from zero: the broken file is second in the list.
  EXPECT_TRUE(errors[0].startsWith("1: "));
  // QQ is not among the configured desks, but its 25 of February is money carried forward, so the
  // desk gets a row of its own with a description asking for it to be configured.
  EXPECT_EQ(desk("QQ", "SIniziale"), C(25));
  book.Desks.locate("CassaBanca", "QQ");
  EXPECT_EQ(book.Desks.fieldByName("Descrizione").asString(), "QQ Da inserire in configurazione");
}

TEST_F(CashBookTest, TheBookIsInDayOrderOverTheFilesThenByDescriptionWithoutCase) {
  // Each file's rows come by day; a day's rows by time, then description (case aside), equal ones as read.
  add(fileWith({{0, "2026-03-02", "1", "B1", "", "CO", "beta", 7},
                {0, "2026-03-04", "2", "B1", "", "CO", "Zeta", 7},
                {0, "2026-03-04", "3", "B1", "", "CO", "alfa", 7},
                {5, "2026-03-05", "4", "B1", "B2", "", "giro"}}));
  // This file begins a day before the first one and shares days with it, so the files have to be
  // merged; one after the other would give the wrong order.
  add(fileWith({{0, "2026-03-01", "5", "B2", "", "CO", "zeta", 7},
                {0, "2026-03-02", "10", "B2", "", "CO", "\u00c8same", 7},
                {0, "2026-03-04", "6", "B2", "", "CO", "Beta", 7},
                {0, "2026-03-04 08:00:00", "9", "B2", "", "CO", "aaa", 7},  // a stored time orders first
                {0, "2026-03-04", "7", "B2", "", "CO", "ALFA", 7},
                {0, "2026-03-05", "8", "B2", "", "CO", "Giro", 7}}));
  book.Load(files());
  // On 4 March alfa and ALFA are equal without case and stay in file order, then come Beta and
  // Zeta; aaa is last because 08:00 is later than the midnight of the others. On 5 March the two
  // halves of the giro stay together ahead of Giro from the second file.
  EXPECT_EQ(rows(), (QStringList{"B2 zeta +5 -0", "B1 beta +1 -0", "B2 \u00c8same +10 -0", "B1 alfa +3 -0", "B2 ALFA +7 -0", "B2 Beta +6 -0",
                                 "B1 Zeta +2 -0", "B2 aaa +9 -0", "B1 giro +0 -4", "B2 giro +4 -0", "B2 Giro +8 -0"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(CashBookTest, ARefreshedRowCountsOnceWithItsNewAmount) {
  add(fileWith({{0, "2026-03-03", "100", "B1", "", "CO", "pagamento", 7}}));
  book.Load(files());
  ASSERT_EQ(desk("B1", "Entrate"), C(100));
  // Puts the book on its one row, the row to be refreshed, and the same is done before the second
  // refresh.
  book.Book.first();
  // Takes the place of a movement just edited, with the column names of CONTAB. The fields not set
  // below stay null.
  ds::MemDataSet mov;
  for (const char* f : {"TIPO", "AUTOID", "CODICE_CLIENTE", "NUMERO_CARTELLA"}) mov.addField(f, ds::FieldType::Integer);
  for (const char* f : {"CASSA_BANCA", "TIPOPAG", "DESCRIZIONE"}) mov.addField(f, ds::FieldType::String, 40);
  mov.addField("IMPORTO", ds::FieldType::Currency);
  mov.open();
  mov.append();
  mov.fieldByName("TIPO").setAsInteger(0);
  mov.fieldByName("CASSA_BANCA").setAsString("B1");
  mov.fieldByName("TIPOPAG").setAsString("CO");
  mov.fieldByName("IMPORTO").setAsCurrency(C(120));
  mov.post();
  book.RefreshRowFromMovement(0, ReaderOf(mov));
  // 120 and not 220: the old 100 leaves the desk's total before the new amount goes in.
  EXPECT_EQ(desk("B1", "Entrate"), C(120));
  mov.edit();
  // A change of sign moves the row to the other column: the 120 must leave the receipts and 30
  // enter the payments.
  mov.fieldByName("IMPORTO").setAsCurrency(C(-30));
  mov.post();
  book.Book.first();
  book.RefreshRowFromMovement(0, ReaderOf(mov));
  EXPECT_EQ(desk("B1", "Entrate"), C(0));
  EXPECT_EQ(desk("B1", "Uscite"), C(30));
  book.Book.first();
  // The unused side is emptied, not set to zero, so no receipt of the earlier version stays on the
  // row.
  EXPECT_TRUE(book.Book.fieldByName("Entrata").isNull());
  EXPECT_EQ(book.Book.fieldByName("Uscita").asCurrency(), C(30));
}

}  // namespace
