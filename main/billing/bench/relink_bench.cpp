// The relinking window and "Analisi Preventivo" against their bare statements, on
// a folder of 1,000 chart rows (half of them linked to payments and invoices) and
// 300 payments and invoices:
//   BM_RelinkWindow  / BM_RelinkBareSelects   goal: at most 1.3x (window made, six lists read)
//   BM_RelinkOk      / BM_RelinkBareUpdates   goal: at most 1.2x (500 moved rows written)
//   BM_AnalisiWindow / BM_AnalisiBareSelect   goal: at most 1.5x (working list filled)
// The patient file is built once into /tmp (lmbilling_bench_relink_v1.fdb).
//
//   build/bin/relink_bench [--benchmark_repetitions=5]
#include "../../datamodule/bench/BenchProgram.h"
#include "ClinicaAnalisiPrev.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "RelinkClinCont.h"
#include "SqlDataSet.h"
#include "money/RelinkStatements.h"

namespace {

constexpr int kPatient = 1;

QString patientFile() {
  return bench::patientFile("lmbilling_bench_relink_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    bench::addChartRows(d, {.count = 1000, .date = "2024-03-01"});
    d.executeImmediate(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 300) DO
  BEGIN
    INSERT INTO CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO)
      VALUES (1, 1, 5000 + :I, MOD(:I, 2), :I, CAST('2024-01-01' AS TIMESTAMP) + :I, 90);
    I = I + 1;
  END
END)");
    // Half of the rows are linked: to a payment (even ids) or an invoice (odd ids).
    d.executeImmediate("update CLINICA set IDPAG = 5000 + 2 * mod(AUTOID, 150), DATA_PAGATO = '2024-04-01', "
                       "IDFATT = 5001 + 2 * mod(AUTOID, 150), DATA_FATT = '2024-04-01' where mod(AUTOID, 2) = 0");
  });
}

// A connection of the benchmark's own to a fresh copy of the file.
struct File {
  QTemporaryDir tmp;
  std::unique_ptr<db::Database> d;
  File() {
    const QString copy = tmp.filePath("relink.fdb");
    QFile::copy(patientFile(), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    d = bench::openFile(copy);
  }
};

// The odd rows back to no payment, as the fixture has them.
void unlinkOddRows(db::Database& d) {
  QList<money::TRelinkMove> back;
  for (int id = 1; id <= 1000; id += 2) back << money::TRelinkMove{id, 0, {}};
  money::ScriviRelink(d, kPatient, 1, back, {});
}

File& file() {
  static File f;
  return f;
}

void BM_RelinkWindow(benchmark::State& state) {
  db::Database& d = *file().d;
  for (auto _ : state) {
    TRelinkClinContFrm frm;
    frm.CodClie = kPatient;
    frm.NCart = 1;
    frm.CreaDataset(d);
    benchmark::DoNotOptimize(frm.kbmClinNoPag->fetchedCount());
  }
}
BENCHMARK(BM_RelinkWindow)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_RelinkBareSelects(benchmark::State& state) {
  db::Database& d = *file().d;
  for (auto _ : state) {
    const money::TRelinkLists l = money::LeggiRelink(d, kPatient, 1);
    benchmark::DoNotOptimize(l.clinNoPag.size());
  }
}
BENCHMARK(BM_RelinkBareSelects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// 500 rows moved in the window (each unlinked row onto the first payment), then "Ok".
void BM_RelinkOk(benchmark::State& state) {
  db::Database& d = *file().d;
  for (auto _ : state) {
    state.PauseTiming();
    TRelinkClinContFrm frm;
    frm.CodClie = kPatient;
    frm.NCart = 1;
    frm.CreaDataset(d);
    QList<int> rows;
    for (int i = 0; i < frm.kbmClinNoPag->fetchedCount(); ++i) rows << i;
    frm.Collega(0, 0, rows);
    state.ResumeTiming();
    frm.Conferma();
    state.PauseTiming();
    unlinkOddRows(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RelinkOk)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same 500 keyed updates as "Ok" writes, in one transaction.
void BM_RelinkBareUpdates(benchmark::State& state) {
  db::Database& d = *file().d;
  for (auto _ : state) {
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL("update clinica set IDPAG = :ID, DATA_PAGATO = :DATA where CODICE_CLIENTE = :COD and "
             "NUMERO_CARTELLA = :CART and AUTOID = :OLD_AUTOID");
    for (int id = 1; id <= 1000; id += 2) {
      q.bind("COD", kPatient);
      q.bind("CART", 1);
      q.bind("ID", 5000);
      q.bind("DATA", QDate(2024, 1, 1));
      q.bind("OLD_AUTOID", id);
      q.execute();
    }
    tr.commit();
    state.PauseTiming();
    unlinkOddRows(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RelinkBareUpdates)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

bench::Program& program() {
  static bench::Program p(patientFile());
  return p;
}

void BM_AnalisiWindow(benchmark::State& state) {
  bench::Program& p = program();
  p.dm->CaricaPaziente(kPatient);
  if (!p.dm->IBClin->active()) {
    state.SkipWithError("patient not loaded");
    return;
  }
  for (auto _ : state) {
    TclinicaAnalisiPrevFrm frm;
    frm.Riempi();
    benchmark::DoNotOptimize(frm.kbmClin->fetchedCount());
  }
}
BENCHMARK(BM_AnalisiWindow)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_AnalisiBareSelect(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* d = p.dm->IBClin->database();
  for (auto _ : state) {
    db::Transaction tr(d);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    db::Query q(d, &tr);
    q.setSQL("select * from CLINICA where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1 order by VIEWID");
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      ++n;
    }
    tr.commit();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_AnalisiBareSelect)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
