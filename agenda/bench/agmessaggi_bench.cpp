// The data module's answers to the main program beside the bare selects of the
// same rows, over 20 agendas of 5,000 appointments each (goal: at most 1.3 times):
//  - LeggiArriviSospesi of a day with 20 arrivals per agenda;
//  - CercaAppuntamentiPazienti for 10 patient codes (500 codes in the file).
// The file is built once under /tmp/lmagenda_bench_msg_v1.
//   agmessaggi_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLocale>

#include "AgendaBenchFile.h"
#include "AgendaConfig.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

using namespace agbench;

// A folder apart from the other benchmarks, because this file gets patient codes and arrivals
// added to it.
const QString kDir = QStringLiteral("/tmp/lmagenda_bench_msg_v1");
const int kAgende = 20, kAppuntamenti = 5000;
// kArrivi is 60 days after kPrimo, so it falls within the 250 days that 5,000 appointments fill.
const QDate kPrimo(2026, 1, 1), kArrivi(2026, 3, 2);

const QString& benchFile() {
  static const QString path = [] {
    const QString p = kDir + "/agende.fdb";
    // Must be read before agendaFile, which creates the file; afterwards the answer would always
    // be that it exists. A kept file already has its codes and arrivals and skips the updates.
    const bool fresh = !QFile::exists(p);
    agendaFile(p, kAgende, kAppuntamenti, kPrimo, QTime(9, 0),
               "[Orari]\r\nOra Iniziale=09.00\r\nOra Finale=19.00\r\nIntervallo=30\r\n", false);
    if (fresh) {
      auto d = connection(p);
      d->open();
      for (int i = 0; i < kAgende; ++i) {
        // The code comes from the hour and the days since the first date: 10:00 on 3 January gives
        // 10 * 7 + 2 = 72, so P72. Minutes do not count, so 10:30 that day gets the same code.
        run(d.get(), "update " + table(i) + " set BADGE = 'P' || mod(extract(hour from ORA) * 7 + (DATA - date '2026-01-01'), 500)");
        // Marks the whole day as arrived: 20 rows in each of 20 agendas, the 400 both arrival
        // benchmarks check for.
        run(d.get(), "update " + table(i) + " set BLINK = '1', OR_ARRIVO = ORA where DATA = date '2026-03-02'");
      }
      d->close();
    }
    return p;
  }();
  return path;
}

// Gives P0, P37, P74 and so on up to P333.
QStringList badges() {
  QStringList b;
  for (int i = 0; i < 10; ++i) b << QStringLiteral("P%1").arg(i * 37);
  return b;
}

class Silent : public ui::Prompter {
public:
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

// Sets up the data module once per benchmark, outside the timed loop. The prompter is registered
// before the module reads its settings and removed after DataModuleDestroy, so questions at either
// end are answered.
struct Modulo {
  Silent silent;
  TDM1 dm;
  Modulo() {
    ui::setPrompter(&silent);
    dm.SetParamDatabase(0, false, false, benchFile(), "", dbcheck::fixtureUser(), dbcheck::fixturePassword(), "", "");
    dm.SetImpostazioni(true);
    dm.fsuoni = 0;
  }
  ~Modulo() {
    dm.DataModuleDestroy();
    ui::setPrompter(nullptr);
  }
};

// A bare connection with one transaction, as the data module keeps them.
struct Bare {
  // The connection is declared before the transaction, so it is destroyed after it; the
  // transaction holds a pointer to it.
  std::unique_ptr<db::Database> d = connection(benchFile());
  std::unique_ptr<db::Transaction> tr;
  Bare() {
    d->open();
    tr = std::make_unique<db::Transaction>(d.get());
    tr->setParams({"read_committed", "rec_version", "nowait"});
  }
};

void BM_LeggiArriviSospesi(benchmark::State& state) {
  Modulo m;
  for (auto _ : state) {
    m.dm.LeggiArriviSospesi(kArrivi);
    if (m.dm.kbmMemArrivi.recordCount() != kAgende * 20) state.SkipWithError("arrivi mancanti");
  }
}

void BM_LeggiArriviSospesiBare(benchmark::State& state) {
  Bare b;
  for (auto _ : state) {
    // One transaction covers all the agendas and is started and committed inside the timed loop.
    b.tr->start();
    int rows = 0;
    for (int i = 0; i < kAgende; ++i) {
      db::Query q(b.d.get(), b.tr.get());
      q.setSQL("select * from \"" + table(i) + "\" where blink in ('1','2','3','7') and data = :d");
      q.bind("d", kArrivi);
      q.execute();
      while (q.next()) {
        // DoNotOptimize keeps the compiler from dropping reads whose results are not used.
        benchmark::DoNotOptimize(q.value("APPUNT").asString());
        benchmark::DoNotOptimize(q.value("OR_ARRIVO").variant());
        benchmark::DoNotOptimize(q.value("ORA").variant());
        benchmark::DoNotOptimize(q.value("DATA").asDate());
        benchmark::DoNotOptimize(q.value("BLINK").asString());
        ++rows;
      }
    }
    b.tr->commit();
    if (rows != kAgende * 20) state.SkipWithError("arrivi mancanti");
  }
}

void BM_CercaAppuntamentiPazienti(benchmark::State& state) {
  Modulo m;
  const QStringList b = badges();
  for (auto _ : state) benchmark::DoNotOptimize(m.dm.CercaAppuntamentiPazienti(b, kPrimo));
}

void BM_CercaAppuntamentiPazientiBare(benchmark::State& state) {
  Bare bare;
  const QStringList b = badges();
  QStringList cond;
  // Builds BADGE = :B0, BADGE = :B1 and so on, joined with "or" in the select; the bind loop below
  // must use the same names.
  for (int i = 0; i < b.size(); ++i) cond << QStringLiteral("BADGE = :B%1").arg(i);
  const QLocale loc;
  for (auto _ : state) {
    bare.tr->start();
    QStringList out;
    for (int i = 0; i < kAgende; ++i) {
      db::Query q(bare.d.get(), bare.tr.get());
      // The comparison is strict, so appointments on kPrimo itself are left out.
      q.setSQL("select BADGE, DATA, ORA from \"" + table(i) + "\" where (" + cond.join(" or ") + ") and DATA > :D1");
      for (int k = 0; k < b.size(); ++k) q.bind(QStringLiteral("B%1").arg(k), b[k]);
      q.bind("D1", kPrimo);
      q.execute();
      // Turning dates and times into text is part of the timed work, not just the fetch.
      while (q.next())
        out << q.value(0).asString() + loc.toString(q.value(1).asDate(), "ddd d MMMM yyyy") +
                   q.value(2).variant().toTime().toString("hh:mm");
    }
    bare.tr->commit();
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

BENCHMARK(BM_LeggiArriviSospesiBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LeggiArriviSospesi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CercaAppuntamentiPazientiBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CercaAppuntamentiPazienti)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The static inside keeps the path, so the benchmarks that call it again do not rebuild
  // anything.
  benchFile();  // built before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
