// The background chooser ("Seleziona Grafico Cartella Clinica Corrente") opened on a
// module of 40 backgrounds (1200 x 900 JPEG pictures, each with its zones) until its
// thumbnails are shown, against the bare select of the same rows and the decoding of
// their pictures. Goal: at most 1.3 times.
//
//   build/bin/backgrounds_bench [--benchmark_repetitions=6]
#include <QBuffer>
#include <QImage>

#include "../../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "SelGrafClinDlg.h"
#include "ThumbView.h"

namespace {

constexpr int kBackgrounds = 40;

// Sets up the program and its backgrounds at the first call and gives both benchmarks the same
// instance, which is never deleted.
bench::Program& program() {
  static bench::Program* p = [] {
    auto* out = new bench::Program(bench::patientFile("lmchartforms_bench_backgrounds_v1.fdb", bench::addPatientWithFolder));
    TDMClt& dm = *out->dm;
    // Module 1 is emptied first, so that rows already there cannot push the count above
    // kBackgrounds.
    db::Query del(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    del.setSQL("delete from SFONDI where MODULO = 1");
    del.execute();
    db::Query ins(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    ins.setSQL("insert into SFONDI (NOME, MODULO, GRAFICO_IE, ZONE, TRANSPARENT, DIRECTION, RIEMPIMENTO) "
               "values (:NOME, 1, :G, :Z, 0, 0, 0)");
    for (int i = 0; i < kBackgrounds; ++i) {
      QImage img(1200, 900, QImage::Format_RGB32);
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The index shifts red and blue, so the pictures differ: the top left pixel is (0, 0, 0)
        // in picture 0 and (13, 0, 1) in picture 1.
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 3 + i * 13) & 255, (y * 7) & 255, ((x ^ y) + i) & 255);
      }
      QByteArray jpeg;
      QBuffer b(&jpeg);
      b.open(QIODevice::WriteOnly);
      img.save(&b, "JPG", 85);
      // The leading zero makes name order equal number order, 02 before 10. Names run from 00 to
      // 39, so the Sfondo 20 selected below exists.
      ins.bind("NOME", QString("Sfondo %1").arg(i, 2, 10, QChar('0')));
      ins.bind("G", jpeg);
      ins.bind("Z", QString("11;0,0 100,0 100,100\n21;200,0 300,0 300,100"));
      ins.execute();
    }
    // Commits the rows but keeps the transaction usable for the queries that follow.
    dm.IBTransactionConfig->commitRetaining();
    return out;
  }();
  return *p;
}

void BM_BackgroundChooser40(benchmark::State& state) {
  // Called ahead of the loop to keep the setup out of the measured time.
  program();
  for (auto _ : state) {
    TSelGrafClinDlg d;
    d.NascondiBtnEdit(false);
    d.SetModulo(1);
    d.SetGrafico("Sfondo 20");
    d.Mostra();
    // A chooser that shows too few thumbnails or loses the selection must not count as a fast one.
    if (d.ImageEnMView1->thumbCount() != kBackgrounds || d.Selected() != "Sfondo 20") state.SkipWithError("backgrounds missing");
  }
}
BENCHMARK(BM_BackgroundChooser40)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareSelectAndDecode40(benchmark::State& state) {
  TDMClt& dm = *program().dm;
  for (auto _ : state) {
    db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    q.setSQL("select NOME, MODULO, GRAFICO_IE, ZONE from SFONDI where MODULO = :MODULO order by NOME");
    q.bind("MODULO", 1);
    q.execute();
    int n = 0;
    while (q.next()) {
      QImage picture;
      // Column 2 is GRAFICO_IE; the picture is decoded at full size, with no scaling to a
      // thumbnail.
      picture.loadFromData(q.variant(2).toByteArray());
      benchmark::DoNotOptimize(picture.bits());
      ++n;
    }
    if (n != kBackgrounds) state.SkipWithError("backgrounds missing");
  }
}
BENCHMARK(BM_BareSelectAndDecode40)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
