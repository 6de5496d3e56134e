// An image report with 10 linked 12-megapixel images printed to PDF through the
// reports window (its print preparation: variables, the linked images read from
// their files into "frDBImg", the pictures handed to the template as it prints)
// against the report layer printing the same template ("RefertoA4Img") with the
// same pictures handed in directly from memory. Goal: at most 1.2 times.
//
//   build/bin/referti_bench [--benchmark_repetitions=6]
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QMenu>

#include "../../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "RefertiFrm.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"

namespace {

// Two benchmarks share one lazily built program, which holds patient 12 with one document linked
// to kImages pictures kept as JPEG files. The first drives a TRefertiFrm as a user would and
// repeats its whole print preparation inside the timed loop. The second loads the template, the
// picture bytes and the document's RTF before its loop, so only PrepareReport and ExportPdf are
// timed there.
constexpr int kImages = 10;

QString imageFile(int i) { return bench::cached(QString("referti_bench_img%1.jpg").arg(i)); }

bench::Program& program() {
  // Built once, on the first call, and never deleted. Both benchmarks call this before their timed
  // loop, so whichever runs first pays for the set-up outside its measurement.
  static bench::Program* p = [] {
    for (int i = 0; i < kImages; ++i) {
      // A file already there is kept as it is, so a change to the size, pattern or quality below
      // has no effect until the old files are removed.
      if (QFile::exists(imageFile(i))) continue;
      QImage img(4000, 3000, QImage::Format_RGB32);
      // The index shifts the red channel so that the pictures differ: at x = 100, image 0 gives
      // 700 & 255 = 188 and image 1 gives 730 & 255 = 218.
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * 7 + i * 30) & 255, (y * 3) & 255, (x ^ y) & 255));
      img.save(imageFile(i), "JPG", 85);
    }
    auto* prog = new bench::Program(bench::patientFile("lmchartforms_bench_referti_v1.fdb", [](db::Database& d) {
      d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (12, 'ROSSI', 'MARIO', 0)");
      d.executeImmediate("insert into DOCUMENTI (IDDOC, CODICE_CLIENTE, DATA, IDTIPO, ICONA, TIPO, TITOLO, RTF) values "
                         "(1, 12, '2024-01-01', '7', -2, 'Referti', 'Ecografia', '{\\rtf1\\ansi Esito nella norma\\par}')");
      for (int i = 0; i < kImages; ++i) {
        d.executeImmediate(QString("insert into IMMAGINI (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DATA, EXTFILE) values "
                                   "(%1, 12, 1, '2024-01-01', '%2')")
                               .arg(i + 1)
                               .arg(imageFile(i)));
        // One number fills both places of %1, so detail row 1 points to image 1, the AUTOID
        // inserted just above.
        d.executeImmediate(QString("insert into DOCUMENTI_DETT (CODICE_CLIENTE, IDDOC, IDDOC_DETT, AUTOID_IMG) values "
                                   "(12, 1, %1, %1)")
                               .arg(i + 1));
      }
    }));
    QFile::link(QCoreApplication::applicationDirPath() + "/report", settings::programFolder() + "/report");
    prog->dm->CaricaPaziente(12);
    return prog;
  }();
  return *p;
}

void choose(TRefertiFrm& f) {
  for (QAction* a : f.TBXComboReport->actions())
    if (a->text() == "RefertoA4Img") a->trigger();
}

void BM_ReportsWindowPdf(benchmark::State& state) {
  bench::Program& p = program();
  TRefertiFrm f(*p.dm);
  choose(f);
  // SkipWithError does not return from the function, but the loop below then runs no iteration.
  if (f.Strip->ThumbCount() != kImages) state.SkipWithError("images not linked");
  const QString out = p.tmp.filePath("window.pdf");
  for (auto _ : state) {
    // The preparation and the publishing of the data sets are repeated on each pass because they
    // are part of the cost being measured.
    f.PreparaStampa();
    p.dm->PublishReportDataSets(*f.frxReport);
    if (!f.frxReport->PrepareReport() || !f.frxReport->ExportPdf(out)) state.SkipWithError("not printed");
    f.isLoadingSuspended = false;
  }
}

void BM_ReportLayerPdf(benchmark::State& state) {
  bench::Program& p = program();
  rpt::Report r;
  QFile t(settings::programFolder() + "/report/Referti/RefertoA4Img.fr3");
  t.open(QIODevice::ReadOnly);
  r.LoadFromStream(t.readAll());
  ds::MemDataSet img;
  img.addField("FileImmagine", ds::FieldType::String, 256);
  img.addField("Data", ds::FieldType::Date);
  img.open();
  // Kept in the same order as the rows of img: pictures[i] belongs to record i + 1.
  std::vector<QByteArray> pictures;
  for (int i = 0; i < kImages; ++i) {
    QFile f(imageFile(i));
    f.open(QIODevice::ReadOnly);
    pictures.push_back(f.readAll());
    img.append();
    img.fieldByName("FileImmagine").setAsString(imageFile(i));
    img.fieldByName("Data").setAsDate(QDate(2024, 1, 1));
    img.post();
  }
  ds::SqlDataSet doc(p.dm->IBAn->database(), p.dm->IBAn->transaction());
  doc.setSelectSQL("select * from DOCUMENTI where IDDOC = 1");
  doc.open();
  r.SetDataSet("frDBImg", &img);
  r.SetDataSet("LetterERicette", &doc);
  const QByteArray rtf = doc.fieldByName("RTF").asBytes();
  // The handler captures by reference, so img, pictures and rtf must stay alive and unchanged
  // while the report prints. recNo() counts from 1, hence record 3 takes pictures[2]. Pictures
  // whose name starts with "FirmaMedico" are left alone.
  r.OnBeforePrint = [&](rpt::ReportObject& o) {
    if (o.kind == rpt::ObjectKind::RichText) o.data = rtf;
    else if (o.kind == rpt::ObjectKind::Picture && !o.name.startsWith("FirmaMedico")) o.data = pictures[img.recNo() - 1];
  };
  const QString out = p.tmp.filePath("layer.pdf");
  for (auto _ : state)
    if (!r.PrepareReport() || !r.ExportPdf(out)) state.SkipWithError("not printed");
}

}  // namespace

// One print decodes 120 megapixels and takes seconds: one a repetition.
BENCHMARK(BM_ReportsWindowPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// Real time is compared, so waiting and work on other threads count too. With 5000 ms here, the
// goal allows the window 6000 ms.
BENCHMARK(BM_ReportLayerPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) { return bench::run(argc, argv); }
