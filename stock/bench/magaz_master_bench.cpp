// The products window's search on 10,000 products: one keystroke in the search box
// (the filter rebuilt in memory and the grid's rows counted; goal under 100 ms, no
// bare counterpart). The movements window of a product with 5,000 movements (its
// three views opened and fetched) against the bare three selects reading every
// column (goal: at most 1.3 times).
//   magaz_master_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "BenchFolder.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "ProdottiF.h"
#include "StockDataModules.h"
#include "VisProdotti.h"

namespace {

// Fills the stock file once with rows of known number, then times the windows against it and
// checks those numbers, so a run that reads too little is reported as an error instead of as a
// fast time. The folder is made while globals are initialised, before main. RunBenchmarks then
// calls prepare before the stock data modules open, since they need the finished file. The
// benchmarks share the modules through DMMag() and change no rows, so their order does not affect
// the data.
const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_master_bench"));

void prepare() {
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    db::Query p(&c.db, &c.tr);
    p.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME, EAN, CODICE_FORN) values (:ID, :C, :N, :E, :F)");
    for (int i = 1; i <= 10000; ++i) {
      p.bind("ID", i);
      // Zero-padded to five digits, so product 7 is P00007 and product 10000 is P10000. The EAN
      // below pads to ten digits after 800, giving 13 characters.
      p.bind("C", QString("P%1").arg(i, 5, 10, QChar('0')));
      p.bind("N", QString("Prodotto numero %1").arg(i));
      p.bind("E", QString("800%1").arg(i, 10, 10, QChar('0')));
      p.bind("F", QString("F-%1").arg(i));
      p.execute();
    }
    // 5,000 movements of product 1: 2,500 loads, 1,500 unloads, 1,000 losses.
    const struct {
      const char* sql;
      int rows;
    } moves[] = {
        {"insert into CARICO (ID_CARICO, ID_PROD, ID_OP, ID_FORN, DATA, QUANTITA, PREZZO, NOTEPRODOTTO) "
         "values (:ID, 1, 'AB', 1, '2026-01-15', 2, 3.5, 'carico')",
         2500},
        {"insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA, NOTEPRODOTTO) "
         "values (:ID, 1, 'AB', '2026-01-16', 1, 'scarico')",
         1500},
        {"insert into PERDITE (ID_PERDITE, ID_PROD, ID_OP, DATA, QUANTITA, NOTEPRODOTTO) "
         "values (:ID, 1, 'AB', '2026-01-17', 1, 'perdita')",
         1000},
    };
    // Ids start again from 1 in each table. The row counts must add up to the 5,000 that both
    // movement benchmarks check.
    for (const auto& m : moves) {
      db::Query q(&c.db, &c.tr);
      q.setSQL(m.sql);
      for (int i = 1; i <= m.rows; ++i) {
        q.bind("ID", i);
        q.execute();
      }
    }
  });
}

void BM_SearchKeystroke(benchmark::State& state) {
  stock::TProdottiF w(*stock::DMMag());
  w.Ricerca->SetSearchItem(1);
  // The rows are fetched to the end before the timed loop, so no keystroke is charged for reading
  // them.
  ui::TGridView* g = w.cxGrid1DBTableView1;
  while (g->model()->canFetchMore({})) g->model()->fetchMore({});
  // Matched against NOME, these keep 1,112, 111 and 11 products: "numero 12" finds 12, 120 to 129
  // and 1200 to 1299. The last text exercises the typed wildcards, as in 909 or 1929. Neighbouring
  // texts differ, so each iteration really changes the box.
  const QString texts[] = {"numero 1", "numero 12", "numero 123", "%9_9"};
  int k = 0;
  for (auto _ : state) {
    w.Ricerca->EditSearch->setText(texts[k++ % 4]);
    benchmark::DoNotOptimize(g->visibleRowCount());
  }
  w.Ricerca->EditSearch->clear();
  // An empty box must bring all 10,000 rows back. A smaller count means the filter outlived its
  // text.
  if (g->visibleRowCount() != 10000) state.SkipWithError("filter not switched off");
}

int fetchAll(ds::DataSet& d) {
  d.fetchAll();
  return d.fetchedCount();
}

void BM_MovementsWindow(benchmark::State& state) {
  for (auto _ : state) {
    // A new window for each iteration, so building and destroying it are part of the measured
    // time.
    stock::TDetCarScarProdFrm w(*stock::DMMag(), 1);
    int n = fetchAll(w.IBCarichi);
    for (int k = 1; k <= 2; ++k) {
      // The kind is shown before its dataset is fetched. The loads are read straight after
      // construction, without this call.
      w.ShowKind(k);
      n += fetchAll(k == 1 ? static_cast<ds::DataSet&>(w.IBScarichi) : w.IBPerdite);
    }
    for (ui::TGridView* v : w.Views)
      while (v->model()->canFetchMore({})) v->model()->fetchMore({});
    if (n != 5000) state.SkipWithError("rows missing");
  }
}

void BM_BareThreeSelects(benchmark::State& state) {
  stock::TDMMag& mag = *stock::DMMag();
  for (auto _ : state) {
    int n = 0;
    for (const char* t : {"CARICO", "SCARICO", "PERDITE"}) {
      db::Query q(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
      // A table name cannot be a bound parameter, so it is put into the text from the fixed list
      // above. The product is bound.
      q.setSQL(QString("select * from %1 where ID_PROD = :ID_PROD").arg(t));
      q.bind("ID_PROD", 1);
      q.execute();
      while (q.next()) {
        for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        ++n;
      }
    }
    if (n != 5000) state.SkipWithError("rows missing");
  }
}

}  // namespace

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareThreeSelects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MovementsWindow)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  // The modules are freed while the QApplication inside RunBenchmarks still exists. If opening
  // them fails, the program returns 1 and neither the benchmarks nor the freeing run.
  return stockbench::RunBenchmarks(argc, argv, prepare, [] { return stock::OpenStockDataModules(); },
                                   [] { stock::FreeStockDataModules(); });
}
