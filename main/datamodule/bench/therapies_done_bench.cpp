// "Metti tutto in fatto" on a folder of 1,000 to-do chart rows, headless, against
// the same row and folder updates by bare statements (prepared once), each row's
// pair committed with commit retaining as the command commits them. Both start
// from the same rows, reset outside the timing.
//
//   build/bin/therapies_done_bench [--benchmark_repetitions=6]
#include <benchmark/benchmark.h>

#include <QDate>

#include "BenchProgram.h"
#include "DMClt.h"
#include "SqlDataSet.h"

namespace {

constexpr int kPatient = 1;
// Must equal the count given to addChartRows in patientFile(): it is the expected number of loaded
// and done rows, and the last AUTOID the bare updates touch.
constexpr int kRows = 1000;

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_done_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CITTA) values (1, 'ROSSI', 'MARIO', "
        "'B1', 0, 'Roma')");
    d.executeImmediate(
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, DOTTORE) values (1, 1, "
        "1, '0', '2024-01-01', 'AB')");
    bench::addChartRows(d, {.count = 1000, .date = "2024-03-01", .done = "'0'"});
  });
}

// Both benchmarks share this program and its patient file, so each closes the loaded patient
// before resetting the rows.
bench::Program& program() {
  static bench::Program p(patientFile());
  return p;
}

// Works over a connection of its own, which ends with the function. The folder totals go back to
// zero along with the rows.
void resetRows(const QString& file) {
  auto d = bench::openFile(file);
  d->executeImmediate("update CLINICA set FATTO = '0', DATAFATTO = null");
  d->executeImmediate("update CARTELLE set CUREFATTE = 0, CUREMATURATE = 0");
}

void BM_MettiTuttoInFatto(benchmark::State& state) {
  bench::Program& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.dm->ClosePatientData(false);
    resetRows(p.patient);
    // Loading comes after the reset, so that the dataset holds the rows as still to do.
    p.dm->CaricaPaziente(kPatient);
    if (!p.dm->IBClin->active() || p.dm->IBClin->recordCount() != kRows) state.SkipWithError("folder not loaded");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
    p.dm->ActionFattoTerExecute(0, true);
    state.PauseTiming();
    // Reads through the dataset's own transaction, so the count sees the command's changes as that
    // transaction does.
    db::Query q(p.dm->IBClin->database(), p.dm->IBClin->transaction());
    q.setSQL("select count(*) from CLINICA where FATTO = '1'");
    if (q.scalar().toInt() != kRows) state.SkipWithError("rows not done");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

void BM_BareUpdates(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->ClosePatientData(false);
  auto file = bench::openFile(p.patient);
  db::Database& d = *file;
  db::Transaction tr(&d);
  // With read_committed the transaction sees what the resetting connection has committed; nowait
  // makes a lock conflict fail at once instead of waiting.
  tr.setParams({"read_committed", "rec_version", "nowait"});
  for (auto _ : state) {
    state.PauseTiming();
    resetRows(p.patient);
    state.ResumeTiming();
    tr.startIfNeeded();
    db::Query row(&d, &tr), folder(&d, &tr);
    row.setSQL("update CLINICA set FATTO = '1', DATAFATTO = :D where CODICE_CLIENTE = :C and NUMERO_CARTELLA = 1 "
               "and AUTOID = :A");
    folder.setSQL("update CARTELLE set CUREFATTE = :F, CUREMATURATE = :M where CODICE_CLIENTE = :C and "
                  "NUMERO_CARTELLA = 1");
    row.prepare();
    folder.prepare();
    // Running totals for the folder: row 1 writes 100 and 90, row 1000 writes 100000 and 90000.
    Currency done, matured;
    for (int id = 1; id <= kRows; ++id) {
      row.bind("D", QDate::currentDate());
      row.bind("C", kPatient);
      row.bind("A", id);
      row.execute();
      done += Currency::fromInt(100);
      matured += Currency::fromInt(90);
      folder.bind("F", done.toPlainString());
      folder.bind("M", matured.toPlainString());
      folder.bind("C", kPatient);
      folder.execute();
      // Retaining keeps the transaction open after each pair, so the two prepared statements go on
      // being used for the next row.
      tr.commitRetaining();
    }
    // Ends the retained transaction before the next reset updates the same rows from another
    // connection; startIfNeeded then begins a new one.
    tr.commit();
  }
}

// Wall time is reported because waits on the database and disk would not show in CPU time.
BENCHMARK(BM_MettiTuttoInFatto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
