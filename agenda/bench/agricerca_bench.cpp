// Finding appointments:
//  - a text search over 20 agendas of 20,000 appointments each, against the bare
//    statements of the same rows (every column read; goal: at most 1.3 times);
//  - a 30-day free-slot search of one agenda, against the bare statement of the
//    same rows (goal: at most 1.3 times).
// The file is built once under /tmp/lmagenda_bench_search_v1.
//   agricerca_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "AgendaBenchFile.h"
#include "BenchSupport.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

const QString kDir = QStringLiteral("/tmp/lmagenda_bench_search_v1");
const QDate kFirst(2000, 1, 3);
// The search starts 400 days after the first day given to the file, so the date condition has rows
// to reject.
const QDate kFrom = kFirst.addDays(400);
const QString kTesto = QStringLiteral("Paziente 1234");
const QString kOrari = QStringLiteral("[Orari]\r\nOra Iniziale=08.00\r\nOra Finale=17.30\r\nIntervallo=30\r\n");

const QString& file() {
  // The number of agendas here must cover the loop to 20 in BM_RicercaBare and the index 3 of the
  // free-slot pair.
  static const QString path = agbench::agendaFile(kDir + "/ricerca.fdb", 20, 20000, kFirst, QTime(8, 0), kOrari, true);
  return path;
}

class Silent : public ui::Prompter {
public:
  // Every question gets Ok without a dialog, which lets the benchmarks run with nobody at the
  // screen.
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

TDM1& dm() {
  static TDM1& m = agbench::dataModule(file());
  return m;
}

void BM_RicercaBare(benchmark::State& state) {
  TDM1& m = dm();
  db::Database& d = *m.listDB.front();
  db::Transaction tr(&d);
  // Each statement sees the rows committed when it starts, and a lock conflict fails at once
  // instead of adding waiting time to the measure.
  tr.setParams({"read_committed", "rec_version", "nowait"});
  int rows = 0;
  for (auto _ : state) {
    for (int a = 0; a < 20; ++a) {
      tr.start();
      db::Query q(&d, &tr);
      // In Firebird "containing" finds the text anywhere and ignores case, so "Paziente 1234" also
      // matches "Paziente 12345". Only a lower date bound is set, as in the criteria of
      // BM_Ricerca.
      q.setSQL("select * from " + agbench::table(a) + " where APPUNT containing :V and DATA >= :D1");
      q.bind("V", kTesto);
      q.bind("D1", kFrom);
      q.execute();
      // Reading each value through DoNotOptimize keeps the compiler from dropping the reads as
      // unused.
      rows += agbench::readAll(q, [](const QVariant& v) { benchmark::DoNotOptimize(v); });
      tr.commit();
    }
  }
  if (rows == 0) state.SkipWithError("nessuna riga");
}

void BM_Ricerca(benchmark::State& state) {
  TDM1& m = dm();
  // The result set and the criteria are made once, outside the loop; every search is handed the
  // same set.
  ds::MemDataSet t;
  TDM1::TCriteriRicerca c;
  c.dal = kFrom;
  c.testo = kTesto;
  for (auto _ : state) {
    m.RicercaAppuntamenti(c, t);
    if (t.recordCount() == 0) state.SkipWithError("nessuna riga");
  }
}

void BM_LiberiBare(benchmark::State& state) {
  TDM1& m = dm();
  db::Database& d = *m.listDB.front();
  db::Transaction tr(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  int rows = 0;
  for (auto _ : state) {
    tr.start();
    db::Query q(&d, &tr);
    // Only the day, hour and length are read, not the whole row. Table 3 and the two dates must
    // stay equal to those in BM_Liberi, or the ratio compares different rows.
    q.setSQL("select DATA, ORA, TEMPO from " + agbench::table(3) + " where DATA between :D1 and :D2");
    q.bind("D1", kFrom);
    // Both bounds are included, so adding 30 days covers 31 dates.
    q.bind("D2", kFrom.addDays(30));
    q.execute();
    rows += agbench::readAll(q, [](const QVariant& v) { benchmark::DoNotOptimize(v); });
    tr.commit();
  }
  if (rows == 0) state.SkipWithError("nessuna riga");
}

void BM_Liberi(benchmark::State& state) {
  TDM1& m = dm();
  TDM1::TRicercaLiberi r;
  r.dal = kFrom;
  r.al = kFrom.addDays(30);
  r.ora = QTime(7, 30);  // before the first appointment of each day: every day is free
  // The same index as agbench::table(3) in the bare select.
  r.agenda = 3;
  r.soloAttivi = false;
  for (auto _ : state) {
    const auto found = m.CercaOrariLiberi(r);
    // An empty answer is an error here, since the chosen hour should find free days; otherwise a
    // search that finds nothing would pass for a fast one.
    if (found.empty()) state.SkipWithError("nessun giorno");
  }
}

}  // namespace

// Real time is measured because the process may be waiting for the database, which its own CPU
// time would not show. Each benchmark runs for at least two seconds.
BENCHMARK(BM_RicercaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ricerca)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LiberiBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Liberi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Silent silent;
  ui::setPrompter(&silent);
  benchmark::Initialize(&argc, argv);
  file();
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* a, const char* b) {
    // Gives 0.0 when either benchmark was left out, for example by a filter, instead of dividing
    // by a time that does not exist.
    return reporter.best.count(a) && reporter.best.count(b) ? reporter.best[a] / reporter.best[b] : 0.0;
  };
  printf("Ricerca testo 20 agende / select nudi: %.2f (obiettivo <= 1.3)\n", ratio("BM_Ricerca", "BM_RicercaBare"));
  printf("Primo orario libero 30 giorni / select nudo: %.2f (obiettivo <= 1.3)\n", ratio("BM_Liberi", "BM_LiberiBare"));
  benchmark::Shutdown();
  // Silent is a local of main, so the global pointer is cleared before the object goes away.
  ui::setPrompter(nullptr);
  return 0;
}
