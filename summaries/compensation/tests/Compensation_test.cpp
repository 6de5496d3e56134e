// The compensation over real data files: price and agreement choices, cost deductions,
// the quote state, closed folders, date and operator-payment filters, general, per-type
// and fixed shares, extra compensations, taxes, a failing file, and the paid marks.
#include "Compensation.h"
#include "CompensationFixture.h"
#include "PriceLists.h"

using namespace comptest;

namespace {

// Flattens a dataset to one string, fields joined by a bar and rows by a spaced semicolon, so a
// whole result is checked in one comparison. A null currency gives an empty cell, which keeps it
// apart from 0,00, and dates lose their year. Sorting makes the text independent of the dataset's
// order. The cursor is left past the last row, so callers must locate again before reading fields.
std::string rowsOf(ds::MemDataSet& t, const QStringList& fields, bool sorted = false) {
  QStringList out;
  for (t.first(); !t.eof(); t.next()) {
    QStringList c;
    for (const QString& f : fields) {
      const ds::Field& x = t.fieldByName(f);
      c << (x.dataType() == ds::FieldType::Currency ? (x.isNull() ? QString() : x.asCurrency().toString(2))
            : x.dataType() == ds::FieldType::Date   ? x.asDate().toString("MM-dd")
                                                    : x.asString());
    }
    out << c.join('|');
  }
  if (sorted) out.sort();
  return out.join(" ; ").toStdString();
}

// Members are destroyed in reverse order, so the order here matters: c goes before the costs and
// databases it points to, and costs goes before the configuration connection it was built on.
class CompensationTest : public ::testing::Test {
protected:
  QString configPath;
  std::unique_ptr<cfgtest::Conn> config;
  std::unique_ptr<compens::TVariableCosts> costs;
  QString path1, path3;
  std::unique_ptr<db::Database> f1, f3;
  TCompensation c;
  QStringList failed;

  // The two list assertions guard the rest of the fixture: a fatal failure here makes the test
  // framework skip the test body, so no case runs against the wrong lists.
  void SetUp() override {
    configPath = configWithLists();
    config = std::make_unique<cfgtest::Conn>(configPath);
    const QStringList lists = compens::ElencoCod(config->db, &config->tr);
    ASSERT_EQ(lists, (QStringList{"CODICI", "COD_B"}));
    ASSERT_EQ(compens::DefaultPriceList(config->db, &config->tr), "CODICI");
    costs = std::make_unique<compens::TVariableCosts>(&config->db, &config->tr, "CODICI", lists);
    path1 = acctest::fileWith(practice());
    path3 = acctest::fileWith({patient(5, "Bianchi", "B5"), folder(5, 1, "0"),
                               chart({5, 1, 1, "VIS", 0, "AA", "2026-03-03", "100", "100", {"TIPO='CO'"}})});
    f1 = open3(path1);
    f3 = open3(path3);
    // The three operators differ in percentage: 40, 0 and -1. ZZ, who appears in the data rows, is
    // deliberately not added and serves as the unknown operator in the totals.
    c.AddOperator("AA", "Dott. Alfa", 40, 1, 1, "Alfa Rossi", "", "RSSLFA80A01H501X", "");
    c.AddOperator("BB", "Dott. Beta", 0, 0, 0, "", "", "", "");
    c.AddOperator("CC", "Igienista", -1, 0, 0, "", "", "", "");
    c.D1 = QDate(2026, 3, 1);
    c.D2 = QDate(2026, 3, 31);
    c.costoOrario = Currency::fromInt(60);
    c.fiscal = {Currency::fromInt(4), Currency::fromInt(20), Currency::fromString("77,47"), Currency::fromInt(2)};
    c.variableCosts = costs.get();
    c.onFileError = [this](int f, const QString& e) { failed << QString::number(f) + " " + e; };
  }
  // Not sorted, so the expected strings also fix the row order, which runs by date across the
  // files.
  std::string detail() { return rowsOf(c.dxMemData1, {"Data", "Terapia", "Medico", "Importo", "nFile"}); }
  std::string totals() { return rowsOf(c.dxMemData2, {"Medico", "Importo", "Dovuto", "Perc", "OP"}, true); }
};

TEST_F(CompensationTest, OptionsOfTheTreatmentStatement) {
  struct Case {
    const char* name;
    std::function<void(TCompensation&)> set;
    const char* rows;
  };
  // Each case changes only the options it names, and its string is the complete list of rows
  // expected in the period set by SetUp.
  const Case cases[] = {
      // an empty STATO is part of the quote; zero applied price, not done, before the
      // period and kept-out rows are not listed
      {"default", [](TCompensation&) {},
       "03-02|IMP01|AA|900,00|1 ; 03-02|IMP01|AA|200,00|1 ; 03-03|VIS|AA|100,00|3 ; 03-05|VIS|BB|100,01|1 ; "
       "03-07|EST|ZZ|80,00|1 ; 03-10|D'A|AA|20,00|1"},
      {"kept out of the quote", [](TCompensation& x) { x.stato = 1; }, "03-06|OTT|CC|50,00|1"},
      {"paid", [](TCompensation& x) { x.prest = 1; }, "03-02|IMP01|AA|900,00|1"},
      {"invoiced", [](TCompensation& x) { x.prest = 2; }, "03-05|VIS|BB|100,01|1"},
      {"paid and invoiced", [](TCompensation& x) { x.prest = 3; }, ""},
      {"date paid", [](TCompensation& x) { x.dateFilter = 1; }, "03-10|D'A|AA|20,00|1"},
      {"paid to the operator", [](TCompensation& x) { x.pagaOp = 2; }, "03-10|D'A|AA|20,00|1"},
      {"one operator", [](TCompensation& x) { x.operatore = "BB"; }, "03-05|VIS|BB|100,01|1"},
      // closed folders: every row of a folder closed in the period, whatever its date
      {"closed folders", [](TCompensation& x) { x.chiuse = true; }, "12-01|VIS|AA|60,00|1"},
      {"closed folders, kept out", [](TCompensation& x) { x.chiuse = true, x.stato = 1; }, ""},
      // list price less the agreement, fixed and variable costs; rows priced 0 listed;
      // the code with a quote finds its cost in the second list
      {"list price, agreement, costs",
       [](TCompensation& x) { x.prezzi = 1, x.conv = true, x.aem = 3; },
       "03-02|IMP01|AA|780,00|1 ; 03-02|IMP01|AA|170,00|1 ; 03-03|VIS|AA|100,00|3 ; 03-05|VIS|BB|100,00|1 ; "
       "03-07|EST|ZZ|65,00|1 ; 03-08|OTT|AA|67,00|1 ; 03-10|D'A|AA|18,00|1"},
  };
  for (const Case& k : cases) {
    TCompensation& x = c;
    // The same object serves all the cases, so each option a case may touch goes back to its
    // default first. A new option used in the table must be added here, or it would leak into the
    // next cases.
    x.stato = x.prest = x.prezzi = x.aem = x.dateFilter = x.pagaOp = 0;
    x.chiuse = x.conv = false;
    x.operatore.clear();
    k.set(x);
    costs->Clear();
    // The null entry is skipped without making the load fail, yet it keeps its place: rows of the
    // third entry carry nFile 3, not 2.
    EXPECT_TRUE(c.Load({f1.get(), nullptr, f3.get()})) << k.name;
    EXPECT_EQ(detail(), k.rows) << k.name;
  }
  EXPECT_TRUE(failed.isEmpty()) << failed.join("\n").toStdString();
  // the costs of the last case on the main and the further row
  ASSERT_TRUE(c.dxMemData1.locate("Progressivo;Terapia", QVariantList{1, "IMP01"}));
  // These checks read what the last case left in the dataset, so that case must stay last. On the
  // further row 200,00 less the fixed 30,00 gives the 170,00 listed above, and the variable cost
  // stays null.
  EXPECT_EQ(c.dxMemData1.fieldByName("CostoFisso").asCurrency().toString(2), "30,00");
  EXPECT_TRUE(c.dxMemData1.fieldByName("CostoVar").isNull());
  EXPECT_EQ(c.dxMemData1.fieldByName("Prestazione").asCurrency().toString(2), "200,00");
  ASSERT_TRUE(c.dxMemData1.locate("Progressivo;Terapia", QVariantList{0, "IMP01"}));
  EXPECT_EQ(c.dxMemData1.fieldByName("CostoVar").asCurrency().toString(2), "60,00");  // the default list wins
  EXPECT_EQ(c.dxMemData1.fieldByName("Tempo").asInteger(), 60);
}

// One object is loaded four times, and each step starts from the options the step before left
// behind, so the order of the blocks matters.
TEST_F(CompensationTest, SharesTotalsAndTaxes) {
  ASSERT_TRUE(c.Load({f1.get(), f3.get()}));
  // 40 % rounded per row: 360 + 80 + 40 + 8; 0 is 100 %; an operator kept out of the
  // summaries counts in Importo and owes nothing
  EXPECT_EQ(totals(), "AA|1220,00|488,00|40|AA ; BB|100,01|100,01|100|BB ; ZZ|80,00|0,00||");
  ASSERT_TRUE(c.dxMemData2.locate("Medico", "AA"));
  // The figures chain from the 488,00 due: 4 % of it is 19,52; 20 % of 507,52 is 101,504, rounded
  // to 101,50; and 488,00 + 19,52 - 101,50 + 2,00 gives 408,02.
  EXPECT_EQ(c.dxMemData2.fieldByName("Rivalsa").asCurrency().toString(2), "19,52");
  EXPECT_EQ(c.dxMemData2.fieldByName("Ra").asCurrency().toString(2), "101,50");
  EXPECT_EQ(c.dxMemData2.fieldByName("Bollo").asCurrency().toString(2), "2,00");
  EXPECT_EQ(c.dxMemData2.fieldByName("Totale").asCurrency().toString(2), "408,02");
  EXPECT_EQ(c.dxMemData2.fieldByName("CF").asString(), "RSSLFA80A01H501X");
  ASSERT_TRUE(c.dxMemData2.locate("Medico", "ZZ"));
  // ZZ owes nothing, and the field stays null instead of holding a zero.
  EXPECT_TRUE(c.dxMemData2.fieldByName("Bollo").isNull());
  EXPECT_TRUE(c.columns.rivalsa && c.columns.ra && c.columns.totale && c.columns.bollo);
  // per-type percentages and fixed amounts of one operator
  c.operatore = "AA";
  c.percVar = true;
  c.shares.percOp = 40;
  c.shares.listPercOp = {"IM=50"};
  c.shares.listImpFissi = {"VIS=80"};
  ASSERT_TRUE(c.Load({f1.get(), f3.get()}));
  // IM=50 halves both IMP01 rows, the fixed amount replaces the percentage on VIS and is marked by
  // -1 in Perc, and D'A has no entry of its own and falls back to percOp, 40 % of 20,00. The sum
  // is 450 + 100 + 80 + 8 = 638,00.
  EXPECT_EQ(rowsOf(c.dxMemData1, {"Terapia", "Importo", "Perc", "Prezzo"}),
            "IMP01|900,00|50|450,00 ; IMP01|200,00|50|100,00 ; VIS|100,00|-1|80,00 ; D'A|20,00|40|8,00");
  EXPECT_EQ(totals(), "AA|1220,00|638,00|40|AA");
  // extra compensations alone: due in full to a known operator
  c.operatore.clear();
  c.percVar = false;
  c.prestazioni = false;
  c.compensiExtra = true;
  ASSERT_TRUE(c.Load({f1.get(), f3.get()}));
  EXPECT_EQ(rowsOf(c.dxMemData1, {"Data", "Medico", "Importo", "Pagata", "CompensoExtra"}),
            "03-15|AA|25,00|0|1 ; 03-16|ZZ|10,00|1|1");
  EXPECT_EQ(rowsOf(c.dxMemData2, {"Medico", "ImportoExtra", "Dovuto"}, true), "AA|25,00|25,00 ; ZZ|10,00|0,00");
  // both: the extras add to the treatments' totals
  c.prestazioni = true;
  ASSERT_TRUE(c.Load({f1.get(), f3.get()}));
  ASSERT_TRUE(c.dxMemData2.locate("Medico", "AA"));
  EXPECT_EQ(c.dxMemData2.fieldByName("Dovuto").asCurrency().toString(2), "513,00");
  // The extra 25,00 raises the amount due from 488,00 to 513,00 but stays out of Importo, which
  // counts treatments only.
  EXPECT_EQ(c.dxMemData2.fieldByName("Importo").asCurrency().toString(2), "1220,00");
}

TEST_F(CompensationTest, AFailingFileIsNamedAndTheOthersCount) {
  // Never opened here: the load itself has to meet the failure and report it.
  db::Database missing;
  missing.setDatabaseName(QDir::tempPath() + "/no-such-file-compens.gdb");
  missing.setParams({"user_name=SYSDBA", "password=x"});
  EXPECT_FALSE(c.Load({f1.get(), &missing, f3.get()}));
  ASSERT_EQ(failed.size(), 1);
  // The error callback counts files from 0, so the second entry is 1, whereas nFile in the rows
  // counts from 1.
  EXPECT_TRUE(failed[0].startsWith("1 "));
  // Five rows come from the first file and one from the last, which shows that reading went on
  // after the failure.
  EXPECT_EQ(c.dxMemData1.recordCount(), 6);
  // a stop keeps what was read
  c.stopRequested = [](int file, int) { return file == 2; };
  // The stop also counts from 0 and so hits the third entry. The first two entries have given 5 +
  // 1 rows by then, and these remain although the load returns false.
  EXPECT_FALSE(c.Load({f1.get(), f3.get(), f3.get()}));
  EXPECT_TRUE(c.stopped);
  EXPECT_EQ(c.dxMemData1.recordCount(), 6);
}

TEST_F(CompensationTest, PaidMarksAcrossFiles) {
  c.compensiExtra = true;
  ASSERT_TRUE(c.Load({f1.get(), f3.get()}));
  // Finds the first matching row and returns its index from 0, as MarkPaid takes it, while
  // setRecNo counts from 1. Extra compensations have an empty Terapia, hence the separate flag.
  auto pos = [&](const char* ter, const QString& medico = "AA", bool extra = false) {
    for (int i = 0; i < c.dxMemData1.recordCount(); ++i) {
      c.dxMemData1.setRecNo(i + 1);
      if (c.dxMemData1.fieldByName("Terapia").asString() == ter && c.dxMemData1.fieldByName("Medico").asString() == medico &&
          c.dxMemData1.fieldByName("CompensoExtra").asBoolean() == extra)
        return i;
    }
    return -1;
  };
  // The choice spans both files and both kinds of row: a treatment of the first file, one of the
  // second, then an extra compensation of the first. The failure check below depends on this
  // order.
  const std::vector<int> rows = {pos("IMP01"), pos("VIS"), pos("", "AA", true)};
  ASSERT_TRUE(rows[0] >= 0 && rows[1] >= 0 && rows[2] >= 0);
  std::vector<db::Database*> files = {f1.get(), f3.get()};
  // Captures the vector by reference, so replacing its content later changes what MarkPaid is
  // given.
  auto fileOf = [&files](int i) { return i >= 0 && i < int(files.size()) ? files[i] : nullptr; };
  c.MarkPaid(rows, QDate(2026, 3, 31), fileOf);
  auto state = [&] {
    // Reads through connections of its own, not f1 and f3, so only marks that were committed show
    // up. Treatment 2 is never selected and must stay blank throughout.
    auto a = pattest::open(path1), b = pattest::open(path3);
    return (pattest::rows(a.get(), "select AUTOID, coalesce(PAG_OP, '') from CLINICA where AUTOID in (1, 2) order by AUTOID") +
            pattest::rows(a.get(), "select AUTOID, coalesce(PAGATO, '-') from CONTAB where AUTOID = 20") +
            pattest::rows(b.get(), "select AUTOID, coalesce(PAG_OP, '') from CLINICA"))
        .join(" ; ")
        .toStdString();
  };
  EXPECT_EQ(state(), "1|31-MAR-2026 ; 2| ; 20|1 ; 1|31-MAR-2026");
  // Without a date the marks are removed: PAG_OP reads blank again and PAGATO goes back to null,
  // shown as a dash.
  c.MarkPaid(rows, std::nullopt, fileOf);
  EXPECT_EQ(state(), "1| ; 2| ; 20|- ; 1|");
  // a failure midway: the rows before stay marked, the rest is untouched
  files = {f1.get(), nullptr};
  // The first row is marked in file 0, the second finds no database and throws, and the third is
  // never reached although its file is available.
  EXPECT_THROW(c.MarkPaid(rows, QDate(2026, 4, 1), fileOf), std::runtime_error);
  EXPECT_EQ(state(), "1|01-APR-2026 ; 2| ; 20|- ; 1|");
}

}  // namespace
