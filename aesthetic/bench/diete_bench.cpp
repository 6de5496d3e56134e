// The diet form's live work:
// - a day and the week computed again after one edit, a full week of foods, 2,000 foods
//   in the catalogue; goal: under 10 ms;
// - the "Tutti" filter rebuilt for one keystroke over 5,000 foods; goal: under 100 ms.
//
//   build/bin/diete_bench [--benchmark_repetitions=6]
#include <QTableWidget>

#include "../../main/datamodule/bench/BenchProgram.h"

#include "EsteticaAlimenti.h"
#include "EsteticaAlimentiVista.h"
#include "EsteticaDietaGriglia.h"
#include "MemDataSet.h"

namespace {

void catalogo(ds::MemDataSet& t, int n) {
  estetica::DefinisciTabellaAlimenti(t);
  t.open();
  std::vector<std::vector<QVariant>> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({i + 1, QString("Alimento %1").arg(i), 100 + i % 50, "gr", QString::number(1 + i % 14), 1.5 + i % 7,
                    0.25 * (i % 9), 12.5, 50.0 + i % 400, 100, QVariant(), i % 3 == 0, 0});
  t.appendRows(std::move(rows));
}

void BM_BilancioDopoUnaModifica(benchmark::State& state) {
  ds::MemDataSet t;
  catalogo(t, 2000);
  estetica::TValoriCatalogo valori;
  for (t.first(); !t.eof(); t.next())
    valori.insert(t.fieldByName("ID").asInteger(),
                  {t.fieldByName("Calorie").asFloat(), t.fieldByName("Protidi").asFloat(), t.fieldByName("Lipidi").asFloat(),
                   t.fieldByName("Glucidi").asFloat(), t.fieldByName("QRif").asInteger()});
  QTableWidget g;
  estetica::InizializzaGrigliaDieta(&g);
  estetica::TAsgLoader l;
  l.asg = &g;
  // A full week: four foods in every meal of every day.
  for (int d = 1; d < estetica::kColonneDieta; d += 2)
    for (int m = 1; m <= 6; ++m)
      for (int k = 0; k < 4; ++k) l.AddAlimento(d, estetica::RigaPasto(&g, m), "120", 1 + (d * 37 + m * 11 + k) % 2000, "Cibo");
  int q = 100;
  for (auto _ : state) {
    g.item(estetica::RigaPasto(&g, 3), 2)->setText(QString::number(++q % 300 + 1));
    benchmark::DoNotOptimize(estetica::CalcolaBilancioGiorno(&g, 1, valori));
  }
}
BENCHMARK(BM_BilancioDopoUnaModifica)->Unit(benchmark::kMillisecond);

void BM_FiltroTuttiPerTasto(benchmark::State& state) {
  ds::MemDataSet t;
  catalogo(t, 5000);
  estetica::TVistaAlimenti vista(&t, {"Nome", "Categoria", "ID"}, nullptr);
  const QString keys[] = {"A", "Al", "Ali", "Alim", "Alimento 1", "Alimento 12", "Alimento 123", ""};
  size_t i = 0;
  for (auto _ : state) {
    vista.setFiltro(estetica::kSenzaValore, keys[i++ % std::size(keys)]);
    benchmark::DoNotOptimize(vista.rowCount());
  }
}
BENCHMARK(BM_FiltroTuttiPerTasto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
