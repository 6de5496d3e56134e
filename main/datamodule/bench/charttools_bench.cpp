// "Mostra Unione Cartelle" switched on for a patient with 20 folders, each of 200 chart
// rows and 100 money rows (payments, invoices, due dates, deposits), against the bare
// selects of the same rows (the statements the combined view opens, every column of every
// row read); switching back off is not timed. Goal: at most 1.3 times.
// The patient file is built once into /tmp (lmdatamodule_bench_charttools_v1.fdb).
//
//   build/bin/charttools_bench [--benchmark_repetitions=6]
#include "BenchProgram.h"
#include "Commands.h"
#include "chartrows/ChartTools.h"
#include "DMClt.h"

namespace {

constexpr int kFolders = 20, kChartRows = 200, kMoneyRows = 100;

QString patientFile() {
  // The file is filled once and then reused, so a change to these rows or to the constants above
  // needs a new file name to take effect.
  return bench::patientFile("lmdatamodule_bench_charttools_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (1, 'ROSSI', 'MARIO', 'B1', 0)");
    // K is never reset, so AUTOID stays unique across both tables and all folders: folder 1 takes
    // 1 to 200 for its chart rows and 201 to 300 for its money rows, folder 2 starts at 301. TIPO
    // cycles through 0, 6, 2 and 12, which gives 25 money rows of each per folder.
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE F INTEGER = 1;
DECLARE I INTEGER;
DECLARE K INTEGER = 0;
BEGIN
  WHILE (F <= %1) DO
  BEGIN
    INSERT INTO CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA)
      VALUES (1, :F, 1, '0', DATEADD(:F DAY TO CAST('2020-01-01' AS DATE)));
    I = 0;
    WHILE (I < %2) DO
    BEGIN
      K = K + 1;
      INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO,
                           PREZZO, PREZZOSC, DATA, STATO, DOTTORE, VIEWID)
        VALUES (1, :F, :K, 0, '1' || MOD(:I, 8) + 1, 'T' || MOD(:I, 40), 'Terapia ' || :I, MOD(:I, 2), 100, 90,
                '2021-03-01', 0, 'AB', :I + 1);
      I = I + 1;
    END
    I = 0;
    WHILE (I < %3) DO
    BEGIN
      K = K + 1;
      INSERT INTO CONTAB (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, TIPO, IMPORTO, DATA)
        VALUES (:K, 1, :F, DECODE(MOD(:I, 4), 0, 0, 1, 6, 2, 2, 12), 50, DATEADD(:I DAY TO CAST('2021-01-01' AS DATE)));
      I = I + 1;
    END
    F = F + 1;
  END
END)")
                           .arg(kFolders)
                           .arg(kChartRows)
                           .arg(kMoneyRows));
  });
}

bench::Program& program() {
  // Built at the first call, which comes from a running benchmark and so after run() has made the
  // application; both benchmarks then share this one data module.
  static bench::Program p(patientFile());
  return p;
}

// The one list both benchmarks go through, so that the timed view and the bare selects cover the
// same five datasets.
QList<ds::SqlDataSet*> switched(TDMClt& dm) { return {dm.IBClin, dm.IBContabPag, dm.IBContabFat, dm.IBContabScad, dm.IBContabDep}; }

void BM_CombinedViewOn(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.CaricaPaziente(1);
  if (!dm.IBClin->active()) return state.SkipWithError("patient not loaded");
  for (auto _ : state) {
    chartrows::ActionMostraUnioneExecute(dm);
    // Reads each dataset to its end, since the bare selects it is compared with also read every
    // row.
    for (ds::SqlDataSet* d : switched(dm)) d->fetchAll();
    // The chart must hold 20 * 200 = 4000 rows; a single folder would give only 200.
    if (!dm.IsUnione || dm.IBClin->fetchedCount() != kFolders * kChartRows) state.SkipWithError("combined view not shown");
    state.PauseTiming();
    // The same action toggles the view, so this second call turns it off and the next iteration
    // again measures switching on.
    chartrows::ActionMostraUnioneExecute(dm);
    state.ResumeTiming();
  }
  dm.ClosePatientData(false);
}
// Wall time also counts waiting for the database, which the CPU time of this thread would leave
// out.
BENCHMARK(BM_CombinedViewOn)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareSelects(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.CaricaPaziente(1);
  chartrows::ActionMostraUnioneExecute(dm);  // the combined statements and their parameters
  struct Statement {
    QString sql;
    QList<QPair<QString, QVariant>> params;
  };
  QList<Statement> statements;
  for (ds::SqlDataSet* d : switched(dm)) {
    // SQL and parameter values are kept in the Statement itself, because the datasets are switched
    // back before the timed loop starts.
    Statement s{d->selectSQL(), {}};
    for (const QString& name : d->paramNames()) s.params << qMakePair(name, d->paramByName(name).value());
    statements << s;
  }
  chartrows::ActionMostraUnioneExecute(dm);
  // The data module's own connection and transaction are used, so opening a connection is not part
  // of the measured time.
  db::Database* database = dm.IBClin->database();
  db::Transaction* tr = dm.IBClin->transaction();
  for (auto _ : state) {
    qint64 rows = 0;
    for (const Statement& s : statements) {
      // A new query per statement and iteration keeps the cost of preparing it inside the
      // measurement.
      db::Query q(database, tr);
      q.setSQL(s.sql);
      for (const auto& p : s.params) q.bind(p.first, p.second);
      q.execute();
      while (q.next()) {
        // Fetches each column as a variant and keeps the compiler from dropping the unused value.
        for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        ++rows;
      }
    }
    // The count runs over all five statements, so the 4000 chart rows are only a lower bound;
    // money rows come on top.
    if (rows < kFolders * kChartRows) state.SkipWithError("rows missing");
  }
  dm.ClosePatientData(false);
}
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
