// Upgrade 100 -> 151 of a file with many patients and chart rows. Not a timed
// test: run by hand. Sizes: LM_BENCH_PATIENTS (100000), LM_BENCH_ROWS (1000000).
#include "BenchSupport.h"

#include <Folders.h>
#include <PatientFixture.h>
#include <PatientUpgrade.h>

#include <QTemporaryDir>

static void BM_PatientUpgrade100To151(benchmark::State& state) {
  const int patients = qEnvironmentVariableIntValue("LM_BENCH_PATIENTS") > 0
                           ? qEnvironmentVariableIntValue("LM_BENCH_PATIENTS") : 100000;
  const int rows = qEnvironmentVariableIntValue("LM_BENCH_ROWS") > 0
                       ? qEnvironmentVariableIntValue("LM_BENCH_ROWS") : 1000000;
  dbcheck::setPatientUpgradeLogSink([](const dbcheck::UpgradeLogEntry&) {});
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    dbcheck::CreatePatientFileAt100(path, settings::programFolder());
    db::Database d;
    lmbench::openPatientFile(d, path);
    dbcheck::FillPatientFile(&d, patients, rows);
    state.ResumeTiming();
    dbcheck::UpgradePatientFile(&d, nullptr, {});
    state.PauseTiming();
    d.close();
    state.ResumeTiming();
  }
  state.counters["patients"] = patients;
  state.counters["chart_rows"] = rows;
}
BENCHMARK(BM_PatientUpgrade100To151)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) { return lmbench::runBenchmarks(argc, argv); }
