// SyncAnamnesisTable bringing a data file's ANAMNESI to a structure that adds 100
// columns, against the bare ALTER TABLE of the same columns on a connection of
// its own. Each iteration drops the columns again while the clock is stopped
// (Firebird keeps 255 formats of a table: a run stays within a few dozen).
//
//   build/bin/anamnesis_sync_bench [--benchmark_repetitions=5]
#include "BenchProgram.h"
#include "DMClt.h"
#include "SqlDataSet.h"
#include "patient/AnamnesisStructure.h"

namespace {

constexpr int kAdded = 100;

FieldRecordArray fields() {
  FieldRecordArray f;
  for (int i = 0; i < anamnesis::BaseColumns; ++i) f.append({QString("BASE%1").arg(i), 2, 0});
  for (int i = 0; i < kAdded; ++i) f.append({QString("DOMANDA_%1").arg(i), qint16(i % 2 ? 1 : 2), 31});
  return f;
}

QString dropAll() {
  QStringList drops;
  for (int i = 0; i < kAdded; ++i) drops << QString("DROP DOMANDA_%1").arg(i);
  return "ALTER TABLE ANAMNESI " + drops.join(", ");
}

// The added columns dropped on the data module's own connection, its statements released first.
void dropColumns(TDMClt& dm) {
  ds::SqlDataSet* anam = dm.IBAnmnesi;
  anam->close();
  anam->setSelectSQL(anam->selectSQL());
  for (auto set : {&ds::SqlDataSet::setInsertSQL, &ds::SqlDataSet::setModifySQL, &ds::SqlDataSet::setDeleteSQL,
                   &ds::SqlDataSet::setRefreshSQL})
    (anam->*set)(QString());
  db::Query drop(anam->database(), anam->transaction());
  drop.setSQL(dropAll());
  drop.execute();
  anam->transaction()->commitRetaining();
}

bench::Program& program() {
  static bench::Program p(bench::patientFile("lmdatamodule_bench_anamnesi_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
  }));
  static bool once = [] {
    db::Query q(p.dm->IBDatabaseConfig, p.dm->IBTransactionConfig);
    p.dm->IBTransactionConfig->startIfNeeded();
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_2) values (1, 0, 'Anamnesi', :S)");
    q.bind("S", anamnesis::SaveStructure(fields(), {}, "ding.wav").toUtf8());
    q.execute();
    p.dm->IBTransactionConfig->commitRetaining();
    p.dm->CaricaPaziente(1);  // synced at the load: back to the base columns
    dropColumns(*p.dm);
    return true;
  }();
  (void)once;
  return p;
}

void BM_SyncAnamnesisTable(benchmark::State& state) {
  bench::Program& p = program();
  ds::SqlDataSet* anam = p.dm->IBAnmnesi;
  for (auto _ : state) {
    state.PauseTiming();
    p.dm->IBAnmnesi->database()->setTag(1);
    state.ResumeTiming();
    p.dm->SyncAnamnesisTable();
    state.PauseTiming();
    if (anam->fieldCount() != anamnesis::BaseColumns + kAdded) state.SkipWithError("columns not added");
    dropColumns(*p.dm);
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncAnamnesisTable)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareAlter(benchmark::State& state) {
  bench::Program& p = program();
  auto d = bench::openFile(p.patient);
  db::Transaction tr(d.get());
  const QString alter = anamnesis::AlterStatement(fields(), {});
  for (auto _ : state) {
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL(alter);
    q.execute();
    tr.commit();
    state.PauseTiming();
    d->executeImmediate(dropAll());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareAlter)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
