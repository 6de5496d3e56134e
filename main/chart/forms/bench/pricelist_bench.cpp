// The price-list window on 3,000 codes (1,000 main codes with two attachments
// each): opened (dataset, derived values, the tree of the first page) against the
// bare select of the same rows fetched to the end; and "Varia Prezzi" (+10 %,
// rounding to 1 euro, totals of every group, one transaction) against the
// same rows read, computed and written by one prepared statement in one
// transaction. Goal for both: at most 1.5 times the plain work.
//
//   build/bin/pricelist_bench [--benchmark_repetitions=6]
#include "../../../datamodule/bench/BenchProgram.h"
#include "CodiciListFrm.h"
#include "DataSetTreeModel.h"
#include "DMClt.h"
#include "PrezziStruct.h"
#include "SqlDataSet.h"

namespace {

constexpr int kMains = 1000;

bench::Program& program() {
  static bench::Program* p = [] {
    auto* prog = new bench::Program(bench::patientFile("lmchartforms_bench_pricelist_v1.fdb", [](db::Database&) {}));
    auto c = bench::openFile(settings::programFolder() + "/database/CONFIG.GDB");
    c->executeImmediate("delete from CODICI");
    c->executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT, TEMPO, TEMPOTOT, COSTOLAB)
      VALUES ('C' || :I, 0, :I * 3 + 1, 'Prestazione ' || :I, 100 + MOD(:I, 50), 150 + MOD(:I, 50), '30', 50, 10);
    INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO)
      VALUES ('C' || :I, :I * 3 + 1, :I * 3 + 2, 'Allegato A', 20, '10');
    INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TEMPO)
      VALUES ('C' || :I, :I * 3 + 1, :I * 3 + 3, 'Allegato B', 30, '10');
    I = I + 1;
  END
END)")
                            .arg(kMains));
    return prog;
  }();
  return *p;
}

void BM_OpenWindow(benchmark::State& state) {
  bench::Program& p = program();
  int nodes = 0;
  for (auto _ : state) {
    TCodiciListFrm w(*p.dm);
    w.SetListino("CODICI");
    w.show();
    QCoreApplication::processEvents();
    nodes = w.TreeModelDati->nodeCount();
    w.close();
  }
  if (nodes != kMains * 3) state.SkipWithError("tree not as built");
}

// Where the opening goes: the window's dataset and the tree over it, no widgets.
void BM_DataSetAndTree(benchmark::State& state) {
  bench::Program& p = program();
  for (auto _ : state) {
    ds::SqlDataSet d(p.dm->IBDatabaseConfig, p.dm->IBTransactionConfig);
    d.setSelectSQL("select * from CODICI order by terapia,progressivo");
    ds::DataSetTreeModel tree(&d);
    tree.setTreeFields("ID_COD", "PROGRESSIVO", QString());
    d.open();
    benchmark::DoNotOptimize(tree.rowCount());
  }
}

void BM_BareSelect(benchmark::State& state) {
  bench::Program& p = program();
  auto d = bench::openFile(settings::programFolder() + "/database/CONFIG.GDB");
  db::Transaction tr(d.get());
  for (auto _ : state) {
    tr.startIfNeeded();
    db::Query q(d.get(), &tr);
    q.setSQL("select * from CODICI order by terapia,progressivo");
    q.execute();
    qint64 n = 0;
    while (q.next()) n += q.variant(2).toLongLong();
    q.close();
    tr.commit();
    benchmark::DoNotOptimize(n);
  }
  (void)p;
}

void BM_VariaPrezzi(benchmark::State& state) {
  bench::Program& p = program();
  TCodiciListFrm w(*p.dm);
  w.SetListino("CODICI");
  for (auto _ : state) {
    p.prompter->answer(ui::Button::Yes);
    w.DoVariaPrezzi(10, 1);
  }
}

// The same rows written by hand: the list read in the editor's order, the prices
// changed, the groups' totals computed, each changed row written once by one
// prepared statement, committed. The window does this and reads its dataset and
// tree again.
void BM_PreparedUpdates(benchmark::State& state) {
  bench::Program& p = program();
  auto d = bench::openFile(settings::programFolder() + "/database/CONFIG.GDB");
  db::Transaction tr(d.get());
  for (auto _ : state) {
    tr.start();
    struct Row {
      QString letters;
      int id, prog, minutes;
      Currency price, total;
      int totalMinutes;
    };
    std::vector<Row> rows;
    db::Query q(d.get(), &tr);
    q.setSQL("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO, PREZZOTOT, TEMPOTOT from CODICI "
             "order by terapia,progressivo");
    q.execute();
    while (q.next())
      rows.push_back({q.value(0).asString(), q.value(2).asInteger(), q.value(1).asInteger(), q.value(4).asString().toInt(),
                      q.value(3).asCurrency(), q.value(5).asCurrency(), q.value(6).asInteger()});
    q.close();
    for (Row& r : rows)
      if (!r.price.isZero()) r.price = ArrotondaPrezzo(1, RoundCents(r.price.mulDiv(110, 100)));
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].prog != 0) continue;
      Currency total = rows[i].price;
      int minutes = rows[i].minutes;
      for (size_t k = i + 1; k < rows.size() && rows[k].prog == rows[i].id; ++k) {
        total = total + rows[k].price;
        minutes += rows[k].minutes;
      }
      rows[i].total = total;
      rows[i].totalMinutes = minutes;
    }
    db::Query u(d.get(), &tr);
    u.setSQL("update CODICI set PREZZO = :P, PREZZOTOT = :PT, TEMPOTOT = :M "
             "where TERAPIA = :T and PROGRESSIVO = :G and ID_COD = :ID");
    for (const Row& r : rows) {
      u.bind("P", QVariant::fromValue(r.price));
      u.bind("PT", r.prog == 0 ? QVariant::fromValue(r.total) : QVariant());
      u.bind("M", r.prog == 0 ? QVariant(r.totalMinutes) : QVariant());
      u.bind("T", r.letters);
      u.bind("G", r.prog);
      u.bind("ID", r.id);
      u.execute();
    }
    tr.commit();
  }
}

BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataSetAndTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VariaPrezzi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreparedUpdates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
