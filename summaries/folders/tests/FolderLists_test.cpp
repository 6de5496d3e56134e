// The folder lists over three patient data files (the middle one not checked): each
// balance, state and time choice with treatment and due-date balances, the patient
// filters, typed text matched as typed, totals, the net deposit balance, the expected
// revenue with empty deposits, the folder states and minimums, a failed file named, the
// note written to its own file, and closing and deleting across two files.
#include <QLocale>

#include "FolderLists.h"
#include "FolderRules.h"
#include "FoldersFixture.h"
#include "QsLocale.h"

using namespace foldtest;
using namespace folders;

namespace {

// Each test gets its own three files from the fixture's statement lists; a and c are opened, while
// b exists but stays out of the run as a null entry.
class FolderListsTest : public ::testing::Test {
protected:
  QString a, b, c;
  std::unique_ptr<db::Database> da, dc;
  void SetUp() override {
    LoadLanguageDll(QStringLiteral("LMRiep"));
    a = fileWith(fileA());
    b = fileWith(fileB());
    c = fileWith(fileC());
    da = pattest::open(a);
    dc = pattest::open(c);
    da->defaultTransaction()->commit();
    dc->defaultTransaction()->commit();
  }
  // The null keeps its place: c stands at index 2, so its rows carry nFile 3, not 2.
  std::vector<db::Database*> files() { return {da.get(), nullptr, dc.get()}; }
  // Rows read on a connection (opened when the run left it closed), committed.
  static QStringList read(db::Database* d, const QString& sql) {
    // The connection stays open after the read, so a test that needs it closed must close it
    // again.
    if (!d->connected()) d->open();
    const QStringList r = pattest::rows(d, sql);
    d->defaultTransaction()->commit();
    return r;
  }
  // "Cognome amount" of every row, in the list's order.
  static QStringList rows(ds::MemDataSet& t, const char* amount) {
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << t.fieldByName("Cognome").asString() + " " + t.fieldByName(amount).asCurrency().toString(0);
    return out;
  }
  static QString total(ds::MemDataSet& t, int field) {
    // The totals are a single row; fields are taken by position because their names may be
    // localized texts.
    t.first();
    return t.field(field).asCurrency().toString(0);
  }
};

TEST_F(FolderListsTest, UnpaidBalanceChoicesAndFilters) {
  struct Case {
    const char* what;
    int cure, saldo, stato;
    bool richiamo;
    int tempo;
    QString inviato;
    QStringList expected;
  };
  // Bianchi shows up only when every patient is asked for, with a balance from due dates, and goes
  // when patients in recall are left out. Neri under the negative choice is expected as 100,
  // without a sign. As a wildcard, "%" would match every referrer; here it has to find only the
  // one that holds that character.
  const Case cases[] = {
      {"positive, open, in care", 0, 0, 0, false, 0, {}, {"Rossi 300", "Russo 120"}},
      {"every patient: due dates", 0, 0, 3, false, 0, {}, {"Bianchi 300", "Rossi 300", "Russo 120"}},
      {"recall left out", 0, 0, 3, true, 0, {}, {"Rossi 300", "Russo 120"}},
      {"closed cycles", 1, 0, 0, false, 0, {}, {"Rossi 50"}},
      {"open and closed", 2, 0, 0, false, 0, {}, {"Rossi 300", "Rossi 50", "Russo 120"}},
      {"positive and negative", 0, 1, 3, false, 0, {}, {"Gialli 0", "Neri 100", "Rossi 300", "Russo 120"}},
      {"negative", 0, 2, 0, false, 0, {}, {"Neri 100"}},
      {"zero", 0, 3, 0, false, 0, {}, {"Esposito 0", "Verdi 0"}},
      {"opened in the period", 2, 0, 0, false, 1, {}, {"Rossi 300"}},
      {"referrer as typed", 0, 0, 0, false, 0, "O'Hara 50%", {"Rossi 300"}},
      {"a percent sign is a character", 0, 0, 0, false, 0, "%", {"Rossi 300"}},
      {"no match", 0, 0, 0, false, 0, "'x", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TUnpaidBalances u;
    u.filter.cure = k.cure;
    u.filter.saldo = k.saldo;
    u.filter.stato = k.stato;
    u.filter.escludiRichiamo = k.richiamo;
    u.filter.tempo = k.tempo;
    // Set in every case but effective only with time choice 1: the same choices with 0 give three
    // rows, and in March 2026 only Rossi's 300 is left.
    u.filter.D1 = QDate(2026, 3, 1);
    u.filter.D2 = QDate(2026, 3, 31);
    u.filter.inviato = k.inviato;
    EXPECT_TRUE(u.Load(files()));
    QStringList got = rows(u.dxMemData1, "Sospeso");
    // Sorted as text, which puts "Rossi 300" before "Rossi 50"; the expected lists are in that
    // order.
    got.sort();
    EXPECT_EQ(got, k.expected);
  }
}

TEST_F(FolderListsTest, UnpaidRowsTotalsAndNetDeposit) {
  TUnpaidBalances u;
  u.filter.stato = 3;
  ASSERT_TRUE(u.Load(files()));
  // totals of the listed rows
  EXPECT_EQ(total(u.dxMemData2, 0), "1800");  // 1000 + 500 + 300
  EXPECT_EQ(total(u.dxMemData2, 1), "1050");  // 700 + 300 + 50
  EXPECT_EQ(total(u.dxMemData2, 2), "600");
  // 300 + 300 + 120, the balances of Bianchi, Rossi and Russo.
  EXPECT_EQ(total(u.dxMemData2, 3), "720");
  ds::MemDataSet& t = u.dxMemData1;
  // locate moves the current row and the checks after it read that row, so a failed locate has to
  // end the test.
  ASSERT_TRUE(t.locate("Cognome", "Bianchi"));
  EXPECT_EQ(t.fieldByName("Maturato").asCurrency().toString(0), "300");
  EXPECT_EQ(t.fieldByName("InRichiamo").asInteger(), 1);
  ASSERT_TRUE(t.locate("Cognome", "Rossi"));
  EXPECT_EQ(t.fieldByName("nFile").asInteger(), 1);
  // The balance of 300 less a deposit of 100.
  EXPECT_EQ(t.fieldByName("SaldoDetrDep").asCurrency().toString(0), "200");
  EXPECT_EQ(t.fieldByName("Altro").asString(), "vecchia");
  EXPECT_EQ(t.fieldByName("Tipo").asString(), "Protesi");
  EXPECT_EQ(t.fieldByName("Inviato_da").asString(), "O'Hara 50%");
  // Built from the same localized pattern as the row, so the check does not depend on the
  // language; two of the five values are empty here.
  EXPECT_EQ(t.fieldByName("TotIndirizzo").asString(), LoadLocalizedString(52150).arg("Via Roma 1", "Torino", "", "", "333"));
  ASSERT_TRUE(t.locate("Cognome", "Russo"));
  EXPECT_EQ(t.fieldByName("nFile").asInteger(), 3);
  EXPECT_TRUE(t.fieldByName("SaldoDetrDep").isNull());
  // rows numbered in the order they were appended
  QList<int> numbers;
  for (t.first(); !t.eof(); t.next()) numbers << t.fieldByName("ContRec").asInteger();
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
  // a deposit of 0 leaves the net balance empty
  TUnpaidBalances closed;
  // Selects Rossi's second folder, whose balance is 50.
  closed.filter.cure = 1;
  ASSERT_TRUE(closed.Load(files()));
  closed.dxMemData1.first();
  EXPECT_TRUE(closed.dxMemData1.fieldByName("SaldoDetrDep").isNull());
}

TEST_F(FolderListsTest, AFailedFileIsNamedAndTheOthersStay) {
  const QString broken = fileWith({"DROP VIEW CARTEL_AN"});
  auto db = pattest::open(broken);
  db->defaultTransaction()->commit();
  TUnpaidBalances u;
  QList<int> failed;
  u.onFileError = [&](int file, const QString&) { failed << file; };
  EXPECT_FALSE(u.Load({da.get(), db.get(), dc.get()}));
  // The callback gets the file index from 0, unlike nFile, which starts at 1.
  EXPECT_EQ(failed, QList<int>{1});
  // Rossi from the first file and Russo from the third; the failure between them does not stop the
  // load.
  EXPECT_EQ(u.dxMemData1.recordCount(), 2);
  // The failed read must not leave its transaction open.
  EXPECT_FALSE(db->defaultTransaction()->inTransaction());
}

TEST_F(FolderListsTest, ExpectedRevenueChoices) {
  struct Case {
    const char* what;
    int saldo, stato;
    QStringList expected;
  };
  // Choice 4 lists Esposito's 400, which neither positive list contains, so a quote not yet
  // accrued is kept apart from them.
  const Case cases[] = {
      {"positive: no deposits but treatments done", 0, 0, {"Rossi 600", "Russo 300"}},
      {"every patient", 0, 3, {"Bianchi 300", "Rossi 600", "Russo 300"}},
      {"negative", 2, 3, {}},
      {"zero: no deposits is not zero", 3, 0, {"Neri 0", "Verdi 0"}},
      {"quotes not yet accrued", 4, 3, {"Esposito 400"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TExpectedRevenue r;
    r.filter.saldo = k.saldo;
    r.filter.stato = k.stato;
    EXPECT_TRUE(r.Load(files()));
    QStringList got = rows(r.dxMemData1, "Previsione");
    got.sort();
    EXPECT_EQ(got, k.expected);
  }
  TExpectedRevenue r;
  r.filter.stato = 3;
  // Called before Load, which fills the totals under these names. The screen passes localized
  // names, so the totals must not depend on fixed ones.
  r.MakeTotals({"Q", "M", "A", "P"});
  ASSERT_TRUE(r.Load(files()));
  EXPECT_EQ(r.dxMemData2.fieldNames(), (QStringList{"Q", "M", "A", "P"}));
  EXPECT_EQ(total(r.dxMemData2, 0), "1800");
  EXPECT_EQ(total(r.dxMemData2, 1), "1050");  // Bianchi's accrued from due dates
  EXPECT_EQ(total(r.dxMemData2, 2), "600");
  // 300 + 600 + 300, which is also the quotes less the deposits, 1800 - 600.
  EXPECT_EQ(total(r.dxMemData2, 3), "1200");
  ASSERT_TRUE(r.dxMemData1.locate("Cognome", "Rossi"));
  // Rossi's 600 less the same deposit of 100 that lowers the unpaid balance from 300 to 200.
  EXPECT_EQ(r.dxMemData1.fieldByName("SaldoDetrDep").asCurrency().toString(0), "500");
}

TEST_F(FolderListsTest, FolderListStatesMinimumsAndFilters) {
  struct Case {
    const char* what;
    int state;
    QString prevMin, pagMin, dottore, conv, gest;
    QStringList expected;
  };
  const QStringList open = {"Bianchi/1", "Esposito/1", "Gialli/1", "Neri/1", "Rossi/1", "Russo/1", "Verdi/1", "Verdi/4"};
  // Rossi's quote is exactly 1000, so a minimum includes its own value. Neri's folder is kept at
  // 299.5 and dropped at 300,5 while Rossi's passes both, which shows that point and comma are
  // each read as a decimal separator. Text that is no number sets no minimum.
  const Case cases[] = {
      {"open, an empty state too", Aperte, {}, {}, {}, {}, {}, open},
      {"closed", Chiuse, {}, {}, {}, {}, {}, {"Rossi/2"}},
      {"initial state", StatoIniziale, {}, {}, {}, {}, {}, {"Verdi/3"}},
      {"another quote accepted", AccettatoAltro, {}, {}, {}, {}, {}, {"Verdi/2"}},
      {"every state", Tutte, {}, {}, {}, {}, {}, open + QStringList{"Rossi/2", "Verdi/2", "Verdi/3"}},
      {"open and settled", AperteSaldate, {}, {}, {}, {}, {}, {"Verdi/1"}},
      {"quote minimum", Aperte, "1000", {}, {}, {}, {}, {"Rossi/1"}},
      {"a minimum that is no number", Aperte, "mille", "x", {}, {}, {}, open},
      {"deposits minimum, comma", Aperte, {}, "300,5", {}, {}, {}, {"Rossi/1"}},
      {"deposits minimum, point", Aperte, {}, "299.5", {}, {}, {}, {"Neri/1", "Rossi/1"}},
      {"operator", Tutte, {}, {}, "AA", {}, {}, {"Rossi/1"}},
      {"the folder's agreement", Tutte, {}, {}, {}, "ASL", {}, {"Rossi/1"}},
      {"management control", Tutte, {}, {}, {}, {}, "01", {"Rossi/1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TFolderList l;
    l.filter.state = k.state;
    l.PrevMin = ReadMinimum(k.prevMin);
    l.PagMin = ReadMinimum(k.pagMin);
    l.filter.dottore = k.dottore;
    l.filter.conv = k.conv;
    l.filter.controlloGest = k.gest;
    EXPECT_TRUE(l.Load(files()));
    QStringList got;
    for (l.dxMemData1.first(); !l.dxMemData1.eof(); l.dxMemData1.next())
      got << l.dxMemData1.fieldByName("Cognome").asString() + "/" + l.dxMemData1.fieldByName("Cartella").asString();
    got.sort();
    QStringList expected = k.expected;
    expected.sort();
    EXPECT_EQ(got, expected);
  }
  TFolderList l;
  // Filled before Load, which puts the text for the folder's code in the row: 01 is shown as the
  // text given here.
  l.controlloGestione.insert("01", "paziente ritornato");
  ASSERT_TRUE(l.Load(files()));
  ds::MemDataSet& t = l.dxMemData1;
  ASSERT_TRUE(t.locate("Cognome", "Rossi"));
  EXPECT_EQ(t.fieldByName("Stato_Cartella").asString(), "Aperta");
  EXPECT_EQ(t.fieldByName("Maturato").asCurrency().toString(0), "700");
  EXPECT_EQ(t.fieldByName("Previsione").asCurrency().toString(0), "600");
  EXPECT_EQ(t.fieldByName("SaldoDetrDep").asCurrency().toString(0), "500");
  EXPECT_EQ(t.fieldByName("Listino").asCurrency().toString(0), "1200");
  // List price 1200 less the quote of 1000.
  EXPECT_EQ(t.fieldByName("ScontoTotale").asCurrency().toString(0), "200");
  EXPECT_EQ(t.fieldByName("LKCONTROLLO_GEST").asString(), "paziente ritornato");
  EXPECT_EQ(t.fieldByName("Convenzionato").asString(), "ASL");
  ASSERT_TRUE(t.locate("Cognome", "Bianchi"));
  EXPECT_EQ(t.fieldByName("Maturato").asCurrency().toString(0), "300");  // from the due dates
  ASSERT_TRUE(t.locate("Cognome", "Gialli"));
  EXPECT_TRUE(t.fieldByName("Imp_Escluse").isNull());
}

TEST_F(FolderListsTest, ClosingAndDeletingAcrossTwoFiles) {
  // Closed so that CancellaCartelle has to open each file itself.
  da->close();
  dc->close();
  // Index 1 has no file; the calls below use only 0 and 2.
  auto fileOf = [this](int i) { return i == 0 ? da.get() : i == 2 ? dc.get() : nullptr; };
  const QDate today = QDate::currentDate();
  // false closes the folders, true deletes them. Each entry holds the file index, the patient and
  // the folder number.
  TFolderList::CancellaCartelle(false, {{0, 1, 1}, {0, 3, 1}, {2, 1, 1}}, fileOf, today);
  EXPECT_FALSE(da->connected());  // left closed
  const QString t = today.toString("yyyy-MM-dd") + "T00:00:00";
  EXPECT_EQ(read(da.get(), "select NUMERO_CARTELLA, DISATTIVA, DATA_CHIUSURA from CARTELLE where CODICE_CLIENTE in (1, 3) and NUMERO_CARTELLA = 1 order by CODICE_CLIENTE"),
            (QStringList{"1|1|" + t, "1|1|" + t}));
  EXPECT_EQ(read(dc.get(), "select DISATTIVA from CARTELLE where CODICE_CLIENTE = 1"), QStringList{"1"});
  da->close();
  dc->close();
  // Bianchi's folder holds a payment: it stays, and is named; Neri's holds due dates only.
  const QStringList kept = TFolderList::CancellaCartelle(true, {{0, 3, 3}, {0, 2, 1}, {0, 4, 1}, {2, 6, 1}}, fileOf, today);
  // The message counts files from 1, so index 0 is named file 1.
  EXPECT_EQ(kept, QStringList{"file 1: paziente 2, cartella 1"});
  // Verdi had four folders, of which number 3 was deleted.
  EXPECT_EQ(read(da.get(), "select count(*) from CARTELLE where CODICE_CLIENTE = 3"), QStringList{"3"});
  EXPECT_EQ(read(da.get(), "select count(*) from CARTELLE where CODICE_CLIENTE in (2, 4)"), QStringList{"1"});
  EXPECT_EQ(read(da.get(), "select count(*) from CONTAB where CODICE_CLIENTE = 2"), QStringList{"2"});
  EXPECT_EQ(read(dc.get(), "select count(*) from CARTELLE where CODICE_CLIENTE = 6"), QStringList{"0"});
}

TEST_F(FolderListsTest, AFailureMidwayKeepsTheFoldersDoneBeforeIt) {
  // The constraint refuses to close a folder of patient 6, so the third entry below fails after
  // two were closed.
  const QString guarded = fileWith(fileC() + QStringList{"ALTER TABLE CARTELLE ADD CONSTRAINT CK_NO_CLOSE CHECK (CODICE_CLIENTE <> 6 OR DISATTIVA <> '1')"});
  auto dg = pattest::open(guarded);
  dg->defaultTransaction()->commit();
  dg->close();
  da->close();
  auto fileOf = [&](int i) { return i == 0 ? da.get() : dg.get(); };
  EXPECT_THROW(TFolderList::CancellaCartelle(false, {{0, 1, 1}, {1, 1, 1}, {1, 6, 1}, {0, 3, 1}}, fileOf, QDate::currentDate()),
               std::exception);
  // Entries are handled in the order given: patient 1 was closed before the failure, while patient
  // 3 comes after it and stays open although its folder is in another file.
  EXPECT_EQ(read(da.get(), "select CODICE_CLIENTE, DISATTIVA from CARTELLE where NUMERO_CARTELLA = 1 and CODICE_CLIENTE in (1, 3) order by 1"),
            (QStringList{"1|1", "3|0"}));
  // The folder closed earlier in the failing file keeps its new state, so the failure does not
  // undo it.
  EXPECT_EQ(read(dg.get(), "select CODICE_CLIENTE, DISATTIVA from CARTELLE where CODICE_CLIENTE > 0 order by 1"), (QStringList{"1|1", "6|0"}));
}

TEST_F(FolderListsTest, TheNoteGoesToTheRowsOwnFileAsTyped) {
  TUnpaidBalances u;
  ASSERT_TRUE(u.Load(files()));
  ASSERT_TRUE(u.dxMemData1.locate("Cognome", "Russo"));
  u.WriteNote(*dc, "l'appunto; '--");
  EXPECT_FALSE(dc->connected());
  EXPECT_EQ(read(dc.get(), "select ALTRO from ANAGRAFICA where CODICE_CLIENTE = 1"), QStringList{"l'appunto; '--"});
  // Patient code 1 exists in both files, so the code alone does not identify the patient; only the
  // row's file may change.
  EXPECT_EQ(read(da.get(), "select ALTRO from ANAGRAFICA where CODICE_CLIENTE = 1"), QStringList{"vecchia"});
}

TEST(FolderRules, CondizioneAndStates) {
  EXPECT_EQ(Condizione(0, "Tutti i pazienti", {}, {}, {"A", "B"}), "Tutti i pazienti - A - B");
  const QDate d1(2026, 3, 1), d2(2026, 3, 31);
  // With time choice 1 the text "x" gives way to the two dates, formatted with the same locale as
  // the expected value.
  EXPECT_EQ(Condizione(1, "x", d1, d2, {"A"}),
            "Cartelle aperte dal " + QLocale().toString(d1, QLocale::ShortFormat) + " al " +
                QLocale().toString(d2, QLocale::ShortFormat) + " - A");
  const QStringList states = {"Aperta", "Chiusa", "In Accettazione", "Non acettata", "Iniziale", "", ""};
  const QStringList codes = {"0", "1", "2", "3", "4", "5", ""};
  // Codes 0 to 4 have a text; an unknown code and an empty one give an empty text.
  for (int i = 0; i < codes.size(); ++i) EXPECT_EQ(StatoCartella(codes[i]), states[i]) << codes[i].toStdString();
  // typed values never reach the statement's text
  TUnpaidFilter f;
  f.inviato = "x' or 1=1 --";
  const TFolderQuery q = UnpaidQuery(f);
  EXPECT_FALSE(q.sql.contains("1=1"));
  // The parameter equals the typed text, with no wildcards or escapes added.
  EXPECT_EQ(q.params.value("INV").toString(), f.inviato);
}

}  // namespace
