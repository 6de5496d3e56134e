// A full repaint of the dental chart with 500 rows and 500 graphic items, and the
// rebuild of its marks and items from the datasets (CreaCollection). Goal: a
// repaint under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "../tests/ChartData.h"
#include "ChartRows.h"

namespace {

// Times drawing and rebuilding of a chart control loaded with generated rows. Chart fills the
// datasets first and then binds, sizes and builds the control, so both benchmarks start from a
// loaded chart made outside the timed loop. d is declared before c, so the control is destroyed
// before the datasets it is bound to.
struct Chart {
  charttest::ChartData d;
  TClinIEDBTerList c;
  Chart() {
    const QStringList& codes = chart::FixedZoneCodes();
    const char* fatto[] = {"0", "1", "2"};
    for (int i = 0; i < 500; ++i) {
      const QString zone = i % 10 == 9 ? codes[i % 55] + " " + codes[(i + 1) % 55] : codes[i % 55];
      charttest::addRow(d.clin, {{"AUTOID", i + 1}, {"DENTE", zone}, {"TERAPIA", QStringLiteral("T%1").arg(i % 37)},
                                 {"FATTO", fatto[i % 3]}, {"STATO", i % 5}, {"DOTTORE", "AA"}, {"TIPO", "T1"},
                                 {"COLORE", i % 4 == 0 ? QVariant(0x00336699) : QVariant()},
                                 {"ASPETTO", i % 7 == 0 ? QVariant("H") : QVariant()}});
      // Remainders spread the items over the picture in a repeatable way: i = 100 gives X 610, Y
      // 230, ANGLE 60, SCALE 150 and OPACITY 60.
      charttest::addRow(d.items, {{"SIMB_ID", i + 1}, {"ID", 1}, {"X", 30 + (i * 37) % 780}, {"Y", 30 + (i * 53) % 340},
                                  {"ANGLE", (i * 15) % 360}, {"SCALE", 50 + i % 150}, {"OPACITY", 30 + i % 70},
                                  {"ID_CLINICA", i + 1}});
    }
    charttest::addRow(d.aspetto, {{"ID", "H"}, {"COLOREFONDO", 0x0000FFFF}, {"BOLD", "1"}});
    d.bind(c);
    // The chart is scaled to its widget, so this size fixes how many pixels a repaint covers.
    c.resize(c.sizeHint());
    c.CreaCollection();
  }
};

void BM_Repaint(benchmark::State& state) {
  Chart ch;
  QImage target(ch.c.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    ch.c.render(&target);  // the widget's paintEvent into an image
    benchmark::DoNotOptimize(target.constBits());
  }
  // Marks can be fewer than rows, because STATO is i % 5 and a row with STATO 4 gets no mark.
  state.counters["marks"] = double(ch.c.Marks().size());
  state.counters["items"] = double(ch.c.Symbols().size());
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

void BM_CreaCollection(benchmark::State& state) {
  Chart ch;
  for (auto _ : state) ch.c.CreaCollection();
}
BENCHMARK(BM_CreaCollection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
