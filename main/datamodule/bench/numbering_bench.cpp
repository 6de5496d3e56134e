// Invoice numbers drawn by four connections at once on the loopback Firebird
// server: the numbering service (TNumberDraw: bounded wait, retry, the check
// inside the draw) against bare PR_NUM_FAT calls, each in a transaction of its
// own that waits and is retried on a conflict. Needs LM_TEST_FB_HOST and the
// other LM_TEST_FB_* variables; without them the benchmark reports an error.
//
//   build/bin/numbering_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "ConfigSchema.h"
#include "FbDatabase.h"
#include "InvoiceCounter.h"

namespace {

// One round makes 4 x 100 = 400 draws, each on the heading H1, so the four connections compete for
// the same counter.
constexpr int kConnections = 4;
constexpr int kDrawsEach = 100;

QString serverPassword() { return qEnvironmentVariable("LM_TEST_FB_PASSWORD"); }

// The first call creates the database and later calls return the stored name, or an empty string
// when no host is set. The process id in the name keeps two runs on one server apart.
QString serverFile() {
  static const QString name = [] {
    const QString host = qEnvironmentVariable("LM_TEST_FB_HOST");
    if (host.isEmpty()) return QString();
    const QString port = qEnvironmentVariable("LM_TEST_FB_PORT", "3050");
    const QString dir = qEnvironmentVariable("LM_TEST_FB_DIR", "/tmp");
    const QString n = QString("%1/%2:%3/lmnum-bench-%4.fdb").arg(host, port, dir).arg(QCoreApplication::applicationPid());
    db::Database d;
    d.setDatabaseName(n);
    d.setSqlDialect(1);
    // Creation takes its options as SQL clauses, unlike the name=value parameters that connect()
    // passes when it attaches.
    d.setParams({QString("USER \"SYSDBA\" PASSWORD \"%1\" PAGE_SIZE 4096").arg(serverPassword())});
    d.createDatabase();
    dbcheck::BuildConfigSchema(d);
    d.executeImmediate("insert into INTESTAZIONI (SIGLA, PROGRESSIVO, PROGRESSIVOV) values ('H1', 0, 0)");
    return n;
  }();
  return name;
}

std::unique_ptr<db::Database> connect() {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(serverFile());
  d->setSqlDialect(1);
  d->setParams({"user_name=SYSDBA", "password=" + serverPassword()});
  d->open();
  return d;
}

// Each attempt has a transaction of its own. A draw counts only once its commit has gone through,
// and after an error the loop starts again with a new transaction.
void bareDraw(db::Database& d) {
  for (;;) {
    db::Transaction tr(&d);
    tr.setParams({"read_committed", "rec_version", "write", "wait"});
    tr.setDefaultAction(db::TxAction::Rollback);
    try {
      db::Query q(&d, &tr);
      q.setSQL("EXECUTE PROCEDURE PR_NUM_FAT(:SIGLA)");
      q.bind("SIGLA", QStringLiteral("H1"));
      q.execute();
      q.next();
      q.close();
      tr.commit();
      return;
    } catch (const db::Error&) {
      tr.rollback();
    }
  }
}

template <class Draw>
void run(benchmark::State& state, Draw draw) {
  if (serverFile().isEmpty()) {
    state.SkipWithError("no Firebird server on loopback (LM_TEST_FB_HOST)");
    return;
  }
  std::vector<std::unique_ptr<db::Database>> conns;
  // The connections are opened before the timed loop, so the cost of attaching stays out of the
  // result.
  for (int i = 0; i < kConnections; ++i) conns.push_back(connect());
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kConnections; ++i)
      threads.emplace_back([&, i] {
        // Thread i uses conns[i] alone, so no connection is shared between threads.
        for (int k = 0; k < kDrawsEach; ++k) draw(*conns[i]);
      });
    // Joining inside the round makes its time that of the slowest thread.
    for (auto& t : threads) t.join();
  }
  // The total is divided by the elapsed time: 5 rounds x 4 connections x 100 draws give 2,000
  // draws over the measured seconds.
  state.counters["draws/s"] =
      benchmark::Counter(double(state.iterations()) * kConnections * kDrawsEach, benchmark::Counter::kIsRate);
}

void BM_BarePrNumFat(benchmark::State& state) { run(state, bareDraw); }
void BM_NumberingService(benchmark::State& state) {
  run(state, [](db::Database& d) {
    TNumberDraw draw(d);
    draw.Draw(QStringLiteral("H1"), TCounterKind::Invoice);
    draw.Commit();
  });
}

BENCHMARK(BM_BarePrNumFat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NumberingService)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The connections opened in run() are gone by now, as they belong to its local vector, and the
  // database can be dropped.
  if (!serverFile().isEmpty()) {
    db::Database d;
    d.setDatabaseName(serverFile());
    d.setParams({"user_name=SYSDBA", "password=" + serverPassword()});
    d.open();
    d.dropDatabase();
  }
  return 0;
}
