// "Materiali sotto scorta" opened on 10,000 products, every one below its minimum
// (the products, the orders being compiled and their lines opened, the list read
// to its last row) against the bare selects of the same rows reading every column
// (goal: at most 1.2 times).
//   magaz_orders_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "BenchFolder.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "SottoScortaF.h"
#include "StockDataModules.h"

namespace {

// Prepares products, one supplier and one order with its lines, then compares opening a window on
// them with four plain selects. Nothing is written after the fill, so each iteration meets the
// same rows and the expected counts stay fixed. Both benchmarks use the connection of the shared
// stock data modules, which open after prepare has finished.
const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_orders_bench"));
// Used by the fill and by both row checks, so changing it keeps them in step.
constexpr int kProducts = 10000;

void prepare() {
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    db::Query p(&c.db, &c.tr);
    // An initial quantity of 1 against a minimum of 5, with no movements written, is meant to put
    // each product in the list. QGIACENZA is not set here, and the checks below fail if the
    // condition on it misses a product.
    p.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_FORN, QCARICO_INIZ, SOTTOSCORTA, PREZZO_UACQ, QUANT_UACQ) "
             "values (:ID, :C, :N, 1, 1, 5, 2.5, 10)");
    for (int i = 1; i <= kProducts; ++i) {
      p.bind("ID", i);
      p.bind("C", QString("P%1").arg(i, 5, 10, QChar('0')));
      p.bind("N", QString("Prodotto numero %1").arg(i));
      p.execute();
    }
    db::Query o(&c.db, &c.tr);
    o.setSQL("insert into DITTE (ID_FORN, RAG_SOCIALE) values (1, 'Fornitore')");
    o.execute();
    // STATO 0 is the state the bare select of orders looks for.
    o.setSQL("insert into ORDINI (ID_ORD, ID_OP, ID_FORN, STATO, NOME, NUMERO) values (1, 'AB', 1, 0, 'N. 1/AB', 1)");
    o.execute();
    o.setSQL("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO) values (:ID, 1, :ID, 1, 2)");
    for (int i = 1; i <= 20; ++i) {
      o.bind("ID", i);
      o.execute();
    }
  });
}

void BM_SottoScortaScreen(benchmark::State& state) {
  for (auto _ : state) {
    stock::TSottoScortaF w(*stock::DMMag());
    ui::TGridView* g = w.cxGrid1DBTableView1;
    while (g->model()->canFetchMore({})) g->model()->fetchMore({});
    // Draining the grid's model must have pulled the whole dataset. A partial read would look
    // faster than it is.
    if (w.IBSottoScorta.fetchedCount() != kProducts) state.SkipWithError("rows missing");
  }
}

void BM_BareSelects(benchmark::State& state) {
  stock::TDMMag& mag = *stock::DMMag();
  for (auto _ : state) {
    int n = 0;
    for (const char* sql : {"select * from PRODOTTI", "select * from ORDINI where stato = 0",
                            "select * from DETT_ORDINI where ID_ORD = 1",
                            "select * from PRODOTTI where  QGIACENZA < SOTTOSCORTA"}) {
      db::Query q(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
      q.setSQL(sql);
      q.execute();
      while (q.next()) {
        // Each column is turned into a value, so the bare side also pays for decoding and not just
        // for moving through the rows.
        for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        ++n;
      }
    }
    // 10,000 products, 1 order, 20 lines and 10,000 products below minimum make 20,021.
    if (n != 2 * kProducts + 21) state.SkipWithError("rows missing");
  }
}

}  // namespace

// Wall time is used because waiting on the database or disk does not show in this thread's CPU
// time.
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SottoScortaScreen)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  return stockbench::RunBenchmarks(argc, argv, prepare, [] { return stock::OpenStockDataModules(); },
                                   [] { stock::FreeStockDataModules(); });
}
