// The namesake list ("Omonimi") over three listed files of 100,000 patients each, against
// the bare statements of the same search on the same files in the same run; and the
// registry form opened and shown on a loaded patient. The files are built once into /tmp
// (lmregistry_bench_*.fdb) and copied.
//
//   build/bin/registry_bench [--benchmark_repetitions=6]
#include <QApplication>

#include "../../datamodule/bench/BenchProgram.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "ShowAnagraf.h"
#include "SqlDataSet.h"

namespace {

constexpr int kPatients = 100000;

QString patientFile() {
  return bench::patientFile("lmregistry_bench_patients_v1.fdb", [](db::Database& d) {
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CITTA, TELEFONO, DATA_DI_NASCITA)
      VALUES (:I, 'COGNOME' || MOD(:I, 5000), 'NOME' || MOD(:I, 7), 'B' || :I, 0, 'Roma', '06' || :I, '1970-01-01');
    I = I + 1;
  END
END)")
                           .arg(kPatients));
    d.executeImmediate(
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) values (1, 1, 1, '0', "
        "'2024-01-01')");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile(), 3);
  return p;
}

// A record whose namesakes are sought: COGNOME42 NOME0 (3 rows in each file, 9 in all).
ds::MemDataSet& record() {
  static ds::MemDataSet r;
  if (!r.active()) {
    r.addField("COGNOME", ds::FieldType::String, 25);
    r.addField("NOME", ds::FieldType::String, 25);
    r.addField("CODICE_CLIENTE", ds::FieldType::Integer);
    r.open();
    r.append();
    r.fieldByName("COGNOME").setAsString("cognome42");
    r.fieldByName("NOME").setAsString("nome0");
    r.post();
  }
  return r;
}

void BM_NamesakeList(benchmark::State& state) {
  bench::Program& p = program();
  ds::MemDataSet& r = record();
  for (auto _ : state) {
    TShowAnagrafDlg d;
    d.SetRecord(&r);
    d.show();  // the search runs once, when shown
    state.PauseTiming();
    if (d.kbmMemTable1->recordCount() != 9) state.SkipWithError("namesakes missing");
    d.close();
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
  (void)p;
}

// The same statement on each listed file, rows read to their end, on the program's own
// connections (their character set is the search's); a file the program keeps closed is
// attached for the statement and detached again, as the search does.
void BM_BareStatements(benchmark::State& state) {
  bench::Program& p = program();
  for (auto _ : state) {
    int rows = 0;
    for (auto& d : p.dm->listDB) {
      const bool wasConnected = d->connected();
      if (!wasConnected) d->open();
      db::Transaction tr(d.get());
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      tr.start();
      db::Query q(d.get(), &tr);
      q.setSQL(
          "select Cognome,Nome,Codice_cliente, Badge,CF,Indirizzo,Citta,Telefono,DATA_DI_NASCITA,NATO_A,TELCELL from "
          "anagrafica where Upper(Cognome) Like Upper(:Cog) and Upper(Nome) = Upper(:Nom)");
      q.bind("Cog", QStringLiteral("cognome42"));
      q.bind("Nom", QStringLiteral("nome0"));
      q.execute();
      while (q.next()) {
        for (int c = 0; c < 11; ++c) benchmark::DoNotOptimize(q.value(c).asString());
        ++rows;
      }
      q.close();
      tr.commit();
      if (!wasConnected) d->close();
    }
    if (rows != 9) state.SkipWithError("rows missing");
  }
}

void BM_FormOpenedAndShown(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->CaricaPaziente(1);
  for (auto _ : state) {
    TAnagrafDlg d;
    d.SetNuova(-1, false);
    d.show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    d.reject();
    state.ResumeTiming();
  }
  p.dm->ClosePatientData(false);
}

BENCHMARK(BM_NamesakeList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareStatements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormOpenedAndShown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
