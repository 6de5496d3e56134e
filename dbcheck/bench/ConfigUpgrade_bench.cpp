// Full upgrade of a configuration database without version to the current one,
// with 20 price lists of 50 treatments each, beside a backup and a restore of
// the same file. Run by hand, e.g.
//   ConfigUpgrade_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BenchSupport.h"
#include "ConfigSchema.h"
#include "ConfigUpgrade.h"

namespace {

void fill(db::Database& db) {
  db::Transaction tr(&db);
  db::Query q(&db, &tr);
  for (int l = 0; l < 20; ++l) {
    const QString t = l == 0 ? QString("CODICI") : QString("COD_LISTINO_%1").arg(l);
    if (l > 0) {
      q.setSQL("CREATE TABLE " + t + " (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
               "ID_COD INTEGER NOT NULL, DESCRIZIONE VARCHAR(60), PREZZO VALUTA, TEMPO VARCHAR(3), TIPO TIPOSPEC, "
               "CONVENZIONE BOOL, DOTTORE VARCHAR(2), PREZZOTOT VALUTA, PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD))");
      q.execute();
      tr.commitRetaining();
    }
    q.setSQL("INSERT INTO " + t + " (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO) "
             "VALUES (:T, :P, :I, :D, :PR, :TE)");
    for (int i = 0; i < 50; ++i) {
      q.bind("T", QString("T%1").arg(i / 2));
      q.bind("P", i % 2);
      q.bind("I", i);
      q.bind("D", QString("Prestazione %1").arg(i));
      q.bind("PR", 50.0 + i);
      q.bind("TE", "15");
      q.execute();
    }
    tr.commitRetaining();
  }
  q.close();
  tr.commit();
}

lmbench::Template& oldestFile() {
  static lmbench::Template t([](const QString& path) {
    db::Database db;
    dbcheck::CreateConfigDatabaseFile(db, path);
    dbcheck::BuildOldestConfigSchema(db);
    fill(db);
    db.close();
  });
  return t;
}

void BM_FullConfigUpgrade(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    db::Database db;
    db.setDatabaseName(oldestFile().copyInto(dir, "config.gdb"));
    db.setSqlDialect(1);
    db.setParams({"user_name=SYSDBA"});
    db.open();
    state.ResumeTiming();
    const auto r = dbcheck::UpgradeConfigDatabase(db, nullptr);
    state.PauseTiming();
    const QString current = QString::number(dbcheck::ConfigCurrentVersion);
    const bool reached = r.finalVersion == current && dbcheck::ReadConfigVersion(db) == current;
    db.close();
    if (!reached) {
      // The timer stays paused: a skipped benchmark may not resume it.
      state.SkipWithError("the upgrade did not reach the current version");
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullConfigUpgrade)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The raw engine work on the same file: backup and restore (gbak).
void BM_ConfigBackupRestore(benchmark::State& state) { lmbench::backupAndRestore(state, oldestFile()); }
BENCHMARK(BM_ConfigBackupRestore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return lmbench::runBenchmarks(argc, argv); }
