// A photo set of 12 slots filled with 12-megapixel JPEGs shown on "Immagini"
// (the set row read, the layout drawn with its 12 photos) against the bare select
// of its rows (the set row and the folder's images) plus the bare scaled decodes
// of the same 12 files; goal: at most 1.3 times.
//
//   build/bin/fotoset_bench [--benchmark_repetitions=5]
#include <QLinearGradient>
#include <QPainter>

#include "../../main/datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "EsteticaDlg.h"
#include "LayerView.h"
#include "PictureFiles.h"
#include "RenderStatus.h"
#include "SqlDataSet.h"
#include "StatusItem.h"

namespace {

constexpr int kSlots = 12;
constexpr int kSide = 380;  // twice the slot's larger side

QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

// Encodes one 4000 x 3000 picture and copies it under 11 more names, so that each slot opens a
// file of its own while the costly drawing and encoding happen once.
QStringList& files() {
  static QStringList list = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, Qt::darkRed);
    g.setColorAt(1, Qt::cyan);
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 400; ++i) p.drawEllipse(QPoint((i * 97) % 4000, (i * 61) % 3000), 40 + i % 60, 30 + i % 40);
    p.end();
    const QString first = dir().filePath(QStringLiteral("1.jpg"));
    img.save(first, "JPEG", 90);
    QStringList out{first};
    for (int i = 2; i <= kSlots; ++i) {
      const QString f = dir().filePath(QStringLiteral("%1.jpg").arg(i));
      QFile::copy(first, f);
      out << f;
    }
    return out;
  }();
  return list;
}

// 12 slots of 170 x 190 on a portrait page, image 100 + i in slot i.
QByteArray layoutStream() {
  TStatusArray a;
  for (int i = 0; i < kSlots; ++i) {
    auto it = std::make_unique<TStatusItem>();
    // Three columns and four rows with gaps of 10: i = 4 falls in column 1, row 1, at (190, 220).
    // The last slot ends at (540, 810), within the 600 x 900 given to Image32.
    it->SetRect(QRectF(10 + (i % 3) * 180, 20 + (i / 3) * 200, 170, 190));
    it->IDItem = i + 1;
    // Must equal the AUTOID the fixture gives the same photo in IMMAGINI, 101 to 112; this is the
    // link from slot to file.
    it->IDImage = 101 + i;
    it->Descrizione = QStringLiteral("Foto %1").arg(i + 1);
    a.Add(std::move(it));
  }
  return a.Stream();
}

struct Fixture {
  bench::Program prog;
  std::unique_ptr<TCartelleEstetica> w;
  Fixture()
      : prog(bench::patientFile("lmestetica_fotoset_bench_v1.fdb", [](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 1, 7, '0', 1, '2024-01-10', 'Estetica')");
        })) {
    db::Database* file = nullptr;
    prog.dm->CaricaPaziente(12);
    file = prog.dm->IBAn->database();
    db::Query q(file, file->defaultTransaction());
    // Matching on AUTOID updates rows already present instead of adding a second set. EXTFILE has
    // to be written in each run because the temporary directory's path changes.
    q.setSQL("update or insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values "
             "(12, 1, :A, :F, :Z, '2024-01-10') matching (AUTOID)");
    for (int i = 0; i < kSlots; ++i) {
      q.bind("A", 101 + i);
      q.bind("F", files().at(i));
      q.bind("Z", QStringLiteral("Foto %1").arg(i + 1));
      q.execute();
    }
    // INDEX_STATUS 1 and MODULO 0 are what the bare select filters on, and 1 is the set the timed
    // click asks for.
    q.setSQL("update or insert into IMMAGINI_DET (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO, DESCRIZIONE, AUTOID, "
             "STATUS, MODULO) values (12, 1, 0, 'Dodici', 0, :S, 0) matching (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO)");
    q.bind("S", layoutStream());
    q.execute();
    file->defaultTransaction()->commitRetaining();
    // Loaded again after the commit and before the window is made, so that whatever is read from
    // here on sees the photo rows and the set.
    prog.dm->CaricaPaziente(12);
    w = std::make_unique<TCartelleEstetica>(nullptr, "AB");
    w->resize(1200, 1000);
    w->Image32->resize(600, 900);
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_ShowSet(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.w->AdvPanelSetFotoAnchorClick(QStringLiteral("1"));
    // With the clock stopped, counts the slots whose layer has a picture, so a pass that drew
    // fewer than 12 photos is reported as an error instead of as a fast time. The set is then
    // emptied so that the next click does not start from one already shown.
    state.PauseTiming();
    int drawn = 0;
    for (TStatusItem* it : f.w->RenderStatus->itemList) drawn += it->BLayer && !it->BLayer->picture.isNull();
    if (drawn != kSlots) state.SkipWithError("set not drawn");
    f.w->SvuotaSetFoto();
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}
// Wall-clock time is used, as CPU time of the main thread would miss waits for the disk and the
// database and work done on other threads.
BENCHMARK(BM_ShowSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSelectAndDecodes(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  for (auto _ : state) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL("select STATUS from IMMAGINI_DET where codice_cliente = :C and index_status = :I and (modulo = 0 or modulo is null)");
    q.bind("C", 12);
    q.bind("I", 1);
    benchmark::DoNotOptimize(q.scalar());
    db::Query images(file, file->defaultTransaction());
    images.setSQL("select * from IMMAGINI where codice_cliente = :C and numero_cartella = :N");
    images.bind("C", 12);
    images.bind("N", 1);
    images.execute();
    while (images.next()) benchmark::DoNotOptimize(images.variant(0));
    for (const QString& name : files()) {
      // kSide asks for a reduced decode; decoding all 12 megapixels would inflate the baseline and
      // flatter the ratio.
      QImage img = imaging::LoadJpegScaled(name, kSide);
      benchmark::DoNotOptimize(img);
    }
  }
}
BENCHMARK(BM_BareSelectAndDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
