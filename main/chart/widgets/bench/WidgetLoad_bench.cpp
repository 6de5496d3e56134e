// A folder load showing 20 chart widgets, 5 of them 12-megapixel pictures, against
// decoding the same 5 files bare. Goal: at most 1.3x.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>

#include "EndoWidget.h"
#include "WidgetThumbnail.h"

namespace {

// Compares loading a folder's widgets with plain decoding of the same pictures. Fixture writes the
// JPEG files and the widget document once, and fixture() hands that one instance to both
// benchmarks. The document names pictures by id, and the ImageFile service turns the id into a
// path while the container reads it.
struct Fixture {
  QTemporaryDir dir;
  QStringList files;
  QString document;
  Fixture() {
    for (int i = 0; i < 5; ++i) {
      QImage img(4000, 3000, QImage::Format_RGB32);
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The varied pattern gives the decoder detail to work on: x = 100, y = 50, i = 1 gives
        // qRgb(219, 150, 87).
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7 + i * 31) & 255, (y * 3) & 255, ((x ^ y) + i) & 255);
      }
      files << dir.filePath(QString("p%1.jpg").arg(i));
      img.save(files.last(), "JPG", 85);
    }
    QString widgets;
    for (int i = 0; i < 20; ++i) {
      const QString pos = QString("<Positions><Position>%1 %2 200 150 1920 1080</Position></Positions>").arg(10 + i * 20).arg(50 + i * 10);
      if (i < 5)
        widgets += QString("<Widget Tipo=\"Img\" AutoId=\"%1\" Minimized=\"0\" IsVisible=\"1\" Color=\"0\">%2</Widget>").arg(i + 1).arg(pos);
      else if (i < 15)
        widgets += QString("<Widget Tipo=\"Txt\" AutoId=\"0\" Minimized=\"0\" IsVisible=\"1\" Color=\"0\">%1<Dati>nota %2</Dati></Widget>")
                       .arg(pos).arg(i);
      else
        widgets += QString("<Widget Tipo=\"End\" AutoId=\"-1\" Minimized=\"0\" IsVisible=\"1\" Color=\"0\">%1"
                           "<Dati><Dente d=\"36\"/><mv n=\"MV\" c1=\"21\" c3=\"25\"/></Dati></Widget>").arg(pos);
    }
    document = "<ElencoWidgets><Widgets>" + widgets + "</Widgets></ElencoWidgets>";
    // Ids start at 1, so id 1 is files[0]. The lambda keeps this, so the Fixture must stay where
    // it is for as long as pictures are looked up.
    ChartWidgetServices().ImageFile = [this](int id) { return id >= 1 && id <= 5 ? files[id - 1] : QString(); };
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FolderLoad20Widgets(benchmark::State& state) {
  Fixture& f = fixture();
  QMainWindow form;
  // Widget windows are made on an open form found by name, so the form is named and shown before
  // the first load.
  form.setObjectName("TMainClinica");
  form.resize(1600, 1000);
  form.show();
  TWidegtThumbnailCntr cntr;
  for (auto _ : state) {
    cntr.ReadFromXML(f.document, 1);
    if (cntr.Count() != 20) state.SkipWithError("widgets missing");
    // Events queued by the load are handled inside the timed loop and count towards its time.
    QApplication::processEvents();
  }
  cntr.Clear();
}
BENCHMARK(BM_FolderLoad20Widgets)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareDecode5(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    for (const QString& file : f.files) {
      QImage img(file);
      benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_BareDecode5)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
