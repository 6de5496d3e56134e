// A credit note made from a 200-line invoice (CreaDaFattura: the source's row and
// lines read, the lines composed into the editor and the totals computed) against
// the bare selects it runs (goal at most 1.5x).
//
//   build/bin/creditnote_bench [--benchmark_repetitions=3]
#include "../../datamodule/bench/BenchProgram.h"

#include "DMClt.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "RegFat.h"
#include "SqlDataSet.h"

namespace {

// Times filling a credit note from a stored invoice, then the two bare selects behind it, on one
// shared program and patient file. The file is seeded with a single source invoice, and both
// benchmarks fail their run unless they see exactly its line count, so the two times compare equal
// work.
constexpr int Lines = 200;
constexpr int Source = 9000;

QString patientFile() {
  return bench::patientFile("lmbilling_bench_creditnote_v1.fdb", [](db::Database& d) {
    bench::addPatientFolder(d);
    // The amount must stay in step with the lines below: 200 lines at 80 each make 16000.
    d.executeImmediate(QString("INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, TIPOFAT, DATA, NUMERO, "
                               "APICE, INTESTAZIONE, IMPORTO, IMPORTOIVA) VALUES (1, 1, %1, 1, 'S', '2024-02-01', '12', "
                               "'/A', 'H1', 16000, 0)")
                           .arg(Source));
    // Chained arg calls fill the lowest marker first: %1 takes the 200 lines, %2 the invoice id
    // 9000.
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, TERAPIA,
                              IDTER, PREZZO_CONV)
      VALUES (1, 1, %2, :I + 1, 'Otturazione', 80, 1, 'OTT', :I + 1, 0);
    I = I + 1;
  END
END)")
                           .arg(Lines)
                           .arg(Source));
    // Ids drawn from this generator start past 9000, so a new row cannot collide with the source
    // invoice.
    d.executeImmediate("SET GENERATOR COD_CONTAB_GEN TO 10000");
  });
}

bench::Program& program() {
  static bench::Program p(patientFile(), 1);
  // A static initializer runs once, after p is built, so both benchmarks share one load of the
  // patient and settings.
  static bool ready = [] {
    bench::loadPatientOnH1(*p.dm, "update IMP_CONTAB set INTESTAZIONE = 'H1', TIPO = 2, TESTO = 0, NOSCONTO = '1', "
                                  "BOLLO = 2, IMPMINBOLLO = 77.47, NOBOLLO = '1', IVA = 22, RA = 20, NOCHECKNUMFATT = 1");
    return true;
  }();
  Q_UNUSED(ready);
  return p;
}

void BM_CreditNote(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  dm.IBContabFat->append();
  // Set before the editor is built on this pending row, which stays unposted throughout.
  dm.IBContabFat->fieldByName("TIPOFAT").setAsString("M");
  {
    // The inner scope destroys the editor before the row it edits is cancelled.
    TRegFatDlg d(dm.IBContabFat);
    d.copyfromid = Source;
    for (auto _ : state) {
      d.CreaDaFattura();
      // One window serves every round, so the count also proves that each call replaces the lines:
      // appending would give 400 on the second.
      if (d.kbmMemTable1->recordCount() != Lines) {
        state.SkipWithError("the lines were not copied");
        break;
      }
    }
  }
  // Reached after a failed round too, since break leaves only the loop.
  dm.IBContabFat->cancel();
  dm.AnnullaNuovoNumeroFatt(dm.IBContabFat, "H1", false, 1);
}
BENCHMARK(BM_CreditNote)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CreditNoteBareSelects(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  db::Database* d = dm.IBContabFat->database();
  for (auto _ : state) {
    // Both queries are built anew each round, so their setup is part of the measured time.
    db::Query row(d, dm.IBContabFat->transaction());
    row.setSQL("select * from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and autoid = :A");
    row.bind("C", 1);
    row.bind("N", 1);
    row.bind("A", Source);
    row.execute();
    if (row.next()) benchmark::DoNotOptimize(row.value("IMPORTO").asCurrency());
    row.close();
    db::Query lines(d, dm.IBContabFat->transaction());
    lines.setSQL("select * from DETTAGLIOFAT where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and autoid = :A");
    lines.bind("C", 1);
    lines.bind("N", 1);
    lines.bind("A", Source);
    lines.execute();
    int n = 0;
    while (lines.next()) {
      benchmark::DoNotOptimize(lines.value("DESCRIZIONE").asString());
      ++n;
    }
    if (n != Lines) {
      state.SkipWithError("lines missing");
      break;
    }
  }
}
BENCHMARK(BM_CreditNoteBareSelects)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
