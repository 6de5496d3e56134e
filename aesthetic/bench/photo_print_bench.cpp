// The photo-set page of a 4000 x 3000 layout written as PDF by the print dialog's
// report, against a bare QPainter drawing the same scaled picture into a QPdfWriter.
//
//   QT_QPA_PLATFORM=offscreen build/bin/photo_print_bench [--benchmark_repetitions=5]
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "EsteticaStampaImg.h"
#include "LayerView.h"
#include "Report.h"

namespace {

QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

// A landscape layout page of 4000 x 3000 pixels holding one photo as large.
void fill(imaging::LayerView& view) {
  QImage img(4000, 3000, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 4000, 3000);
  g.setColorAt(0, Qt::darkBlue);
  g.setColorAt(1, Qt::yellow);
  p.fillRect(img.rect(), g);
  for (int i = 0; i < 400; ++i) p.drawEllipse(QPoint((i * 97) % 4000, (i * 61) % 3000), 40 + i % 60, 30 + i % 40);
  p.end();
  view.setPage(img.size(), Qt::white);
  imaging::Layer* l = view.addLayer();
  l->location = QRectF(0, 0, 4000, 3000);
  l->picture = img;
}

void BM_PictureIntoPdfWriter(benchmark::State& state) {
  imaging::LayerView view;
  fill(view);
  const QString pdf = dir().filePath(QStringLiteral("bare.pdf"));
  // The picture box of the landscape page: 277 x 168 mm in report units.
  const QSizeF box(277 * 3.77953, 168 * 3.77953);
  for (auto _ : state) {
    const QImage img = RenderizzaLayout(box, view);
    QPdfWriter w(pdf);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    QPainter p(&w);
    QSizeF s = img.size();
    s.scale(QSizeF(w.width(), w.height()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF(0, 0), s), img);
  }
}
BENCHMARK(BM_PictureIntoPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoPageToPdf(benchmark::State& state) {
  imaging::LayerView view;
  fill(view);
  TEsteticaStampaImgDlg dlg(nullptr, nullptr);
  dlg.Image32 = &view;
  dlg.Flow = 1;
  const QString pdf = dir().filePath(QStringLiteral("report.pdf"));
  for (auto _ : state) {
    if (!dlg.Report()->PrepareReport() || !dlg.Report()->ExportPdf(pdf)) state.SkipWithError("not printed");
  }
}
BENCHMARK(BM_PhotoPageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");  // runs without a display
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
