// The custom records dialog on a patient with 500 records of one mask (the X-ray
// register): made, prepared and loaded (mask read, fields and editors built,
// records listed, the last one parsed into the grid), and the dialog the chart
// keeps shown again, against the bare select of the same rows fetched to the end
// (texts read on demand). Goal: at most 1.3 times the select.
//
//   build/bin/records_bench [--benchmark_repetitions=6]
#include "../../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "NoteClinAggiuntiveDlg.h"
#include "RecordMasks.h"
#include "SqlDataSet.h"

namespace {

constexpr int kRecords = 500;

bench::Program& program() {
  static bench::Program* p = [] {
    auto* prog = new bench::Program(bench::patientFile("lmchartforms_bench_records_v1.fdb", [](db::Database& d) {
      d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIO', 0)");
      d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO NOTE (ID_NOTE, CODICE_CLIENTE, DATA, FINACTIVE, VIS_CLINICA, TESTORTF)
      VALUES (:I + 1, 12, DATEADD(:I DAY TO CAST('2020-01-01' AS TIMESTAMP)), '1', '2',
              '<R C0="16" C1="Endorale" C2="Periapicale" C3="Sirona" C5="70" C6="7" C7="0,2" C9="AB" C10="Nota ' || :I || '"/>');
    I = I + 1;
  END
END)")
                             .arg(kRecords));
    }));
    auto imp = qobject_cast<ds::SqlDataSet*>(prog->dm->FindComponent("IBImpFunction"));
    chart::LoadMaskDocument(*imp, 85, chart::ChartRegisterButtons());  // the default masks
    prog->dm->CaricaPaziente(12);
    return prog;
  }();
  return *p;
}

void BM_RecordsDialog(benchmark::State& state) {
  bench::Program& p = program();
  auto imp = qobject_cast<ds::SqlDataSet*>(p.dm->FindComponent("IBImpFunction"));
  for (auto _ : state) {
    TNoteClinAggiuntiveDlg d;
    d.Prepara(1, "Reg Radiazioni", 12, p.dm->IBAn->database(), p.dm->IBAn->transaction(), imp);
    if (!d.Carica() || d.IBNote->recordCount() != kRecords) state.SkipWithError("records not loaded");
  }
}

// The chart keeps its dialog: a click after the first only lists the records again.
void BM_RecordsDialogKept(benchmark::State& state) {
  bench::Program& p = program();
  auto imp = qobject_cast<ds::SqlDataSet*>(p.dm->FindComponent("IBImpFunction"));
  TNoteClinAggiuntiveDlg d;
  for (auto _ : state) {
    d.Prepara(1, "Reg Radiazioni", 12, p.dm->IBAn->database(), p.dm->IBAn->transaction(), imp);
    if (!d.Carica() || d.IBNote->recordCount() != kRecords) state.SkipWithError("records not loaded");
  }
}

void BM_BareSelect(benchmark::State& state) {
  bench::Program& p = program();
  for (auto _ : state) {
    db::Query q(p.dm->IBAn->database(), p.dm->IBAn->transaction());
    q.setSQL("select * from NOTE where CODICE_CLIENTE = :C and VIS_CLINICA = :V order by DATA, ID_NOTE");
    q.bind("C", 12);
    q.bind("V", "2");
    q.execute();
    qint64 n = 0;
    while (q.next()) n += q.variant(0).toInt();  // the rows fetched; each text read on demand, as the dialog does
    q.close();
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

BENCHMARK(BM_RecordsDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsDialogKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv); }
