// CaricaPaziente of a folder with 1,000 chart rows and 500 money rows (patient 1) and of
// one ten times as large (patient 2: 10,000 and 5,000), headless (no main window), against
// the statements the load runs, each fetched to its end on a connection of its own (the
// folder's own from the data module's select texts); and the folder totals recomputed on
// that loaded, unchanged folder against SQL aggregates of the same sums. The load of the
// larger folder should cost ten times the smaller one's, no more. And the load of one patient
// in files of 10,000 and 300,000 patients, against the same statements there: the
// load should not grow with the file. The configuration database
// and the patient file are built once into /tmp (lmdatamodule_bench_*.fdb) and copied.
//
//   build/bin/load_patient_bench [--benchmark_repetitions=6]
#include <map>

#include "BenchProgram.h"
#include "DMClt.h"
#include "SqlDataSet.h"

namespace {

constexpr int kPatient = 1;

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_patient_v2.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (2, 'BIANCHI', 'LUCA', 0)");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) "
                       "values (2, 1, 1, '0', '2024-01-01')");
    for (int patient : {1, 2}) {
      const int scale = patient == 1 ? 1 : 10;
      bench::addChartRows(d, {.count = 1000 * scale, .patient = patient, .date = "2021-03-01"});
      d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, DESCRIZIONE)
      VALUES (%2, 1, :I + 1, IIF(MOD(:I, 4) = 3, 12, MOD(:I, 4)), %3, '2021-04-01', 50, 'Movimento ' || :I);
    I = I + 1;
  END
END)").arg(500 * scale).arg(patient).arg(patient == 1 ? ":I" : "'B' || :I"));  // numbers of one space
    }
  });
}

bench::Program& program() {
  static bench::Program p(patientFile());
  return p;
}

// A file of `patients` patients, each with a folder and a note, the one loaded (the
// middle one) with 1,000 chart rows and 500 money rows as patient 1 above.
constexpr int kLargeFiles[] = {10000, 300000};
int middle(int patients) { return patients / 2; }
bench::Program& largeProgram(int patients) {
  static std::map<int, std::unique_ptr<bench::Program>> programs;
  auto& p = programs[patients];
  if (p) return *p;
  const QString name = QString("lmdatamodule_bench_patients_%1.fdb").arg(patients);
  p = std::make_unique<bench::Program>(bench::patientFile(name, [patients](db::Database& d) {
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CITTA)
      VALUES (:I, 'COGNOME' || :I, 'NOME' || MOD(:I, 997), 'B' || :I, 0, 'Roma');
    INSERT INTO CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA)
      VALUES (:I, 1, 1, '0', '2024-01-01');
    INSERT INTO NOTE (ID_NOTE, CODICE_CLIENTE, DATA, VIS_CLINICA) VALUES (:I, :I, '2024-01-01', '0');
    I = I + 1;
  END
END)").arg(patients));
    bench::addChartRows(d, {.count = 1000, .patient = middle(patients)});
    d.executeImmediate(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 500) DO BEGIN "
                               "INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, "
                               "DESCRIZIONE) VALUES (%1, 1, :I + 1, MOD(:I, 2), :I, '2021-04-01', 50, 'Movimento ' || :I); "
                               "I = I + 1; END END")
                           .arg(middle(patients)));
  }));
  return *p;
}

// A connection of its own to the program's patient file, with the program's transaction kind.
void connectBench(bench::Program& p, db::Database& d, db::Transaction& tr) {
  d.setDatabaseName(p.patient);
  d.setParams({"user_name=SYSDBA", "password=masterkey"});
  d.setSqlDialect(1);
  d.open();
  tr.setDatabase(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
}

// range(0): the patient (1: 1,000 chart rows, 2: 10,000); range(1) = 1: every row of the
// folder's datasets is fetched too, as the grids showing them all would; 0: the load alone
// (rows are fetched as they are reached).
// Closes the loaded patient; a load found incomplete stops the benchmark (before the
// clock is resumed: the benchmark library refuses to resume after an error).
bool closeLoaded(benchmark::State& state, bench::Program& p, bool loaded) {
  p.dm->ClosePatientData(false);
  p.dm->dxAlertWindowManager1->CloseAll();
  if (!loaded) state.SkipWithError("folder not loaded");
  return loaded;
}

void BM_CaricaPaziente(benchmark::State& state) {
  bench::Program& p = program();
  const int patient = int(state.range(0));
  const bool allRows = state.range(1) == 1;
  for (auto _ : state) {
    p.dm->CaricaPaziente(patient);
    if (allRows)
      for (ds::DataSet* d : {static_cast<ds::DataSet*>(p.dm->IBClin), static_cast<ds::DataSet*>(p.dm->IBContabPag),
                             static_cast<ds::DataSet*>(p.dm->IBContabFat), static_cast<ds::DataSet*>(p.dm->IBContabScad),
                             static_cast<ds::DataSet*>(p.dm->IBContabDep)})
        d->fetchAll();
    state.PauseTiming();
    if (!closeLoaded(state, p, p.dm->IBClin->recordCount() == 1000 * (patient == 1 ? 1 : 10) &&
                                   p.dm->IBContabPag->recordCount() != 0))
      break;
    state.ResumeTiming();
  }
}

// Every statement the load runs on the patient file, each fetched to its end
// (rows not decoded), and the lock taken and released as the load and the close do.
// The load prepares its counts and its folder choice anew each time; its datasets keep
// their prepared selects from one load to the next, so those are prepared here once.
void rawSelects(benchmark::State& state, bench::Program& p, int patient) {
  db::Database d;
  db::Transaction tr;
  connectBench(p, d, tr);
  const char* perLoad[] = {
      "select modulo,numero_cartella from cartelle where codice_cliente = :C and disattiva = '0' order by "
      "View_order,Data_Apertura desc",
      "select count(codice_cliente) from prescrizioni where codice_cliente = :C and IDTIPO <= 2",
      "select count(codice_cliente) from immagini where codice_cliente = :C",
      "select count(codice_cliente) from implant where codice_cliente = :C",
      "select count(codice_cliente) from sondaggi where codice_cliente = :C",
      "select count(codice_cliente) from documenti where codice_cliente = :C and evidenzia = '1'",
      "select count(codice_cliente) from documenti where codice_cliente = :C and icona = -1",
      "select count(in_richiamo) as IN_RICHIAMO from richiami where in_richiamo = 1 and codice_cliente= :C",
  };
  const char* datasets[] = {
      "select * from anagrafica where codice_cliente = :C",
      "select * from CARTELLE where codice_cliente = :C order by View_order, Data_Apertura desc",
      "select * from ANAMNESI where codice_cliente = :C",
      "select * from  DOCUMENTI where codice_cliente = :C and ((icona <> -1)  and (icona<>-3) and (icona<>-5) or "
      "(icona is null)) order by data,IDDOC",
      "select * from IMPOSTAZIONI",
      "select * from NOTE where codice_cliente = :C and (vis_clinica is null or vis_clinica = '0') order by data",
      "select * from NOTE where codice_cliente = :C and vis_clinica = '1' order by data desc",
      "select * from  DOCUMENTI where codice_cliente = :C and icona = -3 order by data,IDDOC",
      "select * from SClinica where codice_cliente = :C and numero_cartella = 1",
  };
  std::vector<std::unique_ptr<db::Query>> kept;
  for (const char* sql : datasets) {
    kept.push_back(std::make_unique<db::Query>(&d, &tr));
    kept.back()->setSQL(QString::fromLatin1(sql));
  }
  // The folder's rows as the data module selects them, with the kinds a patient's folder shows.
  const std::pair<ds::SqlDataSet*, int> folder[] = {{p.dm->IBClin, -1},      {p.dm->IBContabPag, 0},
                                                    {p.dm->IBContabFat, 1},  {p.dm->IBContabScad, -1},
                                                    {p.dm->IBContabDep, -1}};
  std::vector<std::pair<std::unique_ptr<db::Query>, int>> folderQueries;
  for (const auto& [dataset, kind] : folder) {
    folderQueries.emplace_back(std::make_unique<db::Query>(&d, &tr), kind);
    folderQueries.back().first->setSQL(dataset->selectSQL());
  }
  for (auto _ : state) {
    tr.startIfNeeded();
    qint64 values = 0;
    for (const char* sql : perLoad) {
      db::Query q(&d, &tr);
      q.setSQL(QString::fromLatin1(sql));
      q.bind("C", patient);
      q.execute();
      while (q.next()) ++values;  // fetched, not decoded: the datasets decode only what is read
      q.close();
    }
    for (auto& q : kept) {
      if (q->paramNames().contains("C")) q->bind("C", patient);
      q->execute();
      while (q->next()) ++values;
      q->close();
    }
    for (auto& [q, kind] : folderQueries) {
      q->bind("CODICE_CLIENTE", patient);
      q->bind("NUMERO_CARTELLA", 1);
      if (kind >= 0) q->bind("TIPODOC", kind);
      q->execute();
      while (q->next()) ++values;
      q->close();
    }
    bench::lockAndRelease(d, tr, patient);
    tr.commit();
    benchmark::DoNotOptimize(values);
  }
}

void BM_RawSelects(benchmark::State& state) { rawSelects(state, program(), int(state.range(0))); }

// The load of one patient in files of 10,000 and 300,000 patients (range(0)), against the
// same statements on the same file: the load should not grow with the file.
void BM_CaricaPazienteArchivio(benchmark::State& state) {
  const int patients = int(state.range(0));
  bench::Program& p = largeProgram(patients);
  for (auto _ : state) {
    p.dm->CaricaPaziente(middle(patients));
    state.PauseTiming();
    if (!closeLoaded(state, p, p.dm->IBClin->recordCount() == 1000)) break;
    state.ResumeTiming();
  }
}

void BM_CaricaPazienteArchivioBare(benchmark::State& state) {
  const int patients = int(state.range(0));
  rawSelects(state, largeProgram(patients), middle(patients));
}

// The three recalculations of the folder totals on the loaded, unchanged folder
// (nothing is written), against one SQL aggregate per dataset giving the same sums.
void BM_RicalcoloTotali(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->CaricaPaziente(kPatient);
  if (p.dm->IBClin->recordCount() != 1000) state.SkipWithError("folder not loaded");
  for (auto _ : state) {
    p.dm->RecalcChartTotals();
    p.dm->RecalcAccountTotals();
    p.dm->RecalcDepositTotals();
  }
  p.dm->ClosePatientData(false);
  p.dm->dxAlertWindowManager1->CloseAll();
}

void BM_SqlAggregateTotali(benchmark::State& state) {
  bench::Program& p = program();
  db::Database d;
  db::Transaction tr;
  connectBench(p, d, tr);
  const char* sums[] = {
      "select max(VIEWID), sum(iif(STATO in (1, 3, 4), PREZZOSC, 0)), sum(iif(STATO = 2, PREZZOSC, 0)), "
      "sum(iif(coalesce(STATO, 0) = 0, PREZZO, 0)), sum(iif(coalesce(STATO, 0) = 0, PREZZOSC, 0)), "
      "sum(iif(coalesce(STATO, 0) = 0 and FATTO = '1', PREZZO, 0)), sum(iif(coalesce(STATO, 0) = 0 and FATTO = '1', PREZZOSC, 0)), "
      "sum(iif(coalesce(STATO, 0) = 0, iif(CONVENZIONE = '1', PREZZO, coalesce(PREZZO_CONV, 0)), 0)), "
      "sum(iif(FATTO = '1', iif(CONVENZIONE = '1', PREZZOSC, coalesce(PREZZO_CONV, 0)), 0)) "
      "from CLINICA where CODICE_CLIENTE = :C and NUMERO_CARTELLA = 1",
      "select sum(IMPORTO - coalesce(IMPORTO_ARROT, 0) + iif(CONIVA = '2', coalesce(IMPORTOIVA, 0), 0)), max(DATA), "
      "sum(iif(CONTO = 'REnte', IMPORTO - coalesce(IMPORTO_ARROT, 0), 0)) "
      "from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = 1 and TIPO in (0, 101)",
      "select sum(IMPORTO - coalesce(IMPORTO_ARROT, 0) + iif(CONIVA = '2', coalesce(IMPORTOIVA, 0), 0)), "
      "sum(coalesce(IMPORTO_ARROT, 0)), sum(coalesce(IMPORTOCONV, 0)) "
      "from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = 1 and TIPO = 1",
      "select sum(IMPORTO), max(DATA) from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = 1 and TIPO = 12",
  };
  for (auto _ : state) {
    tr.startIfNeeded();
    double total = 0;
    for (const char* sql : sums) {
      db::Query q(&d, &tr);
      q.setSQL(QString::fromLatin1(sql));
      q.bind("C", kPatient);
      q.execute();
      if (q.next()) total += q.variant(0).toDouble();
      q.close();
    }
    tr.commit();
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_CaricaPaziente)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RicalcoloTotali)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqlAggregateTotali)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSelects)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaricaPazienteArchivio)->Arg(kLargeFiles[0])->Arg(kLargeFiles[1])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaricaPazienteArchivioBare)->Arg(kLargeFiles[0])->Arg(kLargeFiles[1])->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
