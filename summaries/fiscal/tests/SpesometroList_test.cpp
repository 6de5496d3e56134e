// The VAT list's selection over real data files (period or year, kinds, minimums,
// heading, a failing file named), its rows written and read back, the settings file.
#include <gtest/gtest.h>

#include <QFile>

#include "FiscalFixture.h"
#include "Folders.h"
#include "SpesometroList.h"
#include "TestSupport.h"

using namespace fiscal;
using namespace fisctest;

namespace {

// "nFile:ID" of the list in order.
QStringList ids(TSpesometroList& l) {
  // Moves the dataset's cursor and leaves it at the end, so callers must position it again before
  // reading fields.
  QStringList out;
  for (l.dxMemData1.first(); !l.dxMemData1.eof(); l.dxMemData1.next())
    out << QString("%1:%2").arg(l.dxMemData1.fieldByName("nFile").asInteger()).arg(l.dxMemData1.fieldByName("ID").asInteger());
  return out;
}

// The data files are made once for the whole suite, as its tests only read them; each test opens
// its own connections.
class SpesometroListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    files = {pattest::newFileWith(firstFile()), pattest::newFileWith(secondFile())};
  }
  static inline QStringList files;
  std::vector<std::unique_ptr<db::Database>> dbs;
  std::vector<db::Database*> open() {
    std::vector<db::Database*> out;
    for (const QString& f : files) {
      dbs.push_back(pattest::open(f));
      out.push_back(dbs.back().get());
    }
    return out;
  }
};

TEST_F(SpesometroListTest, SelectionByPeriodKindMinimumAndHeading) {
  const auto all = open();
  // The setters are plain function pointers, so their lambdas cannot capture anything from the
  // test.
  const struct {
    const char* name;
    void (*set)(TSpesometroSelection&);
    // The order is checked too. Within a file kind 0 comes before kind 8, so payment 3 of May
    // follows 6 of July; among kind 0 the older date comes first, so 9 precedes 1.
    QStringList expected;
  } cases[] = {
      {"year, defaults", [](TSpesometroSelection&) {}, {"1:1", "1:5", "1:6", "1:3", "2:1"}},
      {"customers only", [](TSpesometroSelection& s) { s.tipo = 1; }, {"1:1", "1:5", "1:6", "2:1"}},
      {"suppliers only", [](TSpesometroSelection& s) { s.tipo = 2; }, {"1:3"}},
      {"heading B", [](TSpesometroSelection& s) { s.intest = "B"; }, {"1:3"}},
      {"no minimum: every paid row", [](TSpesometroSelection& s) { s.impMin = {}; }, {"1:1", "1:2", "1:5", "1:6", "1:3", "2:1"}},
      {"split and periodic minimums",
       [](TSpesometroSelection& s) {
         // Payment 5 (100.50, mark 2) falls below 101 and drops out. Payment 6 (50, mark 3) equals
         // its minimum and stays.
         s.impMinFraz = Currency::fromInt(101);
         s.impMinCorr = Currency::fromInt(50);
       },
       {"1:1", "1:6", "1:3", "2:1"}},
      {"period", [](TSpesometroSelection& s) {
         // The period replaces the year, although anno is still 2025: payment 9 of 31 December
         // 2024 enters, and those of June and July leave.
         s.periodoSelezionato = true;
         s.dal = QDate(2024, 12, 1);
         s.al = QDate(2025, 5, 31);
       }, {"1:9", "1:1", "1:3"}},
  };
  for (const auto& c : cases) {
    // A new list for each case, because Load adds to the rows already there.
    TSpesometroList l;
    TSpesometroSelection s;
    s.anno = 2025;
    c.set(s);
    EXPECT_TRUE(l.Load(s, all)) << c.name;
    EXPECT_EQ(ids(l), c.expected) << c.name;
  }
}

TEST_F(SpesometroListTest, RowsOfBothKindsAndAppendedSelections) {
  TSpesometroList l;
  TSpesometroSelection s;
  s.anno = 2025;
  const auto all = open();
  ASSERT_TRUE(l.Load(s, all));
  ds::MemDataSet& t = l.dxMemData1;
  auto row = [&t]() {
    QStringList v;
    for (const char* f : {"Anagrafica", "Soggetto", "CF", "Data", "Numero", "Modalita", "Importo", "Imposta", "TipoOp", "Codice", "Cartella", "ContRec"})
      v << t.fieldByName(f).asString();
    return v.join('|');
  };
  t.first();
  // For kind 1 the amount includes the VAT, 2999.99 + 0.01 = 3000, and tax and operation stay
  // empty.
  EXPECT_EQ(row(), "Cognome1 Nome|1|RSSMRA70A01H501U|07/03/2025||1|3000|||1|0|1");
  ASSERT_TRUE(t.locate("ID", 3));
  // For kind 2 amount and tax are apart, and cents are cut, not rounded: 5000.70 gives 5000 and
  // 1100.90 gives 1100. The operation is 2 for this supplier payment, and 1 for customer payment 6
  // below.
  EXPECT_EQ(row(), "Cognome3 Nome|2|01234567890|02/05/2025|F-2025/0000123|1|5000|1100|2|3|0|4");
  EXPECT_EQ(t.fieldByName("Imposta").asCurrency(), Currency::fromInt(1100));
  ASSERT_TRUE(t.locate("ID", 6));
  EXPECT_EQ(t.fieldByName("Modalita").asString(), "3");
  EXPECT_EQ(t.fieldByName("TipoOp").asString(), "1");
  EXPECT_TRUE(t.fieldByName("Imposta").isNull());  // no VAT: empty
  // appended: the running numbers go on
  ASSERT_TRUE(l.Load(s, {all[1]}));
  EXPECT_EQ(t.recordCount(), 6);
  t.last();
  EXPECT_EQ(t.fieldByName("ContRec").asInteger(), 6);
  // a hand row gets the next number
  t.append();
  // The number is given as soon as the row is appended, before it is posted.
  EXPECT_EQ(t.fieldByName("ContRec").asInteger(), 7);
  t.cancel();
}

TEST_F(SpesometroListTest, FailingFileIsNamedAndTheOthersKept) {
  // Without this column the selection fails in this file, and the error text names the column.
  const QString broken = pattest::newFileWith({"alter table CONTAB drop SPESOMETRO"});
  auto b = pattest::open(broken);
  auto all = open();
  // Placed in the middle, to show that the file after it is still read.
  all.insert(all.begin() + 1, b.get());
  TSpesometroList l;
  QList<int> failed;
  l.onFileError = [&failed](int f, const QString& why) {
    failed << f;
    EXPECT_TRUE(why.contains("SPESOMETRO", Qt::CaseInsensitive)) << why.toStdString();
  };
  TSpesometroSelection s;
  s.anno = 2025;
  EXPECT_FALSE(l.Load(s, all));
  // The callback counts files from 0, the list's nFile from 1. The last file keeps its place as 3
  // even though the second gave no rows.
  EXPECT_EQ(failed, QList<int>{1});
  EXPECT_EQ(ids(l), (QStringList{"1:1", "1:5", "1:6", "1:3", "3:1"}));
  // a stop between rows keeps what was read
  TSpesometroList stopped;
  int asked = 0;
  // Questions asked between rows pass a negative file count, and just those are counted here; the
  // third one stops the loading.
  stopped.stopRequested = [&asked](int, int files) { return files < 0 && ++asked > 2; };
  // Load returns false for a stop as for a failed file; the stopped flag tells the two apart.
  EXPECT_FALSE(stopped.Load(s, all));
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.dxMemData1.recordCount(), 1);
}

TEST_F(SpesometroListTest, WrittenListReadsBackIntoTheList) {
  TSpesometroList l;
  TSpesometroSelection s;
  s.anno = 2025;
  ASSERT_TRUE(l.Load(s, open()));
  const std::vector<TArt21Row> rows = l.Rows();
  const TArt21Sender snd{"RSSMRA70A01H501U", "01234567890", "ROSSI", "ROMA", "RM", "2025", "1", "1"};
  TSpesometroList back;
  back.LoadRows(ReadTArt21(BuildTArt21(snd, rows)).rows);
  ASSERT_EQ(back.dxMemData1.recordCount(), 5);
  // Equality holds because Load already cut the amounts to whole euros and the invoice number, 14
  // characters, fits its 15 places.
  EXPECT_EQ(back.Rows(), rows);
  back.dxMemData1.first();
  // The file format has no place for these fields, so they stay null, not 0 or empty text.
  for (const char* f : {"Anagrafica", "nFile", "Codice", "ID", "Cartella"}) EXPECT_TRUE(back.dxMemData1.fieldByName(f).isNull()) << f;
}

TEST(SpesometroSettings, FileDefaultsAndRoundTrip) {
  lmtest::TempDir tmp;
  const QString ini = tmp.file("spesometro.ini");
  TSpesometroSettings none = TSpesometroSettings::Read(ini);
  // Without a file the defaults are still filled in, and read is what tells that nothing was
  // found.
  EXPECT_FALSE(none.read);
  EXPECT_EQ(none.impMin, "3000");
  EXPECT_EQ(none.periodo, 2);
  {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Setup]\r\nanno=2025\r\n");
  }
  TSpesometroSettings some = TSpesometroSettings::Read(ini);
  EXPECT_TRUE(some.read);
  EXPECT_EQ(some.anno, "2025");
  EXPECT_EQ(some.impMin, "3000");
  EXPECT_EQ(some.impMinFraz, "0");
  // The default differs by case: 2 when there is no file, 0 when the file exists without the key.
  EXPECT_EQ(some.periodo, 0);
  some.iva = "01234567890";
  some.ragSoc = "STUDIO";
  some.impMinCorr = "15";
  some.periodo = 3;
  some.Write(ini);
  const TSpesometroSettings again = TSpesometroSettings::Read(ini);
  EXPECT_EQ(again.iva, "01234567890");
  EXPECT_EQ(again.ragSoc, "STUDIO");
  EXPECT_EQ(again.impMinCorr, "15");
  EXPECT_EQ(again.periodo, 3);
}

}  // namespace
