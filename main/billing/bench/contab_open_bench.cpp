// The accounting folder window opened offscreen through its first paint on a
// loaded patient whose folder holds 1,000 money records (payments, invoices,
// due dates, deposits, pro-formas) and 500 chart rows. Goal: under 1 s warm.
// The patient file is built once into /tmp (lmbilling_bench_contab_v1.fdb).
//
//   build/bin/contab_open_bench [--benchmark_repetitions=5]
#include <QPixmap>
#include <QTableView>

#include "../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "MainContab.h"
#include "SqlDataSet.h"

namespace {

constexpr int kPatient = 1;

QString patientFile() {
  return bench::patientFile("lmbilling_bench_contab_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    bench::addChartRows(d, {.count = 500, .date = "2024-03-01"});
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 1000) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, DESCRIZIONE, PAGATO, CONTO)
      VALUES (1, 1, :I + 1, DECODE(MOD(:I, 5), 0, 0, 1, 1, 2, 2, 3, 12, 6), :I, CAST('2024-01-01' AS TIMESTAMP) + MOD(:I, 700),
              50, 'Movimento ' || :I, MOD(:I, 2), IIF(MOD(:I, 7) = 0, 'REnte', 'R1'));
    I = I + 1;
  END
END)");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile());
  return p;
}

void BM_OpenAccountingFolder(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->CaricaPaziente(kPatient);
  if (!p.dm->IBContabPag->active()) {
    state.SkipWithError("patient not loaded");
    return;
  }
  for (auto _ : state) {
    auto* w = new TMainContabFrm;
    w->resize(1280, 900);
    w->show();
    QCoreApplication::processEvents();
    const QPixmap painted = w->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
    state.PauseTiming();
    if (w->cxGrid1DBViewPag->model()->rowCount() == 0) state.SkipWithError("no payments shown");
    w->close();
    delete w;
    QCoreApplication::processEvents();
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAccountingFolder)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
