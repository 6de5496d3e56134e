// The sector-study calculation on a real configuration database and data files: a
// first study made and computed, two files summed, the same query in both columns, the
// VAT option, percentages, erroneous queries, recomputing after the data changed, hand
// values kept, the detail rows.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "FiscalFixture.h"
#include "SectorStudy.h"
#include "TestSupport.h"

using namespace fiscal;
using namespace fisctest;

namespace {

// Each test works on its own copy of the configuration and its own two data files, because the
// tests change both.
class SectorStudyTest : public ::testing::Test {
protected:
  // Declared first and so destroyed last, after the members that may still hold files in it open.
  lmtest::TempDir tmp;
  QString configPath;
  std::unique_ptr<cfgtest::Conn> conn;
  QStringList files;
  // Owns the opened data files; the pointers given by open() are valid until this is cleared.
  std::vector<std::unique_ptr<db::Database>> dbs;
  std::unique_ptr<TSectorStudy> study;
  QStringList errors;

  void SetUp() override {
    configPath = tmp.file("CONFIG.GDB");
    ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), configPath));
    // QFile::copy carries over the permissions of its source, so a read-only template would give a
    // copy that cannot be written.
    QFile::setPermissions(configPath, QFile::ReadOwner | QFile::WriteOwner);
    conn = std::make_unique<cfgtest::Conn>(configPath);
    for (const QString& sql : studyConfig()) conn->exec(sql);
    files = {pattest::newFileWith(firstFile()), pattest::newFileWith(secondFile())};
    study = std::make_unique<TSectorStudy>(&conn->db, &conn->tr);
    study->onQueryError = [this](const QString& e) { errors << e; };
    // The key is the code found in the TERAPIA of a line, the value its percentage: 100 with code
    // 22 becomes 122.
    study->vatRates.insert("22", 22);
  }
  void TearDown() override {
    // The study holds pointers to the connection's database and transaction, so it goes before
    // them.
    study.reset();
    dbs.clear();
    conn.reset();
  }
  std::vector<db::Database*> open(int count = 2) {
    // Adds to dbs without closing what an earlier call opened; a test that wants fresh connections
    // clears dbs first. The count must not exceed the number of files.
    std::vector<db::Database*> out;
    for (int i = 0; i < count; ++i) {
      dbs.push_back(pattest::open(files[i]));
      out.push_back(dbs.back().get());
    }
    return out;
  }
  // "SIGLA=VALORE|VALORE1" of the stored rows.
  QStringList stored() {
    // Joining a null to a string gives null in SQL, so without coalesce a row with one empty
    // column would be lost whole; "-" marks the empty one.
    return conn->rows("select SIGLA || '=' || coalesce(VALORE, '-') || '|' || coalesce(VALORE1, '-') from "
                      "STUDISETT_LISTA_DETT order by SIGLA");
  }
};

TEST_F(SectorStudyTest, FirstStudyComputedOverTwoFiles) {
  study->LoadHeadings();
  EXPECT_EQ(study->listIntest, (QStringList{"A=Studio Rossi", "B=Societa"}));
  EXPECT_EQ(TSectorStudy::HeadingCode(study->listIntest[0]), "A");
  ASSERT_TRUE(study->Avvia("A", 2025));  // no study yet: one is made
  EXPECT_EQ(study->StudyYear(), 2025);
  EXPECT_EQ(conn->rows("select ID, ANNO, trim(INTESTAZIONE), DESCRIZIONE from STUDISETT_LISTA"),
            QStringList{"1|2025|A|<descrizione>"});
  // Hand values where the calculation has nothing to put: M001 has no query and the query of C003
  // is refused. Both must come through unchanged.
  conn->exec("insert into STUDISETT_LISTA_DETT (ID, ANNO, INTESTAZIONE, SIGLA, VALORE) values (1, 2025, 'A', 'M001', '12,5')");
  conn->exec("insert into STUDISETT_LISTA_DETT (ID, ANNO, INTESTAZIONE, SIGLA, VALORE) values (1, 2025, 'A', 'C003', '7')");
  EXPECT_TRUE(study->Calcola(open(), false));
  // 1000 + 500 from the first file and 3000 + 1000 + 500 from the second.
  EXPECT_EQ(study->saldodeiclienti, Currency::fromInt(6000));
  EXPECT_EQ(study->indexFile, 2);
  // R001 is 1000 + 3000 in both columns, C002 is 6 + 1 payments, and R002 is (500 + 1000) / 6000 =
  // 25 per cent, divided after both files are summed.
  EXPECT_EQ(stored(), (QStringList{"C001=100|-", "C002=7|-", "C003=7|-", "M001=12,5|-", "R001=4000|4000", "R002=25|-"}));
  EXPECT_EQ(conn->rows("select SIGLA_ST from STUDISETT_LISTA_DETT where SIGLA = 'R001'"), QStringList{"F01"});
  EXPECT_EQ(conn->rows("select LASTCALCOLO from STUDISETT_LISTA").value(0).isEmpty(), false);
  // each erroneous query is said once per file, and its code keeps its value
  ASSERT_EQ(errors.size(), 6);
  // Three codes fail in each of two files, which makes the 6. The first three messages belong to
  // the first file, in code order; the third names Query1, since the first query of C005 runs.
  EXPECT_TRUE(errors[0].startsWith("Query errata per Codice: C003\r\n\r")) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].startsWith("Query errata per Codice: C004\r\n\r"));
  EXPECT_TRUE(errors[2].startsWith("Query1 errata per Codice: C005\r\n\r"));
  // the grid's dataset shows the figures
  ASSERT_TRUE(study->IBStudiSettore.locate("SIGLA", "R001"));
  EXPECT_EQ(study->IBStudiSettore.fieldByName("VALORE").asString(), "4000");
  EXPECT_EQ(study->IBStudiSettore.fieldByName("CODST").asString(), "F01");
}

TEST_F(SectorStudyTest, OneFileVatOptionAndRecomputeAfterChanges) {
  ASSERT_TRUE(study->Avvia("A", 2025));
  study->StudiSettIva = true;
  EXPECT_TRUE(study->Calcola(open(1), false));
  // VAT raises C001 to 122 and leaves the R lines, which have no VAT code, as they were. R002 is
  // 500 / 1500, kept to two decimals.
  EXPECT_EQ(stored(), (QStringList{"C001=122|-", "C002=6|-", "R001=1000|1000", "R002=33,33|-"}));
  // a percentage is not divided again, and a code whose first file now gives nothing
  // shows the second file's figure alone
  { auto d = pattest::open(files[0]); pattest::exec(d.get(), "delete from DETTAGLIOFAT where STUDISETT = 'R001'"); d->defaultTransaction()->commit(); }
  study->StudiSettIva = false;
  // Closes the connections of the earlier run, so that the next one reads the committed deletion
  // through new ones.
  dbs.clear();
  EXPECT_TRUE(study->Calcola(open(2), false));
  // R001 has only the second file's 3000. The total falls to 500 + 4500 = 5000, so R002 is 1500 /
  // 5000 = 30.
  EXPECT_EQ(stored(), (QStringList{"C001=100|-", "C002=7|-", "R001=3000|3000", "R002=30|-"}));
  EXPECT_TRUE(study->Calcola(open(2), false));
  // The same data give the same figures: a run starts its sums afresh and does not add to the
  // stored values.
  EXPECT_EQ(stored(), (QStringList{"C001=100|-", "C002=7|-", "R001=3000|3000", "R002=30|-"}));
  // figures of 0 clear the stored values
  { auto d = pattest::open(files[1]); pattest::exec(d.get(), "delete from DETTAGLIOFAT"); pattest::exec(d.get(), "delete from CONTAB"); d->defaultTransaction()->commit(); }
  { auto d = pattest::open(files[0]); pattest::exec(d.get(), "delete from DETTAGLIOFAT"); pattest::exec(d.get(), "delete from CONTAB"); d->defaultTransaction()->commit(); }
  dbs.clear();
  EXPECT_TRUE(study->Calcola(open(2), false));
  // The rows themselves are gone; one left with null values would still be listed as "-|-".
  EXPECT_EQ(stored(), QStringList{});
}

TEST_F(SectorStudyTest, NoCustomersTotalLeavesAmounts) {
  files[0] = pattest::newFileWith(invoice(30, 7, "2025-01-10", {"C001=80"}));
  ASSERT_TRUE(study->Avvia("A", 2025));
  // Turns the supplier code into a percentage of the customers' total, which is 0 here as the file
  // has no customer invoice. The 80 is then stored undivided.
  conn->exec("update STUDISETT set UM = '%', CLIFOR = '0' where SIGLA = 'C001'");
  EXPECT_TRUE(study->Calcola(open(1), false));
  EXPECT_EQ(study->saldodeiclienti, Currency());
  EXPECT_EQ(stored(), QStringList{"C001=80|-"});
}

TEST_F(SectorStudyTest, DetailRowsAndTheirText) {
  ASSERT_TRUE(study->Avvia("A", 2025));
  ds::MemDataSet view;
  QString text;
  EXPECT_FALSE(study->CaricaDettaglio("M001", open(), false, view, text));  // no query
  ASSERT_TRUE(study->CaricaDettaglio("C002", open(), false, view, text));
  // The running number and the file index come before the columns of the query's own selection.
  EXPECT_EQ(view.fieldNames(), (QStringList{"Cont", "File", "CODICE_CLIENTE", "IMPORTO"}));
  QStringList rows;
  for (view.first(); !view.eof(); view.next())
    rows << QString("%1|%2|%3").arg(view.fieldByName("Cont").asInteger()).arg(view.fieldByName("File").asInteger()).arg(view.fieldByName("CODICE_CLIENTE").asInteger());
  // Cont runs on across the files while File counts from 0. Customer 1 appears twice because both
  // files have one.
  EXPECT_EQ(rows, (QStringList{"1|0|1", "2|0|2", "3|0|4", "4|0|5", "5|0|6", "6|0|7", "7|1|1"}));
  // The text shows the values in place of the parameters, so it can be run as it stands.
  EXPECT_EQ(text, "SELECT CODICE_CLIENTE, IMPORTO FROM CONTAB WHERE TIPO = 0 AND EXTRACT(YEAR FROM DATA) = 2025 AND "
                  "INTESTAZIONE = 'A' ORDER BY CODICE_CLIENTE");
}

TEST(StudyValues, WrittenWithCommaReadWithEither) {
  // Raw currency counts ten-thousandths: 125000 is 12.5. Trailing zeros are dropped, and the comma
  // with them for whole amounts.
  EXPECT_EQ(FormatStudyValue(Currency::fromRaw(125000)), "12,5");
  EXPECT_EQ(FormatStudyValue(Currency::fromInt(4000)), "4000");
  EXPECT_EQ(FormatStudyValue(Currency::fromRaw(-3333)), "-0,3333");
  EXPECT_EQ(ParseStudyValue("12,5"), Currency::fromRaw(125000));
  EXPECT_EQ(ParseStudyValue("12.5"), Currency::fromRaw(125000));
  // With a comma present the point separates thousands, giving 1234.5; alone, as in "12.5", it is
  // the decimal mark.
  EXPECT_EQ(ParseStudyValue("1.234,5"), Currency::fromRaw(12345000));
  EXPECT_EQ(ParseStudyValue("x"), std::nullopt);
  EXPECT_EQ(ParseStudyValue(""), std::nullopt);
}

}  // namespace
