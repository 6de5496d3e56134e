// A layout of 18 slots filled with 12-megapixel JPEGs: drawn by the renderer
// against the bare scaled decodes of the same 18 files, and its page printed to
// PDF against drawing the same picture into a QPdfWriter.
//
//   build/bin/layout_render_bench [--benchmark_repetitions=5]
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "LayerView.h"
#include "PictureFiles.h"
#include "RenderStatus.h"
#include "Report.h"
#include "StatusStore.h"

namespace {

// Created on first use and shared by the benchmarks; the folder and its files are removed when the
// static is destroyed at program exit.
QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

// The lambda runs once, on the first call. One picture is drawn and encoded, then copied 17 times,
// so each slot reads a file of its own with equal content and equal decoding cost.
QStringList& files() {
  static QStringList list = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    // Spreads outlines over the gradient to give the JPEG some detail: i = 100 lands at (1700,
    // 100) with radii 80 and 50.
    for (int i = 0; i < 400; ++i) p.drawEllipse(QPoint((i * 97) % 4000, (i * 61) % 3000), 40 + i % 60, 30 + i % 40);
    p.end();
    const QString first = dir().filePath(QStringLiteral("1.jpg"));
    img.save(first, "JPEG", 90);
    QStringList out{first};
    for (int i = 2; i <= 18; ++i) {
      const QString f = dir().filePath(QStringLiteral("%1.jpg").arg(i));
      QFile::copy(first, f);
      out << f;
    }
    return out;
  }();
  return list;
}

// 18 slots of 130 x 100 on a landscape page, image i in slot i.
QByteArray layoutStream() {
  TStatusArray a;
  a.Flow = 1;
  for (int i = 0; i < 18; ++i) {
    auto it = std::make_unique<TStatusItem>();
    // Six columns by three rows: i = 7 is column 1, row 1, so its corner is at 10 + 137 = 147 and
    // 20 + 170 = 190.
    it->SetRect(QRectF(10 + (i % 6) * 137, 20 + (i / 6) * 170, 130, 100));
    it->IDItem = i + 1;
    it->IDImage = i + 1;
    a.Add(std::move(it));
  }
  return a.Stream();
}

// Replaces the database with lambdas: paths are used as they are, and ids 1 to 18 map to list
// positions 0 to 17. The renderer keeps a pointer to the view, so callers declare the view first
// and it is destroyed last.
void wire(TRenderStatus& r, imaging::LayerView& view) {
  r.ImgView321 = &view;
  r.Source.LocalFile = [](const QString& f) { return f; };
  r.Source.QueryImage = [](int, int id) {
    TStatusPicture p;
    p.found = true;
    p.extFile = files().at(id - 1);
    p.date = QDate(2024, 1, 1);
    return p;
  };
}

void BM_BareScaledDecodes(benchmark::State& state) {
  // Builds the pictures before the timed loop, so their encoding is not measured.
  files();
  for (auto _ : state)
    for (const QString& f : files()) {
      QImage img = imaging::LoadJpegScaled(f, 260);  // twice the slot's larger side
      benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_BareScaledDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderLayout(benchmark::State& state) {
  const QByteArray data = layoutStream();
  imaging::LayerView view;
  view.resize(1200, 800);
  TRenderStatus r;
  wire(r, view);
  for (auto _ : state) {
    r.RenderToBitmap(data);
    benchmark::DoNotOptimize(r.HasImage);
  }
}
BENCHMARK(BM_RenderLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's picture as the printed report asks for it (the object's size at 200 dpi).
QImage pagePicture(imaging::LayerView& view) {
  // Scales both sides alike, so it cancels out in the height below. The width is 277 / 25.4 * 200,
  // about 2181 pixels; a page of 835 x 550 gives 2181 x 1437.
  const double k = 2.54 / 80 * 37.7953;
  const QSizeF screen = QSizeF(view.pageSize()) * k;
  const double side = 277 / 25.4 * 200;
  return view.renderPage(QSizeF(side, side * screen.height() / screen.width()).toSize());
}

void BM_PictureIntoPdfWriter(benchmark::State& state) {
  imaging::LayerView view;
  TRenderStatus r;
  wire(r, view);
  r.RenderToBitmap(layoutStream());
  const QString pdf = dir().filePath(QStringLiteral("bare.pdf"));
  for (auto _ : state) {
    const QImage img = pagePicture(view);
    // The writer is declared before the painter, so the painter ends first and the PDF is finished
    // inside each iteration.
    QPdfWriter w(pdf);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    QPainter p(&w);
    p.drawImage(QRect(0, 0, w.width(), w.height()), img);
  }
}
BENCHMARK(BM_PictureIntoPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintLayoutToPdf(benchmark::State& state) {
  imaging::LayerView view;
  TRenderStatus r;
  wire(r, view);
  r.RenderToBitmap(layoutStream());
  rpt::Report rep;
  rep.LoadFromStream(layouts::StatusPageTemplate(true));
  // Fills only the object named Picture1, with JPEG data at quality 90. The page is rendered anew
  // on each call, as in the bare benchmark, so the two timings can be compared.
  rep.OnBeforePrint = [&view](rpt::ReportObject& o) {
    if (o.name != QLatin1String("Picture1")) return;
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    pagePicture(view).save(&b, "JPG", 90);
    o.data = png;
  };
  const QString pdf = dir().filePath(QStringLiteral("report.pdf"));
  for (auto _ : state) {
    if (!rep.PrepareReport() || !rep.ExportPdf(pdf)) state.SkipWithError("not printed");
  }
}
BENCHMARK(BM_PrintLayoutToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, since Qt picks the platform plugin there. A value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
