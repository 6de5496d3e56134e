// The price-list analysis over real data files: codes of the list done in the period,
// further rows, codes absent or not done, minutes truncated, the quote state, a list
// not chosen and a failing file.
#include "CompensationFixture.h"
#include "PriceListAnalysis.h"
#include "PriceLists.h"

using namespace comptest;

namespace {

std::string rowsOf(ds::MemDataSet& t) {
  QStringList out;
  const QStringList fields = {"TERAPIA", "TIPOLOOKUP", "Q", "PREZZO", "TEMPO", "TempoMedio", "COSTOLAB", "COSTOMAT", "TotOrario",
                              "TotOp", "TotCostiVar", "MDC", "TotMargine", "PercOrario", "PercCosti", "UtileOrario"};
  for (t.first(); !t.eof(); t.next()) {
    QStringList c;
    for (const QString& f : fields) {
      const ds::Field& x = t.fieldByName(f);
      c << (x.isNull() ? QString("-") : x.dataType() == ds::FieldType::Currency ? x.asCurrency().toString(2) : x.asString());
    }
    out << c.join('|');
  }
  return out.join(" ; ").toStdString();
}

class PriceListAnalysisTest : public ::testing::Test {
protected:
  std::unique_ptr<cfgtest::Conn> config;
  std::unique_ptr<db::Database> f1, f2;
  TPriceListAnalysis a;
  QStringList failed;

  void SetUp() override {
    config = std::make_unique<cfgtest::Conn>(configWithLists());
    f1 = open3(acctest::fileWith({
        folder(1, 1, "0"), folder(2, 1, "1", "2026-01-10"), folder(3, 1, "3"),
        chart({1, 1, 1, "IMP01", 0, "AA", "2026-03-02", "1000", "900", {"TEMPO='60'", "STATO=0"}}),
        chart({1, 1, 2, "IMP01", 1, "AA", "2026-03-02", "200", "200", {"TEMPO='30'"}}),  // further row, no STATO
        chart({2, 1, 3, "VIS", 0, "BB", "2026-03-05", "100", "100.01", {"STATO=0"}}),    // a closed folder counts
        chart({1, 1, 4, "OTT", 0, "CC", "2026-03-06", "50", "50", {"STATO=1"}}),         // kept out of the quote
        chart({1, 1, 5, "EST", 0, "AA", "2026-03-07", "80", "80"}),                      // not in the list
        chart({1, 1, 6, "OTT", 0, "AA", "2026-03-08", "70", "0", {"TEMPO='7.5'"}}),      // a price of 0
        chart({1, 1, 7, "OTT", 0, "AA", "2026-03-09", "30", "30", {"FATTO='0'"}}),       // not done
        chart({1, 1, 8, "VIS", 0, "AA", "2026-04-01", "60", "60"}),                      // after the period
        chart({1, 1, 9, "MAI", 1, "AA", "2026-03-10", "90", "90"}),                      // only a further row
        chart({3, 1, 10, "VIS", 0, "AA", "2026-03-10", "90", "90"})}));                  // a folder not accepted
    f2 = open3(acctest::fileWith({folder(5, 1, "0"),
                                          chart({5, 1, 1, "VIS", 0, "AA", "2026-03-03", "100", "100", {"TEMPO='2.7'"}}),
                                          chart({5, 1, 2, "OTT", 0, "AA", "2026-03-04", "40", "40", {"TEMPO='5'"}})}));
    a.D1 = QDate(2026, 3, 1);
    a.D2 = QDate(2026, 3, 31);
    a.costoOrario = Currency::fromInt(60);
    a.tipologie = {{"IM", "Implantologia"}, {"CO", "Conservativa"}};
    a.listini = compens::ElencoCod(config->db, &config->tr);
    a.onFileError = [this](int f, const QString& e) { failed << QString::number(f) + " " + e; };
  }
};

TEST_F(PriceListAnalysisTest, CodesOfTheListAgainstTheirCosts) {
  a.listino = "CODICI";
  ASSERT_TRUE(a.Load(config->db, &config->tr, {f1.get(), nullptr, f2.get()}));
  // IMP01: the further row adds price and time, not quantity; OTT: 7,5 + 5 minutes
  // truncated per file (7 + 5); VIS over two files; MAI and EST add nothing
  EXPECT_EQ(rowsOf(a.dxMemData1),
            "IMP01|Implantologia|1|1100,00|90|90|50,00|10,00|90,00|312,00|372,00|728,00|638,00|8,18|33,82|425,33 ; "
            "VIS|Conservativa|2|200,01|2|1|-|-|2,00|0,00|-|200,01|198,01|1|0|5940,30 ; "
            "OTT|Conservativa|2|40,00|12|6|-|6,00|12,00|2,80|8,80|31,20|19,20|30|22|96,00");
  EXPECT_TRUE(failed.isEmpty()) << failed.join("\n").toStdString();
  // not done in the period: kept with empty costs when asked
  a.eliminaNonMovimentate = false;
  ASSERT_TRUE(a.Load(config->db, &config->tr, {f1.get()}));
  ASSERT_TRUE(a.dxMemData1.locate("TERAPIA", "MAI"));
  EXPECT_EQ(a.dxMemData1.fieldByName("Q").asInteger(), 0);
  EXPECT_TRUE(a.dxMemData1.fieldByName("COSTOLAB").isNull());
  EXPECT_EQ(a.dxMemData1.fieldByName("PercOrario").asFloat(), 0.0);
  // a price of 0: empty costs, percentages 0
  ASSERT_TRUE(a.dxMemData1.locate("TERAPIA", "OTT"));
  EXPECT_TRUE(a.dxMemData1.fieldByName("TotOrario").isNull());
  EXPECT_TRUE(a.dxMemData1.fieldByName("TotCosti").isNull());
  EXPECT_EQ(a.dxMemData1.recordCount(), 4);
}

TEST_F(PriceListAnalysisTest, NoListChosenAFailingFileAndTheSecondList) {
  // no list, or one the catalogue does not hold: nothing happens
  for (const char* l : {"", "CODX", "COD_B; drop table X"}) {
    a.listino = l;
    EXPECT_TRUE(a.Load(config->db, &config->tr, {f1.get()}));
    EXPECT_TRUE(a.dxMemData1.isEmpty()) << l;
  }
  a.listino = "COD_B";
  db::Database missing;
  missing.setDatabaseName(QDir::tempPath() + "/no-such-file-listini.gdb");
  missing.setParams({"user_name=SYSDBA", "password=x"});
  EXPECT_FALSE(a.Load(config->db, &config->tr, {&missing, f1.get()}));
  EXPECT_EQ(failed.size(), 1);
  // EST done once: rule 2 at 50 % on 80 - 12 - 3; IMP01: rule 3 on the whole price
  EXPECT_EQ(rowsOf(a.dxMemData1), "EST|Conservativa|1|80,00|0|0|12,00|3,00|-|32,50|47,50|32,50|32,50|0|59,38|- ; "
                                  "IMP01|Implantologia|1|1100,00|90|90|999,00|-|90,00|110,00|1109,00|-9,00|-99,00|8,18|100,82|-66,00");
}

}  // namespace
