// The clinical statistics over real patient files: each filter (a table of cases), the
// prices and shares with the operator's percentage, the summary and its averages, ages,
// categories, the stock unloading through a stock library of the test's own.
#include <QFile>
#include <QTemporaryDir>

#include "BuildTree.h"
#include "ClinicalFixture.h"
#include "ClinicalStatistics.h"
#include "FatForn.h"

using namespace clintest;

namespace {

// Each chart row stands apart by some property the filters test. Row 3 is attached to row 1 (3 −
// 2), row 4 is still to do, row 5 is in progress, excluded and in a closed folder, row 7 is in a
// folder of state 2 and row 8 was done in February. Rows 4 and 6 have no STATO, which must count
// as included.
QStringList practice() {
  return {
      patient(7, "Rossi", "Ada", {"DATA_DI_NASCITA='1980-03-01'", "FFLAG='V'", "SMS='1'", "TELCELL='333'"}),
      patient(8, "Verdi", "Bo", {"FFLAG=''", "SMS='3'", "TELCELL='444'"}),
      patient(9, "O'Hara", "Cy", {"FFLAG='X'"}),
      folder(7, 1, "0"), folder(7, 2, "1"), folder(8, 1, QString()), folder(9, 1, "2"),
      chart(7, 1, 1, "CONS", "1", "2026-03-01", "2026-03-02", "80",
            {"PREZZO=100", "DOTTORE='AA'", "TEMPO='30'", "TIPO='T1'", "STATO=0", "IDPAG=5", "DIAGNOSI='D1'"}),
      chart(7, 1, 3, "IMPL", "1", "2026-03-05", "2026-03-05", "50", {"PROGRESSIVO=2", "STATO=0", "PREZZO=50"}),
      chart(7, 1, 4, "O'X", "0", "2026-03-10", nullptr, "40", {"PREZZO=40", "DOTTORE='BB'", "TEMPO='abc'"}),
      chart(7, 2, 5, "CONS", "2", "2026-03-11", nullptr, "60",
            {"PREZZO=0", "STATO=1", "CONVENZIONE='1'", "SCONV='C1'", "PREZZO_CONV=0"}),
      chart(8, 1, 6, "CONSX", "1", "2026-03-12", "2026-03-12", "100",
            {"PREZZO=120", "TEMPO='15'", "PREZZO_CONV=30", "SCONV='C2'", "DATA_PAGATO='2026-03-31 15:00:00'", "IDPAG=9"}),
      chart(9, 1, 7, "CO_S", "1", "2026-03-13", "2026-03-13", "10", {"STATO=0"}),
      chart(7, 1, 8, "CONS", "1", "2026-02-01", "2026-02-10", "70", {"STATO=0"}),
  };
}

// Holds one open patient file and a statistics object set to March 2026. Errors reported for a
// file are collected in failed, so a test can tell an empty result from a file that could not be
// read.
class ClinicalStatisticsTest : public ::testing::Test {
protected:
  // Load takes raw pointers, so these keep ownership; declared before s, they are destroyed after
  // it.
  std::unique_ptr<db::Database> f1, f2;
  TClinicalStatistics s;
  QStringList failed;
  void SetUp() override {
    f1 = pattest::open(fileWith(practice()));
    s.onFileError = [this](int f, const QString& e) { failed << QString::number(f) + " " + e; };
    s.filter.d1 = QDate(2026, 3, 1);
    s.filter.d2 = QDate(2026, 3, 31);
    // V has an icon, W has a category without one, and the X of patient 9 is not listed at all.
    s.categoryIcons = {{"V", 3}, {"W", QVariant()}};
  }
  // The listed IDs in ascending order.
  std::string ids() {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(s.Load({f1.get()})) << failed.join("; ").toStdString();
    QList<int> out;
    for (s.dxMemData1.first(); !s.dxMemData1.eof(); s.dxMemData1.next()) out << s.dxMemData1.fieldByName("ID").asInteger();
    // The table is ordered by patient name, so the IDs are sorted as numbers to keep the expected
    // lists independent of that order.
    std::sort(out.begin(), out.end());
    QStringList t;
    for (int i : out) t << QString::number(i);
    return t.join(",").toStdString();
  }
};

TEST_F(ClinicalStatisticsTest, EachFilter) {
  struct Case {
    const char* name;
    std::function<void(clinical::TClinicalFilter&)> set;
    const char* ids;
  };
  // With all three states off the filter does not come out empty: it takes rows done or entered in
  // the period, which is how row 4, entered on 10 March and not done, gets in.
  const auto allStates = [](clinical::TClinicalFilter& f) { f.fatte = f.daFare = f.inCorso = false; };
  const auto everything = [allStates](clinical::TClinicalFilter& f) {
    allStates(f);
    f.soloIncluse = false;
  };
  // Row 3 appears only with allegati, row 5 only with soloIncluse off, row 7 only with
  // statoCartella 3 and row 8 only without a period. Row 5 passes both agreement choices, 1 and 2,
  // since it has an agreement but a share of 0. Row 6 was paid on 31 March at 15:00, so the end of
  // the period must cover the whole last day.
  const Case cases[] = {
      // done in March, included, main rows, open or closed folders (an empty state is open)
      {"defaults", [](auto&) {}, "1,6"},
      {"attached rows", [](auto& f) { f.allegati = true; }, "1,3,6"},
      {"no state ticked: done in the period or entered in it", allStates, "1,4,6"},
      {"every state ticked", [](auto& f) { f.fatte = f.daFare = f.inCorso = true; }, "1,4,6"},
      {"excluded rows kept", everything, "1,4,5,6"},
      {"to do", [](auto& f) { f.fatte = false; f.daFare = true; }, "4"},
      {"in progress", [](auto& f) { f.fatte = false; f.inCorso = true; f.soloIncluse = false; }, "5"},
      {"entered in the period", [](auto& f) { f.insertedInPeriod = true; f.fatte = false; }, "1,4,6"},
      {"paid", [](auto& f) { f.pagate = true; }, "1,6"},
      {"unpaid", [](auto& f) { f.daPagare = true; }, ""},
      {"paid and unpaid", [](auto& f) { f.pagate = f.daPagare = true; }, "1,6"},
      {"operator", [allStates](auto& f) { allStates(f); f.operatore = "BB"; }, "4"},
      {"type", [](auto& f) { f.tipo = "T1"; }, "1"},
      {"code prefix", [](auto& f) { f.prestazione = "CONS"; }, "1,6"},
      {"exact code", [](auto& f) { f.prestazione = "CONS"; f.siglaEsatta = true; }, "1"},
      {"a quote in the code", [allStates](auto& f) { allStates(f); f.prestazione = "O'X"; f.siglaEsatta = true; }, "4"},
      {"_ matched as typed", [](auto& f) { f.prestazione = "CO_"; }, ""},
      {"% matched as typed", [](auto& f) { f.prestazione = "CO%"; }, ""},
      {"_ in an acceptance folder", [](auto& f) { f.prestazione = "CO_"; f.statoCartella = 3; }, "7"},
      {"with agreement", [everything](auto& f) { everything(f); f.convenzionate = 1; }, "5,6"},
      {"without agreement share", [everything](auto& f) { everything(f); f.convenzionate = 2; }, "1,4,5"},
      {"agreement code", [everything](auto& f) { everything(f); f.convenzionate = 1; f.tipoConv = "C2"; }, "6"},
      {"open folders", [](auto& f) { f.statoCartella = 1; }, "1,6"},
      {"closed folders", [everything](auto& f) { everything(f); f.statoCartella = 2; }, "5"},
      {"zero price", [everything](auto& f) { everything(f); f.soloPrezzoZero = true; }, "5"},
      {"diagnosis", [](auto& f) { f.diagnosi = "D1"; }, "1"},
      {"diagnosis with a quote", [](auto& f) { f.diagnosi = "D'1"; }, ""},
      {"paid on the last day, in the afternoon", [](auto& f) { f.dateColumn = 1; }, "6"},
      {"invoice date", [](auto& f) { f.dateColumn = 2; }, ""},
      {"no period", [](auto& f) { f.inPeriod = false; }, "1,6,8"},
  };
  for (const Case& c : cases) {
    // Each case starts from a new filter, so nothing set by one case reaches the next; only the
    // two dates are carried over.
    clinical::TClinicalFilter f;
    f.d1 = s.filter.d1;
    f.d2 = s.filter.d2;
    c.set(f);
    s.filter = f;
    // The case name is printed on failure and the loop goes on, so one run shows every filter that
    // is wrong.
    EXPECT_EQ(ids(), c.ids) << c.name;
  }
  EXPECT_TRUE(failed.isEmpty()) << failed.join("; ").toStdString();
}

TEST_F(ClinicalStatisticsTest, RowsPricesAndSummary) {
  s.filter.allegati = true;
  s.prezzi = true;
  // The null entry is a file not ticked: it is skipped but keeps its place, so the third file is
  // numbered 2. That database is a temporary, gone once Load has returned, so the rows must be
  // held in memory.
  ASSERT_TRUE(s.Load({f1.get(), nullptr, pattest::open(fileWith({patient(7, "Zeta", "Z"), folder(7, 1, "0"),
                                                                   chart(7, 1, 1, "CONS", "1", "2026-03-03", "2026-03-03", "5")}))
                                              .get()}));
  ds::MemDataSet& t = s.dxMemData1;
  // sorted by surname and name
  EXPECT_EQ(column(t, "Cognome"), "Rossi,Rossi,Verdi,Zeta");
  ASSERT_TRUE(t.locate("ID", 3));
  EXPECT_EQ(t.fieldByName("Terapia").asString(), "-IMPL");
  // Two rows have ID 1, Rossi's and Zeta's, because AUTOID is unique only within a file. The
  // values below are Rossi's, first in the sort order; Zeta is looked up by surname for this
  // reason.
  ASSERT_TRUE(t.locate("ID", 1));
  EXPECT_EQ(t.fieldByName("Eta").asString(), "46");  // on the birthday
  EXPECT_EQ(t.fieldByName("FFLAG").asInteger(), 3);
  EXPECT_EQ(t.fieldByName("Prezzo").asCurrency().toString(2), "80,00");
  // Without an agreement share the field stays null and is not set to zero.
  EXPECT_TRUE(t.fieldByName("prezzo_conv").isNull());
  EXPECT_EQ(t.fieldByName("prezzo_listino").asCurrency().toString(2), "100,00");
  EXPECT_TRUE(t.fieldByName("Pagato").asBoolean());
  EXPECT_EQ(t.fieldByName("File").asInteger(), 0);
  ASSERT_TRUE(t.locate("ID", 6));
  EXPECT_EQ(t.fieldByName("Eta").asString(), "");  // no birth date
  EXPECT_EQ(t.fieldByName("FFLAG").asInteger(), 0);  // no category
  EXPECT_EQ(t.fieldByName("prezzo_conv").asCurrency().toString(2), "30,00");
  // The patient's part is what the agreement leaves of the discounted price: 100 − 30 = 70.
  EXPECT_EQ(t.fieldByName("prezzo_paz").asCurrency().toString(2), "70,00");
  ASSERT_TRUE(t.locate("Cognome", "Zeta"));
  EXPECT_EQ(t.fieldByName("File").asInteger(), 2);
  ds::MemDataSet& m = s.dxMemData2;
  EXPECT_EQ(m.fieldByName("Totali").asInteger(), 4);
  EXPECT_EQ(m.fieldByName("ConPrezzi").asInteger(), 4);
  EXPECT_EQ(m.fieldByName("Fatte").asInteger(), 4);
  // Row 1 gives 30 and row 6 gives 15; the other two rows have no time.
  EXPECT_EQ(m.fieldByName("TempoTotale").asInteger(), 45);
  // 45 / 4 = 11.25, stored as the whole number 11.
  EXPECT_EQ(m.fieldByName("TempoMedio").asInteger(), 11);  // over every row, with a time or not
  // 80 + 50 + 100 + 5 = 235, and 235 / 4 = 58.75 for the average.
  EXPECT_EQ(m.fieldByName("PrezzoTotale").asCurrency().toString(2), "235,00");
  EXPECT_EQ(m.fieldByName("PrezzoMedio").asCurrency().toString(4), "58,7500");

  // list prices; the operator's 40 % on the price, the shares unchanged
  s.filter.allegati = false;
  // With scontati off the base is the list price: row 1 has 100 and not 80, so 40 % gives 40,00
  // while the patient's share stays at 100,00.
  s.scontati = false;
  s.percOp = 40;
  ASSERT_TRUE(s.Load({f1.get()}));
  ASSERT_TRUE(t.locate("ID", 1));
  EXPECT_EQ(t.fieldByName("Prezzo").asCurrency().toString(2), "40,00");
  EXPECT_EQ(t.fieldByName("prezzo_paz").asCurrency().toString(2), "100,00");
  // an agreement row: the agreement pays all
  s.filter.fatte = false;
  // Only row 5 is in progress, and it is an excluded row, so soloIncluse must be off too. Its list
  // price is 0, hence the return to discounted prices: 60, all paid by the agreement because
  // CONVENZIONE is 1 and the share is 0.
  s.filter.inCorso = true;
  s.filter.soloIncluse = false;
  s.scontati = true;
  s.percOp = 0;
  ASSERT_TRUE(s.Load({f1.get()}));
  ASSERT_TRUE(t.locate("ID", 5));
  EXPECT_EQ(t.fieldByName("prezzo_conv").asCurrency().toString(2), "60,00");
  EXPECT_EQ(t.fieldByName("prezzo_paz").asCurrency().toString(2), "0,00");

  // without "Prezzi": zero prices, no average price; a time that is not a number adds nothing
  s.prezzi = false;
  // The new filter also drops the dates, which must be set again before loading.
  s.filter = clinical::TClinicalFilter{};
  s.filter.d1 = QDate(2026, 3, 1);
  s.filter.d2 = QDate(2026, 3, 31);
  s.filter.fatte = false;
  ASSERT_TRUE(s.Load({f1.get()}));
  // Three values of 0,00 joined by commas, for rows 1, 6 and 4 in some order.
  EXPECT_EQ(column(t, "Prezzo"), "0,00,0,00,0,00");
  ASSERT_TRUE(t.locate("ID", 4));
  // The list price is filled in even when prices are not asked for.
  EXPECT_EQ(t.fieldByName("prezzo_listino").asCurrency().toString(2), "40,00");
  EXPECT_EQ(m.fieldByName("ConPrezzi").asInteger(), 0);
  // No row counts as priced, so there is nothing to divide by and the average is null instead of
  // 0.
  EXPECT_TRUE(m.fieldByName("PrezzoMedio").isNull());
  EXPECT_EQ(m.fieldByName("DaFare").asInteger(), 1);
  EXPECT_EQ(m.fieldByName("TempoTotale").asInteger(), 45);

  // no file ticked: nothing, no averages
  ASSERT_TRUE(s.Load({nullptr}));
  EXPECT_TRUE(t.isEmpty());
  EXPECT_EQ(m.fieldByName("Totali").asInteger(), 0);
  EXPECT_TRUE(m.fieldByName("TempoMedio").isNull());
  EXPECT_TRUE(m.fieldByName("PrezzoMedio").isNull());
}

TEST_F(ClinicalStatisticsTest, AFailingFileKeepsTheOthers) {
  QTemporaryDir dir;
  auto broken = std::make_unique<db::Database>();
  // The path lies in a new temporary directory, so the file cannot exist and opening it fails.
  broken->setDatabaseName(dir.filePath("missing.fdb"));
  // Load returns false if a file fails but still reads the rest: the broken file comes first, and
  // the rows of the second are listed all the same.
  EXPECT_FALSE(s.Load({broken.get(), f1.get()}));
  EXPECT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].startsWith("0 "));
  EXPECT_EQ(column(s.dxMemData1, "ID"), "1,6");  // Rossi, then Verdi
}

TEST_F(ClinicalStatisticsTest, StockUnloadingCallsTheLibraryPerRow) {
  QTemporaryDir dir;
  const QString log = dir.filePath("magaz.log");
  // The test's stock library writes its calls to the file named by this variable, so it is set
  // before the first call and removed at the end.
  qputenv("LM_FAKE_MAGAZ_LOG", log.toLocal8Bit());
  const TMagazzinoCalls calls = MagazzinoLibraryCalls(lmtest::builtPath(LM_FAKE_MAGAZ));
  // Returns the calls logged since the last reading and deletes the file, so each step sees only
  // its own. A file that was never written reads as an empty list, meaning the library was not
  // called.
  auto read = [&log] {
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    const QStringList l = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    f.remove();
    return l;
  };
  // an empty list: nothing
  s.ScaricaMagazzino(calls, 7);
  EXPECT_TRUE(read().isEmpty());
  s.filter.allegati = true;
  ASSERT_TRUE(s.Load({f1.get()}));
  s.ScaricaMagazzino(calls, 7);
  QStringList got = read();
  // One opening, three rows and one closing; row 3 is there because attached rows were asked for.
  ASSERT_EQ(got.size(), 5);
  EXPECT_EQ(got.first(), "ApriConfig handle");
  EXPECT_EQ(got.last(), "ChiudiConfig");
  QStringList unloads = got.mid(1, 3);
  unloads.sort();
  // an attached row: its code as listed and its main row's AUTOID (ID − Progressivo)
  EXPECT_EQ(unloads, (QStringList{"ScaricoDaTerapia Rossi Ada|-IMPL|(null)|1", "ScaricoDaTerapia Rossi Ada|CONS|(null)|0",
                                  "ScaricoDaTerapia Verdi Bo|CONSX|(null)|0"}));

  // a refused call stops the loop; the configuration is closed
  auto withErr = pattest::open(fileWith({patient(1, "Alfa", "A"), patient(2, "Beta", "B"), folder(1, 1, "0"), folder(2, 1, "0"),
                                         chart(1, 1, 1, "ERR", "1", "2026-03-03", "2026-03-03", "5"),
                                         chart(2, 1, 2, "CONS", "1", "2026-03-03", "2026-03-03", "5")}));
  // Alfa sorts before Beta, so the refused code ERR is the first row, and the CONS of Beta missing
  // from the log shows that the loop stopped.
  ASSERT_TRUE(s.Load({withErr.get()}));
  EXPECT_THROW(s.ScaricaMagazzino(calls, 7), std::exception);
  // The closing call is logged although an exception left the loop, so the configuration must be
  // closed on the error path as well.
  EXPECT_EQ(read(), (QStringList{"ApriConfig handle", "ChiudiConfig"}));

  // without the library: the loader's error at the first call, nothing done
  const TMagazzinoCalls missing = MagazzinoLibraryCalls(dir.filePath("libLMMagazDyn.so"));
  try {
    s.ScaricaMagazzino(missing, 7);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("LMMagazDyn")) << e.what();
  }
  qunsetenv("LM_FAKE_MAGAZ_LOG");
}

}  // namespace
