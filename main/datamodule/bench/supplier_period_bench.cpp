// The supplier period deletion over three data files of 50,000 money rows each
// (a third of them settled supplier rows of the period) against the bare delete
// statements of the same rows. Goal: at most 1.1x the bare deletes.
// The file is built once into /tmp (lmdatamodule_bench_period_v1.fdb); each run
// deletes from fresh copies.
//
//   build/bin/supplier_period_bench [--benchmark_repetitions=5]
#include <QTemporaryDir>

#include "BenchProgram.h"
#include "money/SupplierPeriod.h"

namespace {

QString moneyFile() {
  return bench::patientFile("lmdatamodule_bench_period_v1.fdb", [](db::Database& d) {
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (1, 'FORNITORE', 1)");
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (2, 'PAZIENTE', 0)");
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 50000) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, PAGATO)
      VALUES (IIF(MOD(:I, 6) = 5, 2, 1), 1, :I + 1, DECODE(MOD(:I, 6), 0, 8, 1, 7, 2, 2, 3, 7, 4, 2, 2),
              CAST('2023-01-01' AS DATE) + MOD(:I, 730), 10, IIF(MOD(:I, 2) = 0, '1', '0'));
    I = I + 1;
  END
END)");
  });
}

struct Files {
  QTemporaryDir tmp;
  std::vector<std::unique_ptr<db::Database>> open;
  std::vector<db::Database*> list;
  Files() {
    for (int i = 0; i < 3; ++i) {
      const QString f = tmp.filePath(QString("paz%1.fdb").arg(i));
      QFile::copy(moneyFile(), f);
      QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
      open.push_back(bench::openFile(f));
      list.push_back(open.back().get());
    }
  }
};

const money::TPeriodoForn kPeriodo{QDate(2023, 1, 1), QDate(2023, 12, 31), true, true, true};

void BM_EliminaPeriodoForn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto files = std::make_unique<Files>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(money::EliminaPeriodoForn(files->list, kPeriodo));
    state.PauseTiming();
    files.reset();
    state.ResumeTiming();
  }
}
// A deletion over three files waits seconds on the disk: two a repetition.
BENCHMARK(BM_EliminaPeriodoForn)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same rows by plain statements, one transaction per file.
void BM_BareDeletes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto files = std::make_unique<Files>();
    state.ResumeTiming();
    for (db::Database* d : files->list) {
      db::Transaction tr(d);
      tr.start();
      db::Query q(d, &tr);
      q.setSQL("delete from contab where data between '2023-01-01' and '2023-12-31' and (tipo = 8 or (tipo = 7 and "
               "pagato = '1') or (tipo = 2 and pagato = '1' and codice_cliente = 1))");
      q.execute();
      tr.commit();
    }
    state.PauseTiming();
    files.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareDeletes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
