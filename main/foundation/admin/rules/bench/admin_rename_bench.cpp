// The account rename over three patient data files of 100,000 money rows each,
// beside the bare UPDATE statements on the same files (goal: at most 1.1 times
// their time). The files are built once under /tmp/lmadmin_rename_bench_v1.
// Each run renames the account back and forth, so both sides do the same work.
//   admin_rename_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "../../../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../../../dbcheck/tests/PatientTestFixtures.h"
#include "CodeRename.h"
#include "FbDatabase.h"

namespace {

const int kRows = 100000;
const QString kDir = QStringLiteral("/tmp/lmadmin_rename_bench_v1");

// Connections shared by both benchmarks. current is the account name now in the files, and next()
// gives the other of the two. Members are destroyed in reverse order, so shared goes before the
// config it was made on.
struct Files {
  std::unique_ptr<db::Database> config;
  std::unique_ptr<db::Transaction> shared;
  std::vector<std::unique_ptr<db::Database>> listDB;
  QString current = QStringLiteral("A1");
  QString next() const { return current == "A1" ? QStringLiteral("A2") : QStringLiteral("A1"); }
};

std::unique_ptr<db::Database> connection(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  d->setSqlDialect(1);
  return d;
}

void build() {
  QDir().mkpath(kDir);
  const QString cfg = kDir + "/config.gdb";
  QFile::copy(cfgtest::newDatabase(), cfg);
  {
    // The block closes this connection before files() opens the same file.
    auto c = pattest::open(cfg);
    pattest::execCommitted(c.get(), "insert into CONTI (SIGLA, DESCRIZIONE, TIPO) values ('A1', 'Cassa', 0)");
  }
  const QString first = kDir + "/paz1.gdb";
  QFile::copy(pattest::newFile(), first);
  {
    auto d = pattest::open(first);
    db::Transaction* tr = d->defaultTransaction();
    tr->startIfNeeded();
    db::Query q(d.get(), tr);
    q.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, CONTO, IMPORTO) "
             "values (:C, 1, :A, 2, :K, 10)");
    for (int i = 0; i < kRows; ++i) {
      // Each client gets 100 rows: row 250 belongs to client 3, and the last, 99999, to client
      // 1000.
      q.bind("C", 1 + i / 100);
      q.bind("A", i + 1);
      q.bind("K", i % 2 ? "A1" : "ZZ");  // half of the rows on another account
      q.execute();
    }
    q.close();
    tr->commit();
  }
  // Copied only after the block above has committed and closed the file, so both copies are
  // complete.
  QFile::copy(first, kDir + "/paz2.gdb");
  QFile::copy(first, kDir + "/paz3.gdb");
}

Files& files() {
  // Set up once, on the first call from either benchmark, ahead of its timed loop.
  static Files f = [] {
    // paz3.gdb is the last file build() makes, so its presence stands for the whole set.
    if (!QFile::exists(kDir + "/paz3.gdb")) build();
    Files f;
    f.config = connection(kDir + "/config.gdb");
    f.config->open();
    f.shared = std::make_unique<db::Transaction>(f.config.get());
    for (int i = 1; i <= 3; ++i) f.listDB.push_back(connection(kDir + QString("/paz%1.gdb").arg(i)));
    db::Query q(f.config.get(), f.shared.get());
    f.shared->start();
    q.setSQL("select SIGLA from CONTI where SIGLA in ('A1', 'A2')");
    // An earlier run with an odd number of renames left A2 in the files, so the name is read back
    // rather than assumed.
    f.current = q.scalar().toString().trimmed();
    return f;
  }();
  return f;
}

void BM_RenameCode(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    // The request is rebuilt in each pass, so its cost is part of the time measured.
    TCodeRename r;
    r.kind = TCodeKind::Conto;
    r.oldCode = f.current;
    r.newCode = f.next();
    r.config = f.config.get();
    r.configTr = f.shared.get();
    for (auto& d : f.listDB) r.files.push_back({d.get(), d->databaseName(), {}});
    RenameCode(r);
    // Without this the next pass would look for a name that is no longer there.
    f.current = r.newCode;
  }
}

// The same statements by hand: bound, one transaction per file, committed.
void BM_BareUpdates(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    const QString from = f.current, to = f.next();
    std::vector<std::unique_ptr<db::Transaction>> trs;
    auto run = [&](db::Database* d, db::Transaction* tr, const char* sql) {
      tr->startIfNeeded();
      db::Query q(d, tr);
      q.setSQL(QString::fromLatin1(sql));
      q.bind("NEW", to);
      q.bind("OLD", from);
      q.execute();
    };
    run(f.config.get(), f.shared.get(), "update CONTI set SIGLA = :NEW where SIGLA = :OLD");
    run(f.config.get(), f.shared.get(), "update TIPOLOGIE set CONTO = :NEW where CONTO = :OLD");
    for (auto& d : f.listDB) {
      // files() creates these connections without opening them; once open, they stay so for later
      // passes.
      if (!d->connected()) d->open();
      trs.push_back(std::make_unique<db::Transaction>(d.get()));
      for (const char* sql : {"update ANAGRAFICA set CONTO = :NEW where CONTO = :OLD",
                              "update CONTAB set CONTO = :NEW where CONTO = :OLD",
                              "update DETTAGLIOFAT set CONTO = :NEW where CONTO = :OLD"})
        run(d.get(), trs.back().get(), sql);
    }
    // No patient file commits until the updates on all three have run; trs keeps their
    // transactions alive until then.
    for (auto& t : trs) t->commit();
    // The shared transaction is kept going for the next pass, while the patient files get new
    // ones.
    f.shared->commitRetaining();
    f.current = to;
  }
}

}  // namespace

// Wall-clock time is used because time spent waiting on the database does not show as CPU time of
// this process.
BENCHMARK(BM_BareUpdates)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RenameCode)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Written out instead of BENCHMARK_MAIN so that a QCoreApplication exists while the benchmarks
// run.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
