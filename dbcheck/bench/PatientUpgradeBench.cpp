// Upgrade 100 -> 151 of a file with many patients and chart rows, beside a
// backup and a restore of the same file. Not a timed test: run by hand, e.g.
//   PatientUpgradeBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// Sizes: LM_BENCH_PATIENTS (50000), LM_BENCH_ROWS (500000); the upgrade and the copy of
// 100,000 patients and a million rows take minutes together:
//   LM_BENCH_PATIENTS=100000 LM_BENCH_ROWS=1000000 PatientUpgradeBench
#include "BenchSupport.h"

#include <Folders.h>
#include <PatientFixture.h>
#include <PatientUpgrade.h>

namespace {

int sizeFrom(const char* variable, int fallback) {
  const int v = qEnvironmentVariableIntValue(variable);
  return v > 0 ? v : fallback;
}

const int kPatients = sizeFrom("LM_BENCH_PATIENTS", 50000);
const int kRows = sizeFrom("LM_BENCH_ROWS", 500000);

// Filling half a million rows takes minutes: the file is built once and kept.
lmbench::Template& fileAt100() {
  static lmbench::Template t(
      [](const QString& path) {
        dbcheck::CreatePatientFileAt100(path, settings::programFolder());
        db::Database d;
        lmbench::openPatientFile(d, path);
        {
          // Half a million rows: written without forced writes, synced once at the end.
          db::ForcedWritesOff fast(d);
          dbcheck::FillPatientFile(&d, kPatients, kRows);
          fast.restore();
        }
        d.close();
      },
      QString("lmdbcheck_bench_patients100_%1_%2_v1.fdb").arg(kPatients).arg(kRows));
  return t;
}

void BM_PatientUpgrade100To151(benchmark::State& state) {
  dbcheck::setPatientUpgradeLogSink([](const dbcheck::UpgradeLogEntry&) {});
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString path = fileAt100().copyInto(dir, "bench.fdb");
    db::Database d;
    lmbench::openPatientFile(d, path);
    state.ResumeTiming();
    dbcheck::UpgradePatientFile(&d, nullptr, {});
    state.PauseTiming();
    const QString version = dbcheck::readPatientFileVersion(&d, nullptr);
    if (version != QString::number(dbcheck::CurrentPatientFileVersion))
      state.SkipWithError(qPrintable("upgrade ended at " + version));
    d.close();
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
  state.counters["patients"] = kPatients;
  state.counters["chart_rows"] = kRows;
}
BENCHMARK(BM_PatientUpgrade100To151)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The raw engine work on the same file: backup and restore (gbak).
void BM_PatientBackupRestore(benchmark::State& state) { lmbench::backupAndRestore(state, fileAt100()); }
BENCHMARK(BM_PatientBackupRestore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return lmbench::runBenchmarks(argc, argv); }
