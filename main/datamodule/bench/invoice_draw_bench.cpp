// A new invoice numbered as it is created, with every check of the draw, while five
// patient data files are listed: the counter drawn in a transaction of its own, the
// number looked for on the current file and on the four others (each opened, asked
// and closed again), the gap check. Each round gives the number back afterwards so
// the counter stays where it was. Goal: under 200 ms a draw.
//
//   build/bin/invoice_draw_bench [--benchmark_repetitions=5]
#include "BenchProgram.h"
#include "DMClt.h"
#include "SqlDataSet.h"

namespace {

QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_invoices_v1.fdb", [](db::Database& d) {
    d.executeImmediate(
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, CITTA) values "
        "(1, 'ROSSI', 'MARIO', 'B1', 0, 'RSSMRA80A01H501U', 'Roma')");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, "
                       "INTESTAZIONE) values (1, 1, 1, '0', '2024-01-01', 'H1')");
    // 2,000 invoices of earlier years and 500 of this one on the heading.
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 2500) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, INTESTAZIONE)
      VALUES (1, 1, :I + 1, 1, CAST(MOD(:I, 500) + 1 AS INTEGER), IIF(:I < 2000, DATEADD(-1 - :I / 500 YEAR TO CAST('%1-01-02' AS TIMESTAMP)),
              CAST('%1-01-02' AS TIMESTAMP)), 50, 'H1');
    I = I + 1;
  END
END)")
                           .arg(QDate::currentDate().year()));
    d.executeImmediate("SET GENERATOR COD_CONTAB_GEN TO 10000");
  });
}

void BM_NewInvoiceFiveFiles(benchmark::State& state) {
  static bench::Program p(patientFile(), 5);
  TDMClt& dm = *p.dm;
  static bool ready = [&dm] {
    dm.IBDatabaseConfig->executeImmediate("insert into INTESTAZIONI (SIGLA, PROGRESSIVO, PROGRESSIVOV) values ('H1', 500, 0)");
    dm.IBDatabaseConfig->executeImmediate("update IMP_CONTAB set INTESTAZIONE = 'H1'");
    for (ds::SqlDataSet* d : {dm.IBIntestazioni, dm.IBImpCont}) {
      d->close();
      d->open();
    }
    dm.CaricaPaziente(1);
    return dm.IBContabFat->active();
  }();
  if (!ready) {
    state.SkipWithError("the patient's invoices did not open");
    return;
  }
  for (auto _ : state) {
    dm.IBContabFat->append();
    state.PauseTiming();
    const int n = dm.IBContabFat->fieldByName("NUMERO").asInteger();
    dm.IBContabFat->cancel();
    if (n != 501) {
      state.SkipWithError(QString("number %1 drawn, 501 expected: %2").arg(n).arg(p.prompter->texts().join(" | ")).toUtf8().constData());
      break;
    }
    dm.AnnullaNuovoNumeroFatt(dm.IBContabFat, "H1", false, n);
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewInvoiceFiveFiles)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
