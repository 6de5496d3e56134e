// The supplier folder opened offscreen through its first paint on a supplier
// with 2,000 invoices, 2,000 payments and 2,000 due dates: the window shown,
// the supplier loaded into it (closing the window closes him, so each round
// loads him again), every row shown ("Mostra tutto"); against the bare
// statements that read those rows in the grids' order. Goal: at most 1.5x the bare side.
// The file is built once into /tmp (lmbilling_bench_forn_v1.fdb).
//
//   build/bin/forn_open_bench [--benchmark_repetitions=5]
#include <QPixmap>
#include <QTableView>

#include "../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "MainContabForn.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

QString supplierFile() {
  return bench::patientFile("lmbilling_bench_forn_v1.fdb", [](db::Database& d) {
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (1, 'FORNITORE', 1)");
    d.executeImmediate(
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) values (1, 1, 1, '0', '2024-01-01')");
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 6000) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, DESCRIZIONE, PAGATO)
      VALUES (1, 1, :I + 1, DECODE(MOD(:I, 3), 0, 7, 1, 8, 2), :I, CAST('2022-01-01' AS DATE) + MOD(:I, 1000), 50,
              'Movimento ' || :I, MOD(:I, 2));
    I = I + 1;
  END
END)");
  });
}

// The user's folder shows every row ("Mostra tutto"), as the bare selects read them all: the
// rows lie in 2022-2024, before the default period (this year).
bench::Program& program() {
  static bench::Program p(supplierFile());
  static const bool showAll = [] {
    settings::UserRegistry reg;
    if (!reg.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\fornitori"), true)) return false;
    reg.WriteBool(QStringLiteral("MostraTutto"), true);
    return true;
  }();
  (void)showAll;
  return p;
}

void BM_OpenSupplierFolder(benchmark::State& state) {
  bench::Program& p = program();
  for (auto _ : state) {
    // the folder window, then the supplier loaded into it (closing the window closes him)
    p.dm->IsContabForn = true;
    auto* w = new TMainContabFornFrm;
    w->resize(1280, 900);
    w->show();
    p.dm->CaricaPaziente(1);
    QCoreApplication::processEvents();
    const QPixmap painted = w->grab();
    benchmark::DoNotOptimize(painted.cacheKey());
    state.PauseTiming();
    const int shown = w->cxGrid2DBTableFatF->model()->rowCount();
    w->close();
    delete w;
    QCoreApplication::processEvents();
    state.ResumeTiming();
    if (shown != 2000) {
      static std::string why;  // the message outlives the run
      why = QString("%1 invoices shown, not 2000").arg(shown).toStdString();
      state.SkipWithError(why.c_str());
      break;
    }
  }
}
BENCHMARK(BM_OpenSupplierFolder)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The bare side of the same result: the statements the folder runs for its three grids (the
// data module's own select texts, sorted as the grids show the rows), each fetched to its end,
// and the patient's lock taken and given back as the load and the close do.
void BM_BareSelects(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* d = p.dm->listDB[0].get();
  db::Transaction* tr = d->defaultTransaction();
  const std::pair<ds::SqlDataSet*, int> grids[] = {
      {p.dm->IBContabFat, 7}, {p.dm->IBContabPag, 8}, {p.dm->IBContabScad, 0}};
  for (auto _ : state) {
    tr->startIfNeeded();
    int n = 0;
    for (const auto& [grid, kind] : grids) {
      db::Query q(d, tr);
      q.setSQL(grid->selectSQL());
      q.bind("CODICE_CLIENTE", 1);
      q.bind("NUMERO_CARTELLA", 1);
      if (kind) q.bind("TIPODOC", kind);
      q.execute();
      while (q.next()) ++n;
    }
    bench::lockAndRelease(*d, *tr, 1);
    if (n != 6000) {
      state.SkipWithError("rows missing");
      break;
    }
  }
}
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
