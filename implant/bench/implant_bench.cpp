// A case with 10 implants on a 4000 x 3000 JPEG kept in GRAPHICS.
// - Carica_caso against the bare selects of its rows and a bare decode of that
//   JPEG; goal: at most 1.3 times.
// - One frame of dragging, and of turning, an implant (the move and the repaint of
//   the view); goal: under 33 ms, no bare counterpart.
// - A calibration (the density written into GRAPHICS, the case loaded again)
//   against a bare update of the blob plus the bare load; goal: at most 1.3 times.
//
//   build/bin/implant_bench [--benchmark_repetitions=6]
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>

#include "../../main/datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "DMImpl.h"
#include "ImplLayers.h"
#include "ImplView.h"
#include "LayerView.h"
#include "MainImplant.h"
#include "PictureFiles.h"

namespace {

QByteArray bigJpeg() {
  QImage pic(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) pic.setPixel(x, y, qRgb((x * 7 + y) % 251, (x + y * 3) % 253, (x * y) % 255));
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  pic.save(&b, "JPEG", 85);
  return jpeg;
}

struct Fixture {
  QByteArray jpeg = bigJpeg();
  bench::Program prog;
  TFormImplant* w = nullptr;
  Fixture()
      : prog(bench::patientFile("lmimplant_bench_v1.fdb", [this](db::Database& d) {
          d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIA', 0)");
          d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                             "DATA_APERTURA, TIPO) values (12, 1, 1, '0', 1, '2024-01-10', 'Prima')");
          db::Query q(&d, d.defaultTransaction());
          q.setSQL("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, GRAPHICS) values (12, 1, 1, 'GL', :G)");
          q.bind("G", jpeg);
          q.execute();
          d.executeImmediate("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values "
                             "(1, 12, '2024-05-01', 1, 'Caso')");
          for (int i = 1; i <= 10; ++i)
            d.executeImmediate(QString("insert into IMPLANT_DET (ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, "
                                       "IDENT_IMPL, X, Y, ANGOLO, D_OCC, LUNGHEZZA) values (%1, 1, 12, '0%2', '%1', %3, "
                                       "500, 0, '4', '10')")
                                   .arg(i)
                                   .arg(1 + i % 8)
                                   .arg(300 * i));
        })) {
    prog.dm->CaricaPaziente(12);
    w = new TFormImplant(prog.dm.get(), new TDMImpl(prog.dm.get()));
    w->resize(1400, 900);
    w->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_CaricaCaso(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.w->Chiudi_Caso();
    f.w->Carica_caso();
    state.PauseTiming();
    if (f.w->ImgView->pageSize() != QSize(4000, 3000) || f.w->pnlList.size() != 11) state.SkipWithError("case not loaded");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

// What a load cannot do without: the case's row, its implants' rows, the picture's
// row with its blob, and the decode of the JPEG.
void bareLoad(Fixture& f) {
  db::Database* file = f.prog.dm->IBAn->database();
  QByteArray blob;
  for (const char* sql : {"select * from IMPLANT where codice_cliente = 12 order by DATA desc, ID_IMPLANT desc",
                          "select * from IMPLANT_DET where codice_cliente = 12 and id_implant = 1",
                          "select * from IMMAGINI where codice_cliente = 12 and numero_cartella = 1"}) {
    db::Query q(file, file->defaultTransaction());
    q.setSQL(QString::fromLatin1(sql));
    q.execute();
    while (q.next())
      if (QString::fromLatin1(sql).contains("IMMAGINI")) blob = q.value(QStringLiteral("GRAPHICS")).asBytes();
    q.close();
  }
  benchmark::DoNotOptimize(QImage::fromData(blob).size());
}

void BM_BareLoad(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) bareLoad(f);
}

// One frame of a drag (or a turn by a corner grip) of the fifth implant: the
// mouse move and the repaint of the view.
void dragFrames(benchmark::State& state, bool turn) {
  Fixture& f = fixture();
  if (f.w->pnlList.size() != 11) f.w->Carica_caso();
  f.w->SelectRow(6);
  TOuterExtBitmapLayer* l = f.w->ImgView->FrameLayer();
  if (!l) return state.SkipWithError("no implant selected");
  QWidget* vp = f.w->ImgView->viewport();
  const QPointF centre = f.w->ImgView->PageToView(l->Centre());
  const QPointF start = turn ? f.w->ImgView->PageToViewTransform().map(l->Corners()).at(1) : centre;
  auto send = [vp](QEvent::Type t, const QPointF& at, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(t, at, vp->mapToGlobal(at), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  int i = 0;
  for (auto _ : state) {
    const double step = (++i % 20) - 10;
    const QPointF at = turn ? centre + (start - centre) * 1.0 + QPointF(step, -step) : start + QPointF(step, step / 2);
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    vp->repaint();
  }
  send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
}

void BM_DragFrame(benchmark::State& state) { dragFrames(state, false); }
void BM_TurnFrame(benchmark::State& state) { dragFrames(state, true); }

// A calibration after its dialog: the density into the stored JPEG, the case
// closed and loaded again.
void BM_Calibra(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.w->pnlList.size() != 11) f.w->Carica_caso();
  int i = 0;
  for (auto _ : state) {
    f.w->XRes = f.w->YRes = quint16(300 + (++i % 2));
    if (!f.w->WriteResolution()) return state.SkipWithError("resolution not written");
    f.w->Chiudi_Caso();
    QCoreApplication::processEvents();
    f.w->Carica_caso();
  }
}

// The bare counterpart: the blob updated with the patched bytes, then the bare load.
void BM_BareCalibra(benchmark::State& state) {
  Fixture& f = fixture();
  db::Database* file = f.prog.dm->IBAn->database();
  int i = 0;
  for (auto _ : state) {
    QByteArray bytes = f.jpeg;
    imaging::SetJpegStreamDpi(bytes, 300 + (++i % 2), 300);
    db::Query q(file, file->defaultTransaction());
    q.setSQL(QStringLiteral("update IMMAGINI set GRAPHICS = :G where AUTOID = 1"));
    q.bind("G", bytes);
    q.execute();
    file->defaultTransaction()->commitRetaining();
    bareLoad(f);
  }
}

}  // namespace

BENCHMARK(BM_CaricaCaso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCalibra)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run(argc, argv); }
