// The day reminders: the search of one week over 20 agendas of 5,000
// appointments each (every one with a patient code), against the bare statements
// of the same rows (goal: at most 1.2 times).
// The file is built once under /tmp/lmagenda_bench_promemoria_v1.
//   agpromemoria_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "AgendaBenchFile.h"
#include "AgendaConfig.h"
#include "BenchSupport.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

const QString kDir = QStringLiteral("/tmp/lmagenda_bench_promemoria_v1");
const QDate kFirst(2000, 1, 3);
const QDate kFrom = kFirst.addDays(100);
const QDate kTo = kFrom.addDays(6);
const QString kOrari = QStringLiteral("[Orari]\r\nOra Iniziale=08.00\r\nOra Finale=17.30\r\nIntervallo=30\r\n");

// The static initialiser runs on the first call only, so later calls just return the path.
const QString& file() {
  static const QString path = [] {
    const QString p = agbench::agendaFile(kDir + "/promemoria.fdb", 20, 5000, kFirst, QTime(8, 0), kOrari, true);
    auto d = agbench::connection(p);
    d->open();
    // Only rows still without a BADGE are updated, so a file that already has its codes keeps
    // them. The code is "P" and six characters from the tenth on: "Paziente 1234" gives "P1234".
    for (int a = 0; a < 20; ++a)
      agbench::run(d.get(), "update " + agbench::table(a) + " set BADGE = 'P' || substring(APPUNT from 10 for 6) where BADGE is null");
    d->close();
    return p;
  }();
  return path;
}

class Silent : public ui::Prompter {
public:
  // Answers at once, so that no question can hold up an unattended run.
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

TDM1& dm() {
  // Created on first use and then shared, so both benchmarks read through the same data module.
  static TDM1& m = agbench::dataModule(file());
  return m;
}

void BM_PromemoriaBare(benchmark::State& state) {
  TDM1& m = dm();
  db::Database& d = *m.listDB.front();
  db::Transaction tr(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  int rows = 0;
  for (auto _ : state) {
    for (int a = 0; a < 20; ++a) {
      const QString t = agbench::table(a);
      // Start and commit lie inside the timed loop, once per agenda, so their cost belongs to the
      // reference time.
      tr.start();
      db::Query q(&d, &tr);
      // Both ends of "between" count, so kTo at six days after kFrom makes seven days. The inner
      // select looks up the hour again for the same code, day and hour.
      q.setSQL("Select distinct BADGE,appunt,data, (select first 1 ora from " + t +
               " b where a.badge=b.badge and a.ora = b.ora and a.data=b.data order by ora) as ora from\n" + t +
               "\na where data between :d1 and :d2 and ((badge is not null) and (badge <> ''))");
      q.bind("d1", kFrom);
      q.bind("d2", kTo);
      q.execute();
      rows += agbench::readAll(q, [](const QVariant& v) { benchmark::DoNotOptimize(v); });
      tr.commit();
    }
  }
  // The count grows over all iterations; zero means that nothing was read and the time would be
  // worthless.
  if (rows == 0) state.SkipWithError("nessuna riga");
}

void BM_Promemoria(benchmark::State& state) {
  TDM1& m = dm();
  QStringList agende;
  // The names run from "Agenda 0" to "Agenda 19" and are built before the loop, outside the
  // measured time.
  for (int a = 0; a < 20; ++a) agende << QStringLiteral("Agenda %1").arg(a);
  for (auto _ : state) {
    const QString list = m.ListaPromemoria(kFrom, kTo, agende);
    if (list.isEmpty()) state.SkipWithError("nessuna riga");
    benchmark::DoNotOptimize(list);
  }
}

}  // namespace

BENCHMARK(BM_PromemoriaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Promemoria)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Silent silent;
  ui::setPrompter(&silent);
  benchmark::Initialize(&argc, argv);
  // Called before the benchmarks run, so that building the file never falls into a measured time.
  file();
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* a, const char* b) {
    // Both names are looked up first, because operator[] would add a missing one with time zero. A
    // filtered run therefore prints 0.00; 12 ms against 10 ms prints 1.20.
    return reporter.best.count(a) && reporter.best.count(b) ? reporter.best[a] / reporter.best[b] : 0.0;
  };
  printf("Promemoria settimana 20 agende / select nudi: %.2f (obiettivo <= 1.2)\n",
         ratio("BM_Promemoria", "BM_PromemoriaBare"));
  benchmark::Shutdown();
  ui::setPrompter(nullptr);
  return 0;
}
