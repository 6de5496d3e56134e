// The ordered therapy list of a folder with 1,000 chart rows (a main therapy and
// three linked rows at a time, display numbers out of step): the chart dataset
// opened with the chart's own select and the tree made over it, against the bare
// select of the same rows fetched to the end. The patient file is built once
// into /tmp (lmdatamodule_bench_terlist_v1.fdb).
//
//   build/bin/terlist_bench [--benchmark_repetitions=6]
#include "BenchProgram.h"
#include "DataSetTreeModel.h"
#include "SqlDataSet.h"

namespace {

const char* kSelect =
    "select * from Clinica where codice_cliente = :codice_cliente\n"
    "and numero_cartella = :numero_cartella\norder by dente,autoid,terapia";

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_terlist_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (1, 'ROSSI', 'MARIO', 'B1', 0)");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) "
                       "values (1, 1, 1, '0', '2024-01-01')");
    // groups of four rows, shown in a scrambled order
    bench::addChartRows(d, {.count = 1000,
                            .date = "2021-03-01",
                            .group = "IIF(MOD(:I, 4) = 0, 0, :I - MOD(:I, 4) + 1)",
                            .viewId = "MOD(:I * 7919, 1000) + 1",
                            .moreColumns = ", COLORE, ICONA",
                            .moreValues = ", 0, MOD(:I, 3)"});
  });
}

struct Connection {
  std::unique_ptr<db::Database> d = bench::openFile(patientFile());
  db::Transaction tr;
  Connection() {
    tr.setDatabase(d.get());
    d->setDefaultTransaction(&tr);
  }
};

void BM_TreeTerapie(benchmark::State& state) {
  Connection c;
  ds::SqlDataSet clin(c.d.get(), &c.tr);
  clin.setSelectSQL(QString::fromLatin1(kSelect));
  clin.setParam("codice_cliente", 1);
  clin.setParam("numero_cartella", 1);
  ds::DataSetTreeModel tree(&clin);
  tree.setTreeFields("AUTOID", "PROGRESSIVO", "VIEWID");
  for (auto _ : state) {
    clin.close();
    clin.open();  // the tree is made again from the rows
    benchmark::DoNotOptimize(tree.rowCount());
  }
  if (tree.rowCount() != 250 || tree.nodeCount() != 1000) state.SkipWithError("tree not as built");
}

void BM_BareSelect(benchmark::State& state) {
  Connection c;
  for (auto _ : state) {
    c.tr.startIfNeeded();
    db::Query q(c.d.get(), &c.tr);
    q.setSQL(QString::fromLatin1(kSelect));
    q.bind("codice_cliente", 1);
    q.bind("numero_cartella", 1);
    q.execute();
    qint64 sum = 0;
    while (q.next()) sum += q.variant(4).toLongLong() + q.variant(5).toLongLong();
    q.close();
    c.tr.commit();
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_TreeTerapie)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
