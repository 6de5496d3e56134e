// The patient lists over real data files: the registry filters (every text bound),
// IDREC across files, a file that fails; the recalls due in a month; birthdays of a
// span across the new year; the vCard import creating and updating by personal code,
// all or nothing.
#include <gtest/gtest.h>

#include "FbDatabase.h"
#include "PatientLists.h"
#include "PatientsFixture.h"
#include "QsLocale.h"
#include "TestSupport.h"

using namespace pattestlists;

namespace {

// Opens the practice's data files afresh for each test. The objects in dbs own the connections,
// while paths stays at hand so that a test can open the same file a second time.
class PatientListsTest : public ::testing::Test {
protected:
  QStringList paths;
  std::vector<std::unique_ptr<db::Database>> dbs;
  // The files are opened in the order of paths, so dbs[i], paths[i] and files()[i] stand for the
  // same file. The import test relies on this with index 1.
  void SetUp() override {
    paths = practiceFiles();
    for (const QString& p : paths) dbs.push_back(pattest::open(p));
  }
  // Hands out plain pointers that stay valid only while dbs holds the databases. Each call builds
  // a new vector, so a test can insert an extra file without changing the fixture.
  std::vector<db::Database*> files() {
    std::vector<db::Database*> out;
    for (auto& d : dbs) out.push_back(d.get());
    return out;
  }
  // Walks the whole table and leaves the cursor past the last row, so a caller must use locate()
  // before it reads single fields. Values come in the table's own order, so comparing the result
  // checks the sorting too.
  static QStringList column(ds::MemDataSet& t, const char* field) {
    QStringList out;
    for (t.first(); !t.eof(); t.next()) out << t.fieldByName(field).asString();
    return out;
  }
};

}  // namespace

TEST_F(PatientListsTest, RegistryFiltersBoundAndNumberedAcrossFiles) {
  TRegistryList l;
  l.medici.insert(7, "Dott. Medico");
  l.categorie.insert("VI", "Vip");
  struct Case {
    const char* what;
    // Changes just the fields that differ from a default filter; the first case changes none and
    // so fixes what the defaults select.
    std::function<void(TRegistryFilter&)> set;
    QStringList surnames;
  } cases[] = {
      {"in care (0 or empty)", [](TRegistryFilter&) {}, {"Gialli", "O'Neil", "Rossi", "Verdi"}},
      {"every relationship", [](TRegistryFilter& f) { f.stato = 3; }, {"Bianchi", "Gialli", "Neri", "O'Neil", "Rossi", "Verdi"}},
      {"not in care", [](TRegistryFilter& f) { f.stato = 1; }, {"Bianchi"}},
      {"not a patient", [](TRegistryFilter& f) { f.stato = 2; }, {"Neri"}},
      {"suppliers", [](TRegistryFilter& f) { f.cliFor = 1; f.stato = 3; }, {"Alfa Spa", "Zeta Forniture"}},
      {"province", [](TRegistryFilter& f) { f.provincia = "RM"; }, {"O'Neil", "Rossi"}},
      {"province with a quote", [](TRegistryFilter& f) { f.provincia = "R'"; }, {}},
      {"initial", [](TRegistryFilter& f) { f.iniziale = "O"; }, {"O'Neil"}},
      {"initial quote", [](TRegistryFilter& f) { f.iniziale = "'"; }, {}},
      {"category", [](TRegistryFilter& f) { f.categoria = "VI"; }, {"Rossi"}},
      {"agreement with a quote", [](TRegistryFilter& f) { f.convenzione = "Cassa D'Arco"; }, {"Rossi"}},
      {"company", [](TRegistryFilter& f) { f.azienda = " acme "; }, {"Rossi"}},
      {"operator", [](TRegistryFilter& f) { f.dottore = "AA"; }, {"Rossi"}},
      {"head of family", [](TRegistryFilter& f) { f.capoFamiglia = true; }, {"Rossi"}},
      {"with e-mail", [](TRegistryFilter& f) { f.soloEmail = true; }, {"Rossi"}},
      {"introduced", [](TRegistryFilter& f) { f.stato = 3; f.perData = true; f.dal = QDate(2025, 6, 1); f.al = QDate(2026, 2, 10); },
       {"Bianchi", "Rossi"}},
  };
  for (const Case& c : cases) {
    // Starts from a default filter again, as a field set by one case would otherwise narrow the
    // next one. The list itself is reused, so Load has to replace the rows of the case before.
    l.filter = TRegistryFilter();
    c.set(l.filter);
    QStringList errors;
    l.onFileError = [&](int f, const QString& e) { errors << QString::number(f) + e; };
    EXPECT_TRUE(l.Load(files())) << c.what;
    EXPECT_TRUE(errors.isEmpty()) << c.what << errors.join("\n").toStdString();
    // The order counts: Gialli comes from the third file and Rossi from the first, yet Gialli is
    // expected first, so rows are ordered by surname and not file after file.
    EXPECT_EQ(column(l.dxMemData1, "Cognome"), c.surnames) << c.what;
  }

  // every row of one run, across files: IDREC from 1, the file's position, lookups
  l.filter = TRegistryFilter();
  l.filter.stato = 3;
  l.filter.dataFatto = true;
  l.Load(files());
  ds::MemDataSet& t = l.dxMemData1;
  QStringList idrec = column(t, "IDREC");
  // The rows stand in surname order, so the numbers are sorted before comparing. They are sorted
  // as text, which works up to 9; a tenth row would put "10" before "2".
  std::sort(idrec.begin(), idrec.end());
  EXPECT_EQ(idrec, (QStringList{"1", "2", "3", "4", "5", "6"}));
  ASSERT_TRUE(t.locate("Cognome", "Rossi"));
  EXPECT_EQ(t.fieldByName("Categoria").asString(), "Vip");
  EXPECT_EQ(t.fieldByName("medico_curante").asString(), "Dott. Medico");
  EXPECT_EQ(t.fieldByName("UltDataFatto").asDate(), QDate(2026, 3, 1));
  EXPECT_EQ(t.fieldByName("ult_data_acconto").asDate(), QDate(2026, 2, 1));
  EXPECT_TRUE(t.fieldByName("CapoFamiglia").asBoolean());
  EXPECT_EQ(t.fieldByName("nFile").asInteger(), 1);
  ASSERT_TRUE(t.locate("Cognome", "Bianchi"));
  EXPECT_EQ(t.fieldByName("medico_curante").asString(), "Dott. Medico");  // two patients, one doctor
  ASSERT_TRUE(t.locate("Cognome", "Gialli"));
  EXPECT_EQ(t.fieldByName("nFile").asInteger(), 3);

  // a file that cannot be opened is reported; the others are read
  db::Database missing;
  missing.setDatabaseName(lmtest::TempDir().file("manca.gdb"));
  // Uses the connection settings of a file that did open, so the file name is what makes this one
  // fail.
  missing.setParams(dbs[0]->params());
  std::vector<db::Database*> withMissing = files();
  // Placed second, the missing file is reported with index 1, counted from 0, whereas nFile counts
  // from 1. It still takes up its position: Gialli's file moves from 3 to 4.
  withMissing.insert(withMissing.begin() + 1, &missing);
  QStringList errors;
  l.onFileError = [&](int f, const QString&) { errors << QString::number(f); };
  EXPECT_FALSE(l.Load(withMissing));
  EXPECT_EQ(errors, QStringList{"1"});
  EXPECT_EQ(t.recordCount(), 6);
  ASSERT_TRUE(t.locate("Cognome", "Gialli"));
  EXPECT_EQ(t.fieldByName("nFile").asInteger(), 4);
}

TEST_F(PatientListsTest, RecallsDueWithDelaysStatesAndReason) {
  LoadLanguageDll("LMRiep");
  TRecallList r;
  r.today = QDate(2026, 3, 15);
  r.curAnno = 2026;
  // Months count from 0, so 2 is March, and 12 means every recall. The other settings of r stay as
  // they are between calls, so each filter below must be cleared before the next is tried.
  auto surnames = [&](int month) {
    r.curMese = month;
    r.Load(files());
    return column(r.dxMemData1, "Cognome");
  };
  EXPECT_EQ(surnames(2), (QStringList{"Rossi"}));                        // the single recall of March
  EXPECT_EQ(surnames(4), (QStringList{"Bianchi", "Gialli", "O'Neil"}));  // quarterly from an earlier year; May's own
  // A row is a recall, not a patient: Rossi has two, of which only one falls in March.
  EXPECT_EQ(surnames(12), (QStringList{"Bianchi", "Gialli", "O'Neil", "Rossi", "Rossi"}));
  // the delays of May: Bianchi came on 1 January (next 1 April), O'Neil never
  r.curMese = 4;
  // The last call loaded every recall, so May has to be loaded again before its rows are read.
  r.Load(files());
  ds::MemDataSet& t = r.dxMemData1;
  ASSERT_TRUE(t.locate("Cognome", "Bianchi"));
  // 1 January plus three months is 1 April, 57 days before the limit of 28 May: one whole month
  // late.
  EXPECT_EQ(t.fieldByName("mesiritardo").asInteger(), 1);
  EXPECT_TRUE(t.fieldByName("Venuto").asBoolean());
  EXPECT_EQ(t.fieldByName("NomeFrequenza").asString(), "Trimestrale");
  // This is the month the recall starts from, not the one being listed: February plus three months
  // gives May, which is why the row is here.
  EXPECT_EQ(t.fieldByName("NomeMese").asString(), "Febbraio");
  ASSERT_TRUE(t.locate("Cognome", "O'Neil"));
  EXPECT_EQ(t.fieldByName("mesiritardo").asInteger(), 5);
  EXPECT_TRUE(t.fieldByName("TotIndirizzo").asString().contains("3333"));
  // came or not to the last recall; the reason, quotes included, is bound
  r.venuti = 1;
  EXPECT_EQ(surnames(4), (QStringList{"Bianchi"}));
  // Values 1 and 2 split the three rows of May between them, with no row in both.
  r.venuti = 2;
  EXPECT_EQ(surnames(4), (QStringList{"Gialli", "O'Neil"}));
  r.venuti = 0;
  r.motivo = "igie";
  // Rossi now appears once instead of twice, as the reason is matched against each recall.
  EXPECT_EQ(surnames(12), (QStringList{"Gialli", "Rossi"}));
  r.motivo = "l'x";
  EXPECT_TRUE(surnames(12).isEmpty());
  r.motivo.clear();
  // The reason was cleared just before; left in place, it would go on filtering this run as well.
  r.stato = 2;
  EXPECT_EQ(surnames(12), (QStringList{"Neri"}));
}

TEST_F(PatientListsTest, BirthdaysOfASpanAcrossTheNewYear) {
  TBirthdayList b;
  b.today = QDate(2026, 1, 3);
  b.D1 = QDate(2025, 12, 20);
  b.D2 = QDate(2026, 1, 10);
  b.Load(files());
  QStringList got = column(b.dxMemData1, "Cognome");
  // Sorted here because this test does not fix the order of the list, only who is in it.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (QStringList{"Bianchi", "O'Neil", "Verdi"}));
  ASSERT_TRUE(b.dxMemData1.locate("Cognome", "O'Neil"));
  EXPECT_EQ(b.dxMemData1.fieldByName("Eta").asInteger(), 41);  // on the birthday itself
  ASSERT_TRUE(b.dxMemData1.locate("Cognome", "Bianchi"));
  EXPECT_EQ(b.dxMemData1.fieldByName("Eta").asInteger(), 35);
  // 29 February in a common year: on the 28th
  b.D1 = b.D2 = QDate(2026, 2, 28);
  // A span of one day includes that day, both ends counting. Rossi must show up here and not on 1
  // March, or the same birthday would be listed twice in a common year.
  b.Load(files());
  EXPECT_EQ(column(b.dxMemData1, "Cognome"), QStringList{"Rossi"});
  b.D1 = b.D2 = QDate(2026, 3, 1);
  b.Load(files());
  EXPECT_TRUE(column(b.dxMemData1, "Cognome").isEmpty());
}

TEST_F(PatientListsTest, ImportCreatesUpdatesByPersonalCodeAndRollsBackWhole) {
  db::Database& target = *dbs[1];
  const QDate today(2026, 3, 15);
  TVCardPatient known;  // C1 exists: only the values the card has are written
  known.Badge = "C1";
  known.Email = "elia@x.it";
  // Sixteen characters, of which the first ten, "Dottoressa", are expected back: a long value is
  // cut and does not make the import fail.
  known.Suffisso = "Dottoressa Prof.";  // wider than the column
  TVCardPatient fresh;
  fresh.Cognome = "D'Amico";
  fresh.Nome = "Gea";
  fresh.Badge = "NEW1";
  fresh.data_di_nascita = QDate(1999, 9, 9);
  TVCardPatient noCode;
  noCode.Cognome = "Lupi";
  // The two created are the card with an unknown code and the one with no code at all; C1 is the
  // one updated.
  TVCardImportResult r = ImportVCardRows(target, {known, fresh, noCode}, today);
  EXPECT_EQ(r.created, 2);
  EXPECT_EQ(r.updated, 1);
  EXPECT_FALSE(target.connected());  // closed after the write
  // Reads through a new connection each time, so it sees what the import committed, and target
  // stays closed.
  auto rows = [&](const QString& sql) {
    auto d = pattest::open(paths[1]);
    return pattest::rows(d.get(), sql);
  };
  // The card had no surname or first name, and Verdi and Elia are still there: empty values do not
  // overwrite stored ones.
  EXPECT_EQ(rows("select COGNOME, NOME, EMAIL, SUFFISSO, INCURA from ANAGRAFICA where BADGE = 'C1'"),
            QStringList{"Verdi|Elia|elia@x.it|Dottoressa|0"});
  EXPECT_EQ(rows("select CODICE_CLIENTE, CLI_FOR, SMS, INCURA, COGNOME from ANAGRAFICA where BADGE = 'NEW1'"),
            QStringList{"101|0|3|0|D'Amico"});
  {
    auto d = pattest::open(paths[1]);
    pattest::run(d.get(), "select INTRO_DATE, DATA_DI_NASCITA from ANAGRAFICA where BADGE = 'NEW1'", [](db::Query& q) {
      // Inside a lambda ASSERT_TRUE leaves only the lambda, which is enough to avoid reading
      // values when no row was found.
      ASSERT_TRUE(q.next());
      // The introduction date is the day passed to the import, not the computer's clock, so the
      // result does not depend on when the test runs.
      EXPECT_EQ(q.value(0).asDate(), QDate(2026, 3, 15));
      EXPECT_EQ(q.value(1).asDate(), QDate(1999, 9, 9));
    });
  }
  const QStringList lupi = rows("select BADGE from ANAGRAFICA where COGNOME = 'Lupi'");
  ASSERT_EQ(lupi.size(), 1);
  // A card without a code is given one. After the zeros it holds the first three letters of Lupi,
  // reversed and in capitals.
  EXPECT_TRUE(lupi[0].startsWith("000PUL")) << lupi[0].toStdString();
  EXPECT_LE(lupi[0].size(), 14);

  // again: the same personal codes update, no patient is duplicated
  const QStringList count = rows("select count(*) from ANAGRAFICA");
  // The import closed target earlier, so it has to open the connection again by itself. Lupi is
  // left out, so that every card in this run carries a code.
  r = ImportVCardRows(target, {known, fresh}, today);
  EXPECT_EQ(r.created, 0);
  EXPECT_EQ(r.updated, 2);
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA"), count);

  // a failing row rolls back the rows before it
  {
    auto d = pattest::open(paths[1]);
    // With this index the first row can be inserted and the second, with the same address, is
    // refused. It must be committed to hold for the import's own connection.
    pattest::execCommitted(d.get(), "create unique index ANAG_MAIL on ANAGRAFICA (EMAIL)");
  }
  TVCardPatient a, b;
  a.Cognome = "Uno";
  a.Email = "same@x.it";
  b.Cognome = "Due";
  b.Email = "same@x.it";
  EXPECT_THROW(ImportVCardRows(target, {a, b}, today), std::exception);
  // Without the rollback the count would be one higher, as "Uno" had already been inserted when
  // "Due" failed.
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA"), count);
}
