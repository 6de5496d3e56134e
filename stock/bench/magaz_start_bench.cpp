// The stock program's start up to a usable window (both data modules, the section
// and the lists of a stock file at the current version holding 10,000 products),
// beside the same work run bare: the two connections and the selects the start
// runs (goal: at most 1.5 times).
//   magaz_start_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "BenchFolder.h"
#include "FbDatabase.h"
#include "MagazMain.h"
#include "StockDataModules.h"
#include "dbNameUtils.h"

namespace {

const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_bench"));
// The same four selects as TDMClt's datasets, with PWD last because the section check reads it
// after the others. If the module's SQL changes, this list must follow, or the two benchmarks
// compare unequal work.
const QStringList kConfigSelects = {"select * from OPERATORI", "select * from INTESTAZIONI",
                                    "select ALIASP,NO_STAMPEFR4 from IMP_CLINICA", "select * from PWD"};
const QStringList kStockSelects = {"select first 1 VERSIONE from IMP order by ID", "select * from IMP", "select * from IVA",
                                   "select * from CATEGORIE", "select * from DESTINATARI where tipo = 0",
                                   "select * from DITTE", "select * from RAPPRESENTANTI",
                                   "select * from DESTINATARI where tipo = 1", "select * from DESTINATARI where tipo = 2"};

// One insert, set once and bound again for each row, gives products 1 to 10000: product 7 gets
// code P7 and name "Prodotto 7", with its quantities at zero.
void prepare() {
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME, QCARICO, QSCARICO, QPERDITA, QCARICO_INIZ) "
             "values (:ID, :C, :N, 0, 0, 0, 0)");
    for (int i = 1; i <= 10000; ++i) {
      q.bind("ID", i);
      q.bind("C", QString("P%1").arg(i));
      q.bind("N", QString("Prodotto %1").arg(i));
      q.execute();
    }
  });
}

void BM_MagazStart(benchmark::State& state) {
  for (auto _ : state) {
    stock::TMagazMain wnd;
    if (!wnd.Start() || !stock::DMMag()->IBDatabaseMagaz.connected()) state.SkipWithError("not started");
    // Freed inside the timed loop, so the teardown is measured here just as closing both
    // connections is in BM_Bare, and the next iteration has to open the modules again.
    stock::FreeStockDataModules();
  }
}

// Rows are fetched to the end though no column is read: a select that is only executed would leave
// out the cost of its rows.
void selectAll(db::Database& d, db::Transaction& tr, const QStringList& selects) {
  for (const QString& sql : selects) {
    db::Query q(&d, &tr);
    q.setSQL(sql);
    q.execute();
    while (q.next()) {
    }
  }
}

void BM_Bare(benchmark::State& state) {
  for (auto _ : state) {
    db::Database cfg;
    db::Transaction ctr(&cfg);
    cfg.setDefaultTransaction(&ctr);
    SetupConfigDatabase(cfg);
    cfg.open();
    selectAll(cfg, ctr, kConfigSelects);
    db::Database mag;
    db::Transaction mtr(&mag);
    mtr.setParams({"read_committed", "rec_version", "nowait"});
    mag.setDefaultTransaction(&mtr);
    mag.setSqlDialect(3);
    mag.setDatabaseName(BuildDatabaseName(QString(), "MAGAZZINO.GDB", 0));
    SetDatabaseParams(mag, "Database Mag");
    mag.open();
    selectAll(mag, mtr, kStockSelects);
    // Both transactions end while their connections are still open.
    mtr.commit();
    ctr.commit();
    mag.close();
    cfg.close();
  }
}

}  // namespace

// Wall-clock time decides, so waits outside this thread's CPU time count too; each benchmark runs
// for at least three seconds.
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MagazStart)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) { return stockbench::RunBenchmarks(argc, argv, prepare); }
