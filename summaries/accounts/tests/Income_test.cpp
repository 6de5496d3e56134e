// The income by account: kinds by VAT separation, signs, non-deductible shares, kept-out
// accounts and switches, sub-account revenues, the line VAT, period and heading choices,
// a failing file, the account replacement with both codes bound.
#include "AccountsFixture.h"
#include "Income.h"

using namespace acctest;

namespace {

// Every money kind on the accounts of chart() in 2026, headings A and B.
QStringList practice() {
  // Columns are patient, AUTOID, kind, date, account and amount. Row 10 lies in 2025 and row 12
  // alone has heading B, so the period and heading cases have something to leave out; row 11, of
  // kind 5, enters none of the expected results. For payments R1 is 100 - 10 + 300 = 390 and C1 is
  // 50 - 5 + 233.33 = 278.33.
  return {
      contab({7, 1, 0, "2026-03-02", "R1", "100", {"IMPORTORA=20", "IMPORTO_TASSE=2", "INTESTAZIONE='A'"}}),
      contab({0, 2, 3, "2026-03-03", "R1", "10", {"INTESTAZIONE='A'"}}),
      contab({9, 3, 8, "2026-03-04", "C1", "50", {"IMPORTOIVA=11", "INTESTAZIONE='A'"}}),
      contab({0, 4, 4, "2026-03-05", "C1", "5", {"INTESTAZIONE='A'"}}),
      contab({0, 5, 3, "2026-03-06", "C2", "100", {"IMPORTOIVA=22", "IMPORTORA=10", "INTESTAZIONE='A'"}}),
      contab({7, 6, 0, "2026-03-07", "R2", "40", {"INTESTAZIONE='A'"}}),
      contab({0, 7, 3, "2026-03-08", "C3", "30", {"INTESTAZIONE='A'"}}),
      contab({7, 8, 1, "2026-03-09", "R1", "999", {"INTESTAZIONE='A'"}}),
      contab({0, 9, 3, "2026-03-10", "ZZ", "7", {"INTESTAZIONE='A'"}}),
      contab({7, 10, 0, "2025-03-02", "R1", "1000", {"INTESTAZIONE='A'"}}),
      contab({0, 11, 5, "2026-03-02", "R1", "500", {"INTESTAZIONE='A'"}}),
      contab({7, 12, 0, "2026-03-11", "R1", "300", {"INTESTAZIONE='B'"}}),
      // a supplier payment split on lines: two of one price and code, one at 10 %
      contab({9, 20, 8, "2026-03-12", "", "233.33", {"INTESTAZIONE='A'"}}),
      line(9, 20, 1, "C1", "100", "22"), line(9, 20, 2, "C1", "100", "22"), line(9, 20, 3, "C1", "33.33", "10"),
      // a customer payment split into sub-accounts (VAT in the description)
      contab({7, 21, 0, "2026-03-13", "-1", "97.6", {"INTESTAZIONE='A'"}}),
      line(7, 21, 1, "-1", "80", "", "R1", "17.6"),
      // a supplier invoice (kind 7) with one line, counted with VAT separation
      contab({9, 22, 7, "2026-03-14", "", "200", {"INTESTAZIONE='A'"}}),
      line(9, 22, 1, "C1", "200", "22")};
}

// The mark "1" sends R2 and C3 to the FR table instead of the totals. The 30 on C2 makes its 100
// count as 70, its VAT of 22 as 15.40 and its withholding of 10 as 7. ZZ, used by row 9, must stay
// out of this list, or the check of the unknown account finds nothing.
std::vector<TChartAccount> chart() {
  return {{"R1", "Visite", true, "0", 0},  {"R2", "Rimborsi", true, "1", 0}, {"C1", "Affitto", false, "0", 0},
          {"C2", "Auto", false, "0", 30}, {"C3", "Prelievi", false, "1", 0}};
}

// Rows are written in the order the dataset holds them, so a change of order fails the comparison
// too. The second amount is added only when it is not zero: C3 reads C3=0,00/30,00, while R2 reads
// R2=40,00.
QString table(ds::MemDataSet& t, const char* amount, const char* second = nullptr) {
  QStringList out;
  for (t.first(); !t.eof(); t.next()) {
    QString r = t.fieldByName("Sigla").asString() + "=" + t.fieldByName(amount).asCurrency().toString(2);
    if (second && !t.fieldByName(second).asCurrency().isZero()) r += "/" + t.fieldByName(second).asCurrency().toString(2);
    out << r;
  }
  return out.join(' ');
}

// The data file is built once for the suite, since loading the income only reads it, while each
// test gets its own TIncome.
class IncomeTest : public ::testing::Test {
protected:
  static std::unique_ptr<db::Database> file;
  static void SetUpTestSuite() { file = pattest::open(fileWith(practice())); }
  static void TearDownTestSuite() { file.reset(); }
  TIncome in;
  void SetUp() override {
    in.chart = chart();
    // Supplier lines hold a VAT code and no VAT amount, so their VAT is worked out from these
    // rates: 100 with code 22 gives 22, and 33.33 with code 10 gives 3.33.
    in.vatRates = {{"22", 22}, {"10", 10}};
    in.D1 = QDate(2026, 1, 1);
    in.D2 = QDate(2026, 12, 31);
  }
  QString run() {
    in.Load({file.get()});
    return QString("costi %1 ricavi %2 | C: %3 | R: %4 | FR: %5")
        .arg(in.Costi.toString(2), in.Ricavi.toString(2), table(in.dxMemCosti, "Importo"), table(in.dxMemRicavi, "Importo"),
             table(in.dxMemFR, "Incassi", "Pagamenti"));
  }
};
std::unique_ptr<db::Database> IncomeTest::file;

// In the payments case the VAT of costs is 11 from row 3, 15.40 from C2 and 47.33 from the three
// supplier lines, together 73.73. With CBIva the same money moves into C1 and C2 and the total
// stays 429.06. With isIva, R1 is the invoice of 999 less the expense of 10, and C1 the invoice
// line of 200 less 5.
TEST_F(IncomeTest, ChoicesOverEveryKind) {
  struct Case {
    const char* name;
    std::function<void(TIncome&)> set;
    const char* expected;
  };
  const Case cases[] = {
      // payments (0, 8), expenses, incomes; 70 % of C2; the unknown account ZZ as a cost;
      // line VAT 22 + 22 + 3.33 beside the lines' 233.33; VAT of costs apart
      {"payments", [](TIncome&) {},
       "costi 429,06 ricavi 390,00 | C: C1=278,33 C2=70,00 ZZ=7,00 IvaInd=73,73 | R: R1=390,00 | "
       "FR: C3=0,00/30,00 R2=40,00 BC=2,00 RAClie=20,00 RAProf=0,00/7,00"},
      {"cost VAT in the accounts", [](TIncome& i) { i.CBIva = true; },
       "costi 429,06 ricavi 390,00 | C: C1=336,66 C2=85,40 ZZ=7,00 | R: R1=390,00 | "
       "FR: C3=0,00/30,00 R2=40,00 BC=2,00 RAClie=20,00 RAProf=0,00/7,00"},
      {"switches into income",
       [](TIncome& i) { i.sommaBolliClie = i.sommaRAClie = i.SommaRAForn = true; },
       "costi 436,06 ricavi 412,00 | C: C1=278,33 C2=70,00 ZZ=7,00 IvaInd=73,73 RAProf=7,00 | "
       "R: R1=390,00 BC=2,00 RAClie=20,00 | FR: C3=0,00/30,00 R2=40,00"},
      // revenues only from sub-account lines (kept-out revenues too); costs as before
      {"sub-accounts", [](TIncome& i) { i.CBRicSottoConti = true; },
       "costi 429,06 ricavi 80,00 | C: C1=278,33 C2=70,00 ZZ=7,00 IvaInd=73,73 | R: R1=80,00 | "
       "FR: C3=0,00/30,00 RAProf=0,00/7,00"},
      {"sub-accounts with revenue VAT", [](TIncome& i) { i.CBRicSottoConti = i.CBIvaRicavi = true; },
       "costi 429,06 ricavi 97,60 | C: C1=278,33 C2=70,00 ZZ=7,00 IvaInd=73,73 | R: R1=97,60 | "
       "FR: C3=0,00/30,00 RAProf=0,00/7,00"},
      // invoices (1) and supplier invoice lines (7) instead of payments
      {"VAT separation", [](TIncome& i) { i.isIva = true; },
       "costi 331,40 ricavi 989,00 | C: C1=195,00 C2=70,00 ZZ=7,00 IvaInd=59,40 | R: R1=989,00 | "
       "FR: C3=0,00/30,00 RAProf=0,00/7,00"},
      {"one account", [](TIncome& i) { i.FtConto = "C2"; },
       "costi 85,40 ricavi 0,00 | C: C2=70,00 IvaInd=15,40 | R:  | FR: RAProf=0,00/7,00"},
      {"no account", [](TIncome& i) { i.FtConto = "NOPE"; }, "costi 0,00 ricavi 0,00 | C:  | R:  | FR: "},
      {"whole file", [](TIncome& i) { i.wholeFile = true; },
       "costi 429,06 ricavi 1390,00 | C: C1=278,33 C2=70,00 ZZ=7,00 IvaInd=73,73 | R: R1=1390,00 | "
       "FR: C3=0,00/30,00 R2=40,00 BC=2,00 RAClie=20,00 RAProf=0,00/7,00"},
      {"heading B", [](TIncome& i) { i.intest = "B"; }, "costi 0,00 ricavi 300,00 | C:  | R: R1=300,00 | FR: "},
      {"another year", [](TIncome& i) { i.D1 = QDate(2024, 1, 1), i.D2 = QDate(2024, 12, 31); },
       "costi 0,00 ricavi 0,00 | C:  | R:  | FR: "},
  };
  for (const Case& c : cases) {
    // The cases share one TIncome, so the choices of one must be undone before the next. SetUp
    // restores the chart, rates and dates but not the switches, account and heading, which are
    // cleared here; a new switch used by a case has to be added to these lines.
    SetUp();
    in.CBIva = in.CBIvaRicavi = in.CBRicSottoConti = in.isIva = in.wholeFile = false;
    in.sommaBolliClie = in.sommaRAClie = in.SommaRAForn = false;
    in.FtConto.clear();
    in.intest.clear();
    c.set(in);
    EXPECT_EQ(run().toStdString(), std::string(c.expected)) << c.name;
    // The result stands on the current row of dxMemData1 after Load; for the payments case it is
    // 390 - 429.06 = -39.06.
    EXPECT_EQ(in.dxMemData1.fieldByName("Reddito").asCurrency(), in.Ricavi - in.Costi) << c.name;
  }
  // the account missing from the chart is said on its row
  SetUp();
  // The last case changed only the dates, which SetUp has put back, so this is the payments case
  // again.
  in.Load({file.get()});
  ASSERT_TRUE(in.dxMemCosti.locate("Sigla", "ZZ"));
  EXPECT_EQ(in.dxMemCosti.fieldByName("Descrizione").asString(),
            "Attenzione. Conto non trovato. Verificare la configurazione contabile");
  // Dettaglio is 1 on an account's row, even an unknown one, and 0 on IvaInd, which sums the VAT
  // of several accounts.
  EXPECT_EQ(in.dxMemCosti.fieldByName("Dettaglio").asInteger(), 1);
  ASSERT_TRUE(in.dxMemCosti.locate("Sigla", "IvaInd"));
  EXPECT_EQ(in.dxMemCosti.fieldByName("Dettaglio").asInteger(), 0);
}

TEST(IncomeRules, DeductibleShareAndNegativeWithholdingKeptOut) {
  Currency t;
  // The percentage is the share left out: 100.01 less 30 % is 70.0070, kept to four decimals and
  // not rounded to cents. With 0 the full 10 is taken off.
  TIncome::SommaValore(t, Currency::fromString("100.01"), 30);
  EXPECT_EQ(t.toString(4), "70,0070");
  TIncome::SottraiValore(t, Currency::fromInt(10), 0);
  EXPECT_EQ(t.toString(4), "60,0070");
  TIncome in;
  // No file is loaded: the total is set by hand and CompletaTotali alone makes the row. The sign
  // is turned, so -15 appears as receipts of 15.
  in.RAClie = Currency::fromInt(-15);
  in.CompletaTotali();
  ASSERT_TRUE(in.dxMemFR.locate("Sigla", "RAClie"));
  EXPECT_EQ(in.dxMemFR.fieldByName("Incassi").asCurrency(), Currency::fromInt(15));
  EXPECT_EQ(in.Ricavi, Currency());
}

TEST(IncomeFiles, AFailingFileIsNamedAndTheOthersCount) {
  auto good = pattest::open(fileWith({contab({7, 1, 0, "2026-03-02", "R1", "100"})}));
  // The line has a word where a sub-account line keeps its VAT amount. This matters only when
  // sub-accounts are read, so the same file loads without error once the switch is off.
  auto bad = pattest::open(fileWith({contab({7, 1, 0, "2026-03-02", "R1", "50"}), contab({7, 2, 0, "2026-03-02", "-1", "10"}),
                                     line(7, 2, 1, "-1", "10", "", "C1", "esente")}));
  TIncome in;
  in.chart = chart();
  in.D1 = QDate(2026, 1, 1);
  in.D2 = QDate(2026, 12, 31);
  in.CBRicSottoConti = true;
  QStringList failed;
  in.onFileError = [&](int f, const QString& e) { failed << QString("%1 %2").arg(f).arg(e); };
  // The null entry at position 1 is passed over without a call to onFileError; the failing file is
  // reported by its position in the list.
  EXPECT_FALSE(in.Load({bad.get(), nullptr, good.get()}));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].startsWith("0 ")) << failed[0].toStdString();
  // with the sub-accounts chosen, revenues come from neither file's movements
  EXPECT_EQ(in.Ricavi, Currency());
  in.CBRicSottoConti = false;
  failed.clear();
  EXPECT_TRUE(in.Load({bad.get(), good.get()}));
  EXPECT_EQ(in.Ricavi, Currency::fromInt(150));
  // a stop between files keeps what was read
  in.stopRequested = [](int f, int files) { return files >= 0 && f == 1; };
  // The stop comes at position 1, so the first file's 50 is counted and the second file's 100 is
  // not.
  EXPECT_FALSE(in.Load({bad.get(), good.get()}));
  EXPECT_TRUE(in.stopped);
  EXPECT_EQ(in.Ricavi, Currency::fromInt(50));
}

TEST(AccountReplacement, BothCodesAreBound) {
  // An apostrophe in a code would end the literal early in a statement built by joining text. The
  // old code stands in a movement, a line and a patient row, while C2 must be left alone.
  auto d = pattest::open(fileWith({patient(7, "Rossi", "B7", 0, {"CONTO='C''1'"}), contab({7, 1, 0, "2026-03-02", "C'1", "100"}),
                                   contab({7, 2, 0, "2026-03-02", "C2", "50"}), line(7, 2, 1, "C'1", "10")}));
  d->close();
  // Called on a closed database, it opens the connection for its own work and leaves it closed, so
  // the caller has to open it again before reading.
  SostituisciInFile(*d, "C'1", "N'1");
  EXPECT_FALSE(d->connected());
  d->open();
  EXPECT_EQ(pattest::rows(d.get(), "select CONTO from CONTAB order by AUTOID"), (QStringList{"N'1", "C2"}));
  EXPECT_EQ(pattest::rows(d.get(), "select SIGLACONV from DETTAGLIOFAT"), QStringList{"N'1"});
  EXPECT_EQ(pattest::rows(d.get(), "select CONTO from ANAGRAFICA where CODICE_CLIENTE = 7"), QStringList{"N'1"});
  d->defaultTransaction()->commit();
  // a code too long for the column fails as a whole: nothing of it is written
  EXPECT_ANY_THROW(SostituisciInFile(*d, "C2", "TROPPOLUNGO"));
  d->open();
  EXPECT_EQ(pattest::rows(d.get(), "select CONTO from CONTAB order by AUTOID"), (QStringList{"N'1", "C2"}));
}

}  // namespace
