// "Visione Tabellare" on a folder of 2,000 chart rows: the rows read and the window built and
// shown with all of them, against the bare select of the same rows (every column of every row
// read). Goal: at most 1.3 times. The patient file is built once into /tmp
// (lmregistry_bench_charttable_v1.fdb).
//
//   build/bin/charttable_bench [--benchmark_repetitions=6]
#include <QTableView>

#include "../../datamodule/bench/BenchProgram.h"
#include "ChartToolDialogs.h"
#include "DMClt.h"
#include "GridView.h"
#include "SqlDataSet.h"

namespace {

constexpr int kTableRows = 2000;

bench::Program& program() {
  static bench::Program p(bench::patientFile("lmregistry_bench_charttable_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    bench::ChartRows rows;
    rows.count = kTableRows;
    bench::addChartRows(d, rows);
  }));
  return p;
}

void BM_TableView2000(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.CaricaPaziente(1);
  if (!dm.IBClin->active()) return state.SkipWithError("patient not loaded");
  for (auto _ : state) {
    dm.IBClin->close();
    dm.IBClin->open();
    TClinTabellareDlg d(dm, true);
    d.show();
    QCoreApplication::processEvents();
    if (d.cxGrid1ClinTabel->table()->model()->rowCount() != kTableRows) state.SkipWithError("rows missing");
  }
  dm.ClosePatientData(false);
}
BENCHMARK(BM_TableView2000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareSelect2000(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.CaricaPaziente(1);
  const QString sql = dm.IBClin->selectSQL();
  db::Database* database = dm.IBClin->database();
  db::Transaction* tr = dm.IBClin->transaction();
  for (auto _ : state) {
    db::Query q(database, tr);
    q.setSQL(sql);
    q.bind("codice_cliente", 1);
    q.bind("numero_cartella", 1);
    q.execute();
    int rows = 0;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      ++rows;
    }
    if (rows != kTableRows) state.SkipWithError("rows missing");
  }
  dm.ClosePatientData(false);
}
BENCHMARK(BM_BareSelect2000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
