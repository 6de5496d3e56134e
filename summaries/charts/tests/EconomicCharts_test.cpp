// A year's invoices or cash by month over real files: each kind choice, a giro between
// cash desks, December's last day and the next year's first, headings, months without
// records, and a failing file that keeps the months summed before it.
#include "ChartsFixture.h"
#include "EconomicCharts.h"

using namespace chartstest;

namespace {

QStringList rows() {
  return {money(1, 1, "2026-01-05", "100", "22", "10", "2"),  // 134
          money(2, 7, "2026-01-06", "50"),   money(3, 9, "2026-01-07", "20", "0", "0", "0", "B"),
          money(4, 0, "2026-02-01", "80"),   money(5, 4, "2026-02-02", "20"),
          money(6, 3, "2026-02-03", "30"),   money(7, 8, "2026-02-04", "70"),
          money(8, 5, "2026-03-01", "500"),  money(9, 1, "2026-12-31", "40"),
          money(10, 1, "2027-01-01", "999"), money(11, 1, "2025-12-31", "888")};
}

std::string months(TEconomicCharts& e) {
  QStringList out;
  ds::MemDataSet& t = e.dxMemDataFatt;
  for (t.first(); !t.eof(); t.next()) {
    auto v = [&t](const char* f) {
      const ds::Field& x = t.fieldByName(f);
      return x.isNull() ? QString("-") : x.asCurrency().toString(2);
    };
    if (t.fieldByName("Clienti").isNull() && t.fieldByName("Fornitori").isNull()) continue;
    out << QString("%1:%2/%3/%4").arg(t.fieldByName("Mese").asString(), v("Clienti"), v("Fornitori"), v("Saldo"));
  }
  return out.join(' ').toStdString();
}

const QStringList kMonths{"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};

}  // namespace

TEST(EconomicCharts, KindsGiroHeadingsAndDecember) {
  auto a = pattest::open(fileWith(rows()));
  auto b = pattest::open(fileWith({money(1, 1, "2026-01-20", "6")}));
  struct Case {
    charts::TEconomicKind kind;
    QString intest;
    const char* expected;
  } cases[] = {
      {charts::TEconomicKind::Fatture, "", "Gen:140,00/70,00/70,00 Dic:40,00/-/40,00"},
      {charts::TEconomicKind::Fatture, "B", "Gen:-/20,00/-20,00"},
      // receipts against payments; the giro is left out
      {charts::TEconomicKind::Movimenti, "", "Feb:100,00/100,00/-"},
      // with giros: both sides rise by the same amount, the balance stays empty
      {charts::TEconomicKind::MovimentiGiro, "", "Feb:100,00/100,00/- Mar:500,00/500,00/-"},
  };
  for (const Case& k : cases) {
    TEconomicCharts e;
    e.kind = k.kind;
    e.year = 2026;
    e.intest = k.intest;
    EXPECT_TRUE(e.CalcolaMesi({a.get(), nullptr, b.get()}, false, kMonths));
    EXPECT_EQ(e.dxMemDataFatt.recordCount(), 12);
    EXPECT_EQ(months(e), k.expected) << int(k.kind) << " " << k.intest.toStdString();
  }
}

TEST(EconomicCharts, AFailingFileKeepsTheMonthsSummedBefore) {
  auto a = pattest::open(fileWith(rows()));
  db::Database broken;
  broken.setDatabaseName(QDir::temp().filePath("no-such-dir-xyz/none.gdb"));
  TEconomicCharts e;
  e.year = 2026;
  QList<int> failed;
  e.onFileError = [&](int f, const QString&) { failed << f; };
  EXPECT_FALSE(e.CalcolaMesi({a.get(), &broken}, false, kMonths));
  EXPECT_EQ(failed, QList<int>{1});
  EXPECT_EQ(months(e), "Gen:134,00/70,00/64,00 Dic:40,00/-/40,00");
  // the archive alone is named as such
  failed.clear();
  EXPECT_FALSE(e.CalcolaMesi({&broken}, true, kMonths));
  EXPECT_EQ(failed, QList<int>{-1});
  EXPECT_EQ(months(e), "");
}
