// The month-by-year sums over real files on attachments of their own: five years with a
// middle year empty, amounts with or without VAT, withholding and stamp duty, customers and
// suppliers, invoices and payments, headings, treatments by price or number with type and
// operator filters; "today" on 29 February; a stopped run.
#include "ChartsFixture.h"
#include "MonthYear.h"

using namespace chartstest;

namespace {

QStringList fileA() {
  return {money(1, 1, "2028-01-10", "100", "22", "0", "2"), money(2, 1, "2028-02-29", "50", "11"),
          money(3, 1, "2027-02-28", "200"), money(4, 1, "2027-03-01", "70"), money(5, 1, "2025-05-05", "30"),
          money(6, 1, "2024-02-29", "40", "0", "0", "0", "B"), money(7, 7, "2028-01-15", "80"),
          money(8, 0, "2028-02-01", "10"), money(9, 8, "2028-02-02", "5"),
          done(1, 1, "OTT1", "C", "AA", "100", "80", "2028-02-10"), done(1, 2, "PROT", "P", "BB", "300", "250", "2027-01-10"),
          done(2, 1, "OTT1", "C", "BB", "100", "90", "2028-01-05"),
          chart(1, 1, 3, "OTT1", "0", "2028-01-03", "2028-01-03", "500", {"TIPO='C'"})};
}
QStringList fileB() { return {money(1, 1, "2028-01-20", "1000", "0", "0", "0", "B")}; }

// The filled cells of column k: "row=amount", rows 1..15.
std::string column(const charts::TMonthYearSums& s, int k) {
  QStringList out;
  for (int r = 0; r < charts::kMonthRows; ++r)
    if (s.cell[r][k]) out << QString("%1=%2").arg(r + 1).arg(s.cell[r][k]->toString(2));
  return out.join(' ').toStdString();
}

}  // namespace

TEST(MonthYear, TurnoverAndTreatmentsByMonthAndYear) {
  auto a = pattest::open(fileWith(fileA()));
  auto b = pattest::open(fileWith(fileB()));
  const std::vector<TMonthYearFile> files = MonthYearFiles({a.get(), nullptr, b.get()}, {"A", "X", "B"});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].caption, "B");
  // the period form's connections are not used (closed here)
  a->close();
  b->close();
  struct Case {
    const char* name;
    std::function<void(TMonthYearParams&)> set;
    std::vector<const char*> columns;
  } cases[] = {
      {"customer invoices, all amounts, five years (2026 empty, 29 February in 2027)",
       [](TMonthYearParams& p) { p.years = 5; },
       {"1=1124,00 2=61,00 13=61,00 14=1185,00 15=1185,00", "2=200,00 3=70,00 13=200,00 14=200,00 15=270,00", "",
        "5=30,00 15=30,00", "2=40,00 13=40,00 14=40,00 15=40,00"}},
      {"taxable only", [](TMonthYearParams& p) { p.totale = false; },
       {"1=1100,00 2=50,00 13=50,00 14=1150,00 15=1150,00"}},
      {"heading A", [](TMonthYearParams& p) { p.intest = "A"; }, {"1=124,00 2=61,00 13=61,00 14=185,00 15=185,00"}},
      {"supplier invoices", [](TMonthYearParams& p) { p.tipo = 7; }, {"1=80,00 14=80,00 15=80,00"}},
      {"customer payments", [](TMonthYearParams& p) { p.tipo = 0; }, {"2=10,00 13=10,00 14=10,00 15=10,00"}},
      {"supplier payments", [](TMonthYearParams& p) { p.tipo = 8; }, {"2=5,00 13=5,00 14=5,00 15=5,00"}},
      {"treatments by price", [](TMonthYearParams& p) { p.prestazioni = true; p.years = 2; },
       {"1=90,00 2=80,00 13=80,00 14=170,00 15=170,00", "1=250,00 14=250,00 15=250,00"}},
      {"treatments by number", [](TMonthYearParams& p) { p.prestazioni = true; p.quantita = true; },
       {"1=1,00 2=1,00 13=1,00 14=2,00 15=2,00"}},
      {"type and operator", [](TMonthYearParams& p) { p.prestazioni = true; p.years = 2; p.tipologia = "C"; p.operatore = "BB"; },
       {"1=90,00 14=90,00 15=90,00", ""}},
      {"treatments of the folders of heading B", [](TMonthYearParams& p) { p.prestazioni = true; p.intest = "B"; },
       {"1=90,00 14=90,00 15=90,00"}},
  };
  for (const Case& k : cases) {
    TMonthYearQuery q;
    q.params.today = QDate(2028, 2, 29);
    k.set(q.params);
    q.files = files;
    ASSERT_TRUE(q.Run()) << k.name << ": " << q.error.toStdString();
    for (int c = 0; c < int(k.columns.size()); ++c) EXPECT_EQ(column(q.sums, c), k.columns[size_t(c)]) << k.name << " " << c;
    for (int c = q.params.years; c < charts::kYears; ++c) EXPECT_EQ(column(q.sums, c), "") << k.name;
  }
}

TEST(MonthYear, StopAndFailure) {
  auto a = pattest::open(fileWith(fileA()));
  TMonthYearQuery q;
  q.params.today = QDate(2028, 2, 29);
  q.params.years = 5;
  q.files = MonthYearFiles({a.get()}, {"A"});
  q.files.push_back({"Perso", QDir::temp().filePath("no-such-dir-xyz/none.gdb"), {}, 1});
  // a stop asked after the first year: what was summed stays
  q.onProgress = [&q](const QString&, int year) {
    if (year == 2027) q.stopRequested = true;
  };
  EXPECT_FALSE(q.Run());
  EXPECT_TRUE(q.stopped);
  EXPECT_EQ(column(q.sums, 0), "1=124,00 2=61,00 13=61,00 14=185,00 15=185,00");
  EXPECT_EQ(column(q.sums, 1), "");
  // a file that cannot be reached ends the run with its name; the first file's sums stay
  TMonthYearQuery f;
  f.params.today = QDate(2028, 2, 29);
  f.files = q.files;
  EXPECT_FALSE(f.Run());
  EXPECT_TRUE(f.error.startsWith("Perso: ")) << f.error.toStdString();
  EXPECT_EQ(column(f.sums, 0), "1=124,00 2=61,00 13=61,00 14=185,00 15=185,00");
}
