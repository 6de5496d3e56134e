// The statement of one cash desk: carried-forward row, running balance, chart sums,
// giros by direction, the detail of an account.
#include "CashFixture.h"
#include "DetConto.h"
#include "EstrattoConto.h"

using namespace cashtest;

namespace {

Currency C(qint64 units) { return Currency::fromInt(units); }

// Puts each row on one line as description, money in, money out and balance, in whole units. It
// walks Rows to the end, so the caller must position the table again before reading fields.
QStringList statement(TAccountStatement& st) {
  QStringList out;
  for (st.Rows.first(); !st.Rows.eof(); st.Rows.next())
    out << QString("%1 +%2 -%3 =%4").arg(st.Rows.fieldByName("Descrizione").asString(),
                                         st.Rows.fieldByName("Entrata").asCurrency().toString(0),
                                         st.Rows.fieldByName("Uscita").asCurrency().toString(0),
                                         st.Rows.fieldByName("Saldo").asCurrency().toString(0));
  return out;
}

TEST(AccountStatement, WorkedExampleWithGirosBothWays) {
  auto d = pattest::open(fileWith({{0, "2026-01-10", "300", "B", "", "", "p1", 0},
                                   {3, "2026-02-10", "100", "B", "", "", "spesa"},
                                   {5, "2026-02-11", "50", "B", "A", "", "giro via"},
                                   {5, "2026-02-12", "70", "A", "Z", "", "giro altrove"},
                                   {0, "2026-03-05", "200", "B", "", "", "pagamento"},
                                   {3, "2026-03-06", "80", "B", "", "", "spesa marzo"},
                                   {5, "2026-03-07", "20", "A", "B", "", "giro qui"},
                                   {0, "2026-03-08", "-5", "B", "", "", "storno"}}));
  TAccountStatement st;
  st.cassa = "B";
  st.from = QDate(2026, 3, 1);
  st.to = QDate(2026, 3, 31);
  st.saldi = true;
  // The balance the carry-forward builds on, before any movement earlier than the period is added.
  st.sInizioAnno = C(1000);
  st.Load({d.get()});
  // Carry-forward: 1000 + 300 - 100 - 50 = 1150. The giro from A to Z leaves desk B alone. In
  // March the giro arriving from A counts as money in, and the negative receipt of -5 becomes 5 of
  // money out instead of a negative entry.
  EXPECT_EQ(statement(st), (QStringList{"Riporto iniziale +0 -0 =1150", "pagamento +200 -0 =1350", "spesa marzo +0 -80 =1270",
                                        "giro qui +20 -0 =1290", "storno +0 -5 =1285"}));
  st.Chart.first();
  // The first chart row is the period's money in, 200 + 20, without the carry-forward; the second
  // is the money out, 80 + 5.
  EXPECT_EQ(st.Chart.fieldByName("Importo").asCurrency(), C(220));
  st.Chart.next();
  EXPECT_EQ(st.Chart.fieldByName("Importo").asCurrency(), C(85));
  // without carrying forward the first row starts at 0
  st.riporto = false;
  // Both switches are off while sInizioAnno still holds 1000, so the opening row must stay in
  // place but ignore that amount.
  st.saldi = false;
  st.Load({d.get()});
  EXPECT_EQ(statement(st).first(), "Riporto iniziale +0 -0 =0");
}

// Rows of several files ordered by date and then description without regard to case, ties in
// file order, the running balance following that order.
TEST(AccountStatement, FilesInterleavedByDateAndDescription) {
  // "beta" and "BETA" share a date across the two files: equal without regard to case, they can
  // only be told apart by file order.
  auto a = pattest::open(fileWith({{0, "2026-03-05", "10", "B", "", "", "beta"}, {0, "2026-03-02", "5", "B", "", "", "zeta"}}));
  auto b = pattest::open(fileWith({{3, "2026-03-05", "4", "B", "", "", "Alfa"}, {0, "2026-03-05", "1", "B", "", "", "BETA"},
                                   {0, "2026-03-01", "2", "B", "", "", "zz primo"}}));
  TAccountStatement st;
  st.cassa = "B";
  st.from = QDate(2026, 3, 1);
  st.to = QDate(2026, 3, 31);
  st.riporto = false;
  st.Load({a.get(), b.get()});
  // On 5 March "Alfa" comes first although its file is loaded second, and "beta" of file 1
  // precedes "BETA" of file 2. The balance is worked out after the sorting: 2, 7, 3, 13, 14.
  EXPECT_EQ(statement(st), (QStringList{"Riporto iniziale +0 -0 =0", "zz primo +2 -0 =2", "zeta +5 -0 =7", "Alfa +0 -4 =3",
                                        "beta +10 -0 =13", "BETA +1 -0 =14"}));
  QList<int> files;
  for (st.Rows.first(); !st.Rows.eof(); st.Rows.next()) files << st.Rows.fieldByName("nFile").asInteger();
  // The opening row belongs to no file and carries 0; the others count files from 1 in the order
  // given to Load.
  EXPECT_EQ(files, (QList<int>{0, 2, 1, 2, 1, 2}));
  st.Chart.first();
  // Money in summed over both files: 10 + 5 from the first, 1 + 2 from the second. The expense of
  // 4 is not netted off.
  EXPECT_EQ(st.Chart.fieldByName("Importo").asCurrency(), C(18));
}

TEST(AccountDetail, VariantsOfTheAccountsRows) {
  // Receipt 23 has the account '-1' and is divided by its two detail lines: 60 on C1 and 40 on C2.
  // The first line's DESCRIZIONE holds its VAT as text.
  auto d = pattest::open(fileWith(
      {{3, "2026-03-02", "-40", "B", "", "", "rimborso costo", 0, 21},
       {5, "2026-03-02", "10", "B", "A", "", "giro sul conto", 0, 22},
       {0, "2026-03-03", "100", "B", "", "", "incasso diviso", 7, 23},
       {3, "2025-03-03", "15", "B", "", "", "anno prima", 0, 24}},
      {"update CONTAB set CONTO = 'C1' where AUTOID in (21, 22, 24)", "update CONTAB set CONTO = '-1' where AUTOID = 23",
       "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO, Q, SIGLACONV, CONTO, "
       "DESCRIZIONE) values (7, 0, 23, 1, 60, 0, '-1', 'C1', '22.5')",
       "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO, Q, SIGLACONV, CONTO, "
       "DESCRIZIONE) values (7, 0, 23, 2, 40, 0, '-1', 'C2', '')"}));
  // One decimal is kept so that the half unit of VAT stays visible; the amounts come out with a
  // decimal comma.
  auto rows = [](TAccountDetail& t) {
    QStringList out;
    for (t.Rows.first(); !t.Rows.eof(); t.Rows.next())
      out << QString("%1 +%2 -%3").arg(t.Rows.fieldByName("Descrizione").asString(),
                                       t.Rows.fieldByName("Entrata").asCurrency().toString(1),
                                       t.Rows.fieldByName("Uscita").asCurrency().toString(1));
    return out;
  };
  TAccountDetail t;
  t.C = "C1";
  t.D1 = QDate(2026, 3, 1);
  t.D2 = QDate(2026, 3, 31);
  t.Avvia({d.get()});
  // A negative expense of 40 is listed as money in. Row 24 is on C1 too but lies before D1.
  EXPECT_EQ(rows(t), QStringList{"rimborso costo +40,0 -0,0"});  // the giro never
  // All sets the period aside: D1 and D2 keep their values, yet the row of 2025 appears, ahead of
  // the others by date.
  t.All = true;
  t.Avvia({d.get()});
  EXPECT_EQ(rows(t), (QStringList{"anno prima +0,0 -15,0", "rimborso costo +40,0 -0,0"}));
  t.All = false;
  t.RicaviSottoConti = true;
  t.IvaInclusa = true;
  t.Avvia({d.get()});
  // The VAT text is an amount, not a rate: 60 + 22.5 = 82.5. The 40 on C2 stays out, and so does
  // the expense that the plain variant listed.
  EXPECT_EQ(rows(t), QStringList{"incasso diviso +82,5 -0,0"});
  // a VAT text that is not a number ends that file's reading
  pattest::exec(d.get(), "update DETTAGLIOFAT set DESCRIZIONE = 'esente' where PROGRESSIVO = 1");
  // Ends the update's transaction, so the changed text is stored before Avvia reads the file
  // again.
  d->defaultTransaction()->commit();
  t.Avvia({d.get()});
  // The line is not listed with its bare 60 either, and the bad text does not come out of Avvia as
  // an exception.
  EXPECT_TRUE(rows(t).isEmpty());
  t.C.clear();
  // An empty account code gives an empty list, not the rows of some other account.
  t.Avvia({d.get()});
  EXPECT_TRUE(rows(t).isEmpty());
}

}  // namespace
