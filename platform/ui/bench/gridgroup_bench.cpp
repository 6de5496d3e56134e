// The grid view grouped over 10,000 rows: grouping by a field with 200 values,
// every group opened, a filter typed in the filter row while grouped, one group
// folded and opened again, and a paint of the table; each must stay interactive
// (well under 100 ms).
//   gridgroup_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <memory>

#include "Currency.h"
#include "GridView.h"
#include "MemDataSet.h"

namespace {

constexpr int kRows = 10000;

struct Data {
  ds::MemDataSet mem;
  ui::TGridView grid;
  Data() {
    mem.addField("CF", ds::FieldType::String, 16).setDisplayLabel("CF");
    mem.addField("NOME", ds::FieldType::String, 40).setDisplayLabel("Nome");
    mem.addField("IMPORTO", ds::FieldType::Currency).setDisplayLabel("Importo");
    mem.addField("DATA", ds::FieldType::Date).setDisplayLabel("Data");
    mem.open();
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < kRows; ++i)
      rows.push_back({QString("CF%1").arg((i * 7919) % 200, 4, 10, QChar('0')), QString("Paziente %1").arg(i),
                      QVariant::fromValue(Currency::fromDouble(i * 1.25)), QDate(2026, 1, 1).addDays(i % 365)});
    mem.appendRows(std::move(rows));
    grid.setDataSet(&mem);
    grid.setFooterSummary("IMPORTO", ui::TGridView::Summary::Sum);
    grid.resize(1200, 800);
    grid.show();
  }
};

// Made on first use and freed before the application ends (widgets outliving it crash at exit).
std::unique_ptr<Data>& dataHolder() {
  static std::unique_ptr<Data> d;
  return d;
}

Data& data() {
  if (!dataHolder()) dataHolder() = std::make_unique<Data>();
  return *dataHolder();
}

void BM_GroupAndExpand(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    d.grid.setGroupFields({"CF"});
    d.grid.expandAll();
    benchmark::DoNotOptimize(d.grid.table()->model()->rowCount());
    state.PauseTiming();
    d.grid.setGroupFields({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GroupAndExpand)->Unit(benchmark::kMillisecond);

void BM_FilterWhileGrouped(benchmark::State& state) {
  Data& d = data();
  d.grid.setGroupFields({"CF"});
  d.grid.expandAll();
  for (auto _ : state) {
    d.grid.setColumnFilterText("NOME", "Paziente 1");
    d.grid.clearFilter();
  }
  d.grid.setGroupFields({});
}
BENCHMARK(BM_FilterWhileGrouped)->Unit(benchmark::kMillisecond);

void BM_FoldOneGroup(benchmark::State& state) {
  Data& d = data();
  d.grid.setGroupFields({"CF"});
  d.grid.expandAll();
  ui::TGridGroupModel* g = d.grid.groupModel();
  for (auto _ : state) {
    g->setExpanded(0, false);
    g->setExpanded(0, true);
  }
  d.grid.setGroupFields({});
}
BENCHMARK(BM_FoldOneGroup)->Unit(benchmark::kMillisecond);

void BM_PaintGrouped(benchmark::State& state) {
  Data& d = data();
  d.grid.setGroupFields({"CF"});
  d.grid.expandAll();
  QTableView* t = d.grid.table();
  QPixmap target(t->viewport()->size());
  for (auto _ : state) t->viewport()->render(&target);
  d.grid.setGroupFields({});
}
BENCHMARK(BM_PaintGrouped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dataHolder().reset();
  return 0;
}
