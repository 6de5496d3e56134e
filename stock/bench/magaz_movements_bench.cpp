// "&Salva e continua" of a load (post, commit, products refreshed, next load
// appended with the remembered reference) against the bare insert, commit and
// products re-read (goal: at most 1.5 times); a kit unload of 50 working rows with
// their ties (checked, written, committed once) against the bare inserts and tie
// updates in one transaction (goal: at most 1.5 times).
//   magaz_movements_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include "BenchFolder.h"
#include "DMMag.h"
#include "MemDataSet.h"
#include "Movimenti.h"
#include "MovimentiFrame.h"
#include "StockDataModules.h"

namespace {

// Times two ways of writing movements, each beside plain SQL doing comparable work on the same
// connection and transaction. The rows written stay in the stock file, so the tables grow during a
// run and later benchmarks work on larger ones. The two kit benchmarks also share g_nextLoad,
// which hands out blocks of 50 prepared loads to tie. The fill, the kit rows and the bare inserts
// must agree on which product a load belongs to.
const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_movements_bench"));
// Both the number of loads written by prepare and the limit at which the kit benchmarks start
// again from load 1.
constexpr int kLoads = 20000;

void prepare() {
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    db::Query p(&c.db, &c.tr);
    p.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (:ID, :C, :N)");
    for (int i = 1; i <= 500; ++i) {
      p.bind("ID", i);
      p.bind("C", QString("P%1").arg(i, 5, 10, QChar('0')));
      p.bind("N", QString("Prodotto %1").arg(i));
      p.execute();
    }
    // Free loads for the ties of the kit unloads.
    db::Query l(&c.db, &c.tr);
    l.setSQL("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA) values (:ID, :P, 'AB', '2026-01-15', 1)");
    for (int i = 1; i <= kLoads; ++i) {
      l.bind("ID", i);
      // Load i belongs to product 1 + i % 500: load 1 to product 2, load 500 to product 1. fillKit
      // and the bare kit inserts repeat this formula so that an unload and its tied load name the
      // same product.
      l.bind("P", 1 + i % 500);
      l.execute();
    }
    // The loads above took ids 1 to 20,000 without the generator. Starting it at 100,000 makes the
    // next id 100,001, clear of them.
    c.exec("set generator ID_CARICO_GEN to 100000");
    c.exec("set generator ID_SCARICO_GEN to 100000");
  });
}

void BM_SalvaContinuaLoad(benchmark::State& state) {
  stock::TDMMag& dm = *stock::DMMag();
  stock::TCarichiFrame frame(dm);
  frame.ApriDb();
  // The same supplier and invoice number as in the bare insert, so both sides write matching
  // loads.
  frame.FID_Forn = 1;
  frame.Fnum_fat = "F-1";
  dm.IBCarico.append();
  frame.ApplyReference();
  int p = 1;
  for (auto _ : state) {
    // The sum is taken last: p = 1 gives product 2, p = 500 gives product 1. The products are used
    // in turn.
    dm.IBCarico.fieldByName("ID_PROD").setAsInteger(1 + p++ % 500);
    dm.IBCarico.fieldByName("QUANTITA").setAsInteger(2);
    frame.SalvaContinua();
  }
  // SalvaContinua leaves a further load appended after the last iteration. It is dropped here,
  // before the frame closes its datasets.
  dm.IBCarico.cancel();
  frame.CloseDb();
}

void BM_BareLoadInsert(benchmark::State& state) {
  stock::TDMMag& dm = *stock::DMMag();
  db::Query ins(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  ins.setSQL("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, ID_FORN, NUM_FAT) values "
             "(gen_id(ID_CARICO_GEN, 1), :P, 'AB', current_date, 2, 1, 'F-1')");
  int p = 1;
  if (!dm.IBProd.active()) dm.IBProd.open();
  for (auto _ : state) {
    ins.bind("P", 1 + p++ % 500);
    ins.execute();
    // A retaining commit makes the load permanent but keeps the transaction context, so the
    // prepared insert and the open products dataset go on being used.
    dm.IBTransactionMag.commitRetaining();
    dm.IBProd.refresh();
  }
}

void fillKit(ds::MemDataSet& rows, int firstLoad) {
  rows.emptyTable();
  for (int i = 0; i < 50; ++i) {
    rows.append();
    rows.fieldByName("ID_PROD").setAsInteger(1 + (firstLoad + i) % 500);
    rows.fieldByName("QUANTITA").setAsInteger(1);
    rows.fieldByName("ID_OP").setAsString("AB");
    // Ties row i to load firstLoad + i, whose product is the one set above. The caller must leave
    // 50 loads from firstLoad on.
    rows.fieldByName("ID_CAR").setAsInteger(firstLoad + i);
    rows.fieldByName("DATA").setAsDate(QDate(2026, 3, 1));
    rows.post();
  }
}

// First load of the next block. It lives outside the benchmarks so that repetitions and both kit
// benchmarks go on from each other instead of tying the same loads at once.
int g_nextLoad = 1;

void BM_KitUnload50(benchmark::State& state) {
  stock::TDMMag& dm = *stock::DMMag();
  ds::MemDataSet rows;
  stock::CreaTabellaScarichi(rows);
  for (auto _ : state) {
    // Filling the memory table is kept out of the time, since the bare side has no such table to
    // fill.
    state.PauseTiming();
    // Blocks start at 1, 51, 101 and so on up to 19,901. At 19,951 the sum is 20,001, above
    // 20,000, so the next block starts at 1 and loads tied earlier come round again.
    if (g_nextLoad + 50 > kLoads) g_nextLoad = 1;
    fillKit(rows, g_nextLoad);
    g_nextLoad += 50;
    state.ResumeTiming();
    stock::ScriviScarichiDistinta(dm, rows);
  }
}

void BM_BareKitInserts50(benchmark::State& state) {
  stock::TDMMag& dm = *stock::DMMag();
  db::Query ins(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  ins.setSQL("insert into SCARICO (ID_SCARICO, ID_PROD, DATA, QUANTITA, ID_OP, TIPO_SCAR, ID_CAR) values "
             "(:ID, :P, '2026-03-01', 1, 'AB', '2', :C)");
  db::Query tie(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  tie.setSQL("update CARICO set ID_SCAR = :S where ID_CARICO = :C");
  for (auto _ : state) {
    if (g_nextLoad + 50 > kLoads) g_nextLoad = 1;
    for (int i = 0; i < 50; ++i) {
      // The id is drawn before the insert because it is needed twice: as the unload's key and as
      // the tie written into the load.
      const qint64 id = db::generatorValue(&dm.IBDatabaseMagaz, &dm.IBTransactionMag, "ID_SCARICO_GEN", 1);
      ins.bind("ID", id);
      ins.bind("P", 1 + (g_nextLoad + i) % 500);
      ins.bind("C", g_nextLoad + i);
      ins.execute();
      tie.bind("S", id);
      tie.bind("C", g_nextLoad + i);
      tie.execute();
    }
    g_nextLoad += 50;
    // One commit for the 50 inserts and 50 updates together, to match the kit unload.
    dm.IBTransactionMag.commitRetaining();
  }
}

}  // namespace

BENCHMARK(BM_BareLoadInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SalvaContinuaLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareKitInserts50)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_KitUnload50)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  return stockbench::RunBenchmarks(argc, argv, prepare, [] { return stock::OpenStockDataModules(); },
                                   [] { stock::FreeStockDataModules(); });
}
