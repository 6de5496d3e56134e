// Showing a 12-megapixel JPEG in the picture view (decode, fit to a 1200 x 900
// view, drawn once) against a bare QImageReader decode of the same file.
//
//   QT_QPA_PLATFORM=offscreen build/bin/picture_view_bench [--benchmark_repetitions=5]
#include <QApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "PictureView.h"

namespace {

// The picture is drawn and saved once, on the first call; later calls return the stored path. The
// directory is static too, since it deletes its contents when destroyed and the file must last
// through all runs.
QString& jpegFile() {
  static QTemporaryDir dir;
  static QString file = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    // Fixed arithmetic, so the drawing is the same in each run: i = 50 gives centre (850, 50) and
    // radii 90 and 40.
    for (int i = 0; i < 400; ++i) p.drawEllipse(QPoint((i * 97) % 4000, (i * 61) % 3000), 40 + i % 60, 30 + i % 40);
    p.end();
    const QString f = dir.filePath(QStringLiteral("foto.jpg"));
    img.save(f, "JPEG", 90);
    return f;
  }();
  return file;
}

void BM_BareDecode(benchmark::State& state) {
  for (auto _ : state) {
    QImageReader r(jpegFile());
    QImage img = r.read();
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view is built and shown before the loop, so its construction stays out of the measured time.
void BM_ViewerShow(benchmark::State& state) {
  imaging::PictureView view;
  view.resize(1200, 900);
  view.show();
  for (auto _ : state) {
    view.loadFile(jpegFile());
    view.fit();
    // Pending paint events are delivered here, which brings the drawing into the timed iteration.
    QApplication::processEvents();
    benchmark::DoNotOptimize(view.zoom());
  }
}
BENCHMARK(BM_ViewerShow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, whose constructor picks the platform plugin; a non-empty value from
  // the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
