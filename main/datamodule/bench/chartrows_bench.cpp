// A price-list code with two linked codes added to a loaded folder through the
// data module (three chart rows: defaults, identity drawn from COD_CLIN_GEN, price
// rule, post of each row, one commit for the three) against the same three generator
// draws and inserts, and the one commit, done bare by prepared statements. The patient file is built
// once into /tmp (lmdatamodule_bench_chartrows_v1.fdb) and copied for the run; the program's rows
// pile up across its iterations. The bare rows are deleted when their benchmark ends: the
// folder the program adds to holds only its own rows, whatever order the benchmarks run in
// (thousands of bare rows in it made each add reread a folder the program never made).
//
//   build/bin/chartrows_bench [--benchmark_repetitions=6]
#include <QDate>

#include "BenchProgram.h"
#include "../tests/PriceListFixture.h"
#include "DMClt.h"
#include "SqlDataSet.h"

namespace {

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_chartrows_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (1, 'ROSSI', 'MARIO', 'B1', 0)");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, DOTTORE) "
                       "values (1, 1, 1, '0', '2024-01-01', 'AB')");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile());
  return p;
}

void BM_AggiungiPrestazione(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->CaricaPaziente(1);
  if (!p.dm->IBClin->active()) state.SkipWithError("folder not loaded");
  auto list = pricelist::codes({{"IMPL", 0, "Impianto", 100}, {"IMPL", 1, "Vite", 200}, {"IMPL", 2, "Corona", 300}});
  for (auto _ : state) p.dm->AggiungiPrestazione("11", *list, nullptr, false);
  p.dm->ClosePatientData(false);
}

// The bare statements; with readBack also what the dataset layer adds to each post
// (a savepoint around the write, the row read back after it, the savepoint released).
void bareInserts(benchmark::State& state, bool readBack) {
  bench::Program& p = program();
  p.dm->ClosePatientData(false);
  auto file = bench::openFile(p.patient);
  db::Database& d = *file;
  db::Transaction tr(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.startIfNeeded();
  db::Query gen(&d, &tr), ins(&d, &tr);
  gen.setSQL("select gen_id(COD_CLIN_GEN, 1) from rdb$database");
  ins.setSQL(
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, DATA, "
      "FATTO, STATO, CONVENZIONE, PREZZO, PREZZOSC, DOTTORE, VIEWID) values (1, 1, :A, :P, '11', 'IMPL', :D, :DATA, "
      "'0', 0, '0', :PR, :PR, 'AB', :V)");
  db::Query savepoint(&d, &tr), release(&d, &tr), back(&d, &tr);
  savepoint.setSQL("SAVEPOINT BENCH_POST");
  release.setSQL("RELEASE SAVEPOINT BENCH_POST");
  back.setSQL("select * from CLINICA where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1 and AUTOID = :A");
  gen.prepare();
  ins.prepare();
  const char* descr[] = {"Impianto", "Vite", "Corona"};
  int view = 100000;
  int first = 0;
  for (auto _ : state) {
    int main = 0;
    for (int i = 0; i < 3; ++i) {
      gen.execute();
      gen.next();
      const int id = gen.value(0).asInteger();
      gen.close();
      if (i == 0) main = id;
      if (first == 0) first = id;
      ins.bind("A", id);
      ins.bind("P", i == 0 ? 0 : main);
      ins.bind("D", descr[i]);
      ins.bind("DATA", QDate::currentDate());
      ins.bind("PR", Currency::fromInt(100 * (i + 1)).toPlainString());
      ins.bind("V", ++view % 30000);
      if (readBack) savepoint.execute();
      ins.execute();
      if (readBack) {
        back.bind("A", id);
        back.execute();
        back.next();
        back.close();
        release.execute();
      }
    }
    tr.commitRetaining();
  }
  db::Query drop(&d, &tr);
  drop.setSQL("delete from CLINICA where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1 and AUTOID >= :A");
  drop.bind("A", first);
  drop.execute();
  tr.commit();
}

void BM_BareInserts(benchmark::State& state) { bareInserts(state, false); }
void BM_BareInsertsReadBack(benchmark::State& state) { bareInserts(state, true); }

BENCHMARK(BM_AggiungiPrestazione)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInsertsReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
