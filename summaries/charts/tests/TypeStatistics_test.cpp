// The treatment sums over real files: groupings, price columns, done-row choices and
// windows, empty states, keys missing from the configuration, shares and total, a file
// that fails, and the type change over files with one failing.
#include "ChartsFixture.h"
#include "TypeStatistics.h"

using namespace chartstest;

namespace {

// File 1: types C (conservativa) and P (protesi), operators AA and "-X"; file 2 the same
// code in another year and a type missing from the configuration.
QStringList file1() {
  return {done(1, 1, "OTT1", "C", "AA", "100", "80", "2026-03-02"),
          done(1, 2, "OTT1", "C", "AA", "100", "80", "2026-03-05", {"STATO=0", "IDFATT=5"}),
          done(1, 3, "PROT", "P", "-X", "500", "450", "2026-04-01", {"STATO=1", "IDFATT=5", "IDPAG=3"}),
          done(1, 4, "PROT", "P", "-X", "300", "250", "2026-04-02", {"IDFATT=6", "IDPAG=4"}),
          // not done
          chart(1, 1, 5, "OTT1", "0", "2026-03-03", nullptr, "70", {"TIPO='C'", "DOTTORE='AA'", "PREZZO=70"})};
}
QStringList file2() {
  return {done(2, 1, "OTT1", "C", "BB", "100", "90", "2025-06-01"), done(2, 2, "IGIE", "ZZ", "AA", "60", "60", "2026-03-10")};
}

std::string table(TTypeStatistics& s) {
  QStringList out;
  for (s.dxMemData1.first(); !s.dxMemData1.eof(); s.dxMemData1.next()) {
    const ds::Field& imp = s.dxMemData1.fieldByName("Importo");
    const ds::Field& perc = s.dxMemData1.fieldByName("Perc");
    out << QString("%1/%2/%3")
               .arg(s.dxMemData1.fieldByName("Nome").asString(), imp.isNull() ? "-" : imp.asCurrency().toString(2),
                    perc.isNull() ? "-" : QString::number(perc.asFloat()));
  }
  return out.join(" ").toStdString();
}

class TypeStatisticsTest : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> a, b;
  void SetUp() override {
    a = pattest::open(fileWith(file1()));
    b = pattest::open(fileWith(file2()));
  }
};

}  // namespace

TEST_F(TypeStatisticsTest, GroupingsPricesAndChoices) {
  struct Case {
    charts::TGrouping grouping;
    bool listPrices;
    int rgFatt;
    bool dates;
    std::vector<std::pair<QString, QString>> prepared;
    const char* expected;
  } cases[] = {
      // every type prepared (one without rows); the empty state counts, state 1 does not;
      // a type missing from the configuration shows its code
      {charts::TGrouping::Tipologia, true, 3, false, {{"C", "Conservativa"}, {"P", "Protesi"}, {"E", "Endo"}},
       "C Conservativa/300,00/45.45 P Protesi/300,00/45.45 E Endo/-/0 ZZ ZZ/60,00/9.09"},
      {charts::TGrouping::Tipologia, false, 3, false, {{"C", "Conservativa"}},
       "C Conservativa/250,00/44.64 P P/250,00/44.64 ZZ ZZ/60,00/10.71"},
      // codes: only those with done rows
      {charts::TGrouping::Prestazione, true, 1, false, {}, "OTT1 OTT1/100,00/25 PROT PROT/300,00/75"},
      {charts::TGrouping::Prestazione, true, 0, false, {}, "PROT PROT/300,00/100"},
      {charts::TGrouping::Prestazione, true, 2, false, {}, "PROT PROT/300,00/100"},
      // the operator "-X" has no prepared row but its sums show with its code
      {charts::TGrouping::Operatore, true, 3, true, {{"AA", "Dott. Alfa"}, {"BB", "Dott. Beta"}},
       "AA Dott. Alfa/260,00/46.43 BB Dott. Beta/-/0 -X -X/300,00/53.57"},
  };
  for (const Case& k : cases) {
    TTypeStatistics s;
    s.grouping = k.grouping;
    s.listPrices = k.listPrices;
    s.rgFatt = k.rgFatt;
    s.withDates = k.dates;
    s.D1 = QDate(2026, 1, 1);
    s.D2 = QDate(2026, 12, 31);
    s.Prepare(k.prepared);
    EXPECT_TRUE(s.Load({a.get(), nullptr, b.get()}));
    EXPECT_EQ(table(s), k.expected) << int(k.grouping) << " " << k.rgFatt;
    EXPECT_EQ(s.curFieldName, charts::GroupingField(k.grouping));
  }
}

TEST_F(TypeStatisticsTest, ZeroTotalKeepsPreparedRowsAndAFailingFileIsNamed) {
  TTypeStatistics s;
  s.Prepare({{"C", "Conservativa"}});
  EXPECT_TRUE(s.Load({}));
  Currency total;
  EXPECT_FALSE(s.CalcolaPerc(&total));
  EXPECT_EQ(table(s), "C Conservativa/-/-");
  // a file that cannot be read adds nothing; the others count and the failure is named
  db::Database broken;
  broken.setDatabaseName(QDir::temp().filePath("no-such-dir-xyz/none.gdb"));
  QList<int> failed;
  s.onFileError = [&](int f, const QString&) { failed << f; };
  s.Prepare({});
  s.grouping = charts::TGrouping::Prestazione;
  s.Prepare({});
  EXPECT_FALSE(s.Load({&broken, b.get()}));
  EXPECT_EQ(failed, QList<int>{0});
  EXPECT_EQ(table(s), "IGIE IGIE/60,00/37.5 OTT1 OTT1/100,00/62.5");
  // a deleted row leaves the other shares as they were
  s.dxMemData1.first();
  s.dxMemData1.remove();
  EXPECT_EQ(table(s), "OTT1 OTT1/100,00/62.5");
}

TEST_F(TypeStatisticsTest, TypeChangeOverFilesWithOneFailing) {
  // a closed connection is connected first; a file that cannot be reached is named
  b->close();
  db::Database broken;
  broken.setDatabaseName(QDir::temp().filePath("no-such-dir-xyz/none.gdb"));
  QList<int> failed;
  const int done = ChangeTreatmentType({a.get(), &broken, b.get()}, "OTT1", "E'", QDate(2025, 1, 1), QDate(2026, 3, 2),
                                       [&](int f, const QString&) { failed << f; });
  EXPECT_EQ(done, 2);
  EXPECT_EQ(failed, QList<int>{1});
  auto fa = pattest::open(a->databaseName());
  EXPECT_EQ(pattest::rows(fa.get(), "select AUTOID, TIPO from CLINICA order by AUTOID"),
            (QStringList{"1|E'", "2|C", "3|P", "4|P", "5|C"}));
  auto fb = pattest::open(b->databaseName());
  EXPECT_EQ(pattest::rows(fb.get(), "select AUTOID, TIPO from CLINICA order by AUTOID"), (QStringList{"1|E'", "2|ZZ"}));
}
