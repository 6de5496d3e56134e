// The chart window's side panels refreshed for the current patient, as after a patient
// change (TMainClinica::SetReadOnly and the automatic image load it defers): a family
// of 20 with balances and deposits, 200 images of the folder loaded at "Apri max 50 img"
// (1024 x 768 JPEG files), the register counts of 55 records, the patient and photo
// panels; against the bare selects of the same rows plus decoding and scaling the
// same 50 pictures. Goal: at most 1.3 times.
//
//   build/bin/panels_bench [--benchmark_repetitions=6]
#include <QDockWidget>
#include <QImage>

#include "../../../datamodule/bench/BenchProgram.h"
#include "../tests/ChartWindowFixture.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "FamilyPanel.h"
#include "ImagesPanel.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"

namespace {

// These sizes also drive the checks in BM_PanelsRefresh: kFamily is the expected number of family
// rows, and kShown has to agree with the limit chosen through NumImgToOpen in chart().
constexpr int kFamily = 20;
constexpr int kImages = 200;
constexpr int kFiles = 50;
constexpr int kShown = 50;

// The IMMAGINI insert in chart() puts the same path together in SQL from prefix, number and
// extension, so a change of the name pattern has to be made in both places.
QString imageFile(int i) { return bench::cached(QString("panels_bench_img%1.jpg").arg(i)); }

struct Chart {
  bench::Program* program = nullptr;
  std::unique_ptr<dmtest::TestFrame> frame;
  std::unique_ptr<chartwin::MainWindowStandIn> main;
  TMainClinica* window = nullptr;
};

// Builds everything at the first call and keeps it for the whole run, so both benchmarks work on
// the same open window and the same data.
Chart& chart() {
  static Chart* c = [] {
    for (int i = 0; i < kFiles; ++i) {
      // Pictures from an earlier run are reused, so a change to the pattern or size below takes
      // effect only once the old files are removed.
      if (QFile::exists(imageFile(i))) continue;
      QImage img(1024, 768, QImage::Format_RGB32);
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 3 + i * 17) & 255, (y * 5) & 255, ((x ^ y) + i) & 255);
      }
      img.save(imageFile(i), "JPG", 85);
    }
    auto* out = new Chart;
    out->program = new bench::Program(bench::patientFile("lmchartforms_bench_panels_v1.fdb", [](db::Database& d) {
      // Patient 1 heads a family of 20 (badges B1 ... B20), each with an open folder.
      d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, GRUPP_FAM, ETA, TELCELL, CLI_FOR)
      VALUES (:I, 'ROSSI', 'MEMBRO ' || :I, 'B' || :I, 'B1', 80 - :I, '333 12345' || :I, 0);
    INSERT INTO CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, SALDOPARZIALE,
                          DEPOSITO_IMPORTO)
      VALUES (:I, 1, 1, '0', '2024-01-01', 100 + :I, 10);
    I = I + 1;
  END
END)")
                             .arg(kFamily));
      d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, DATA, EXTFILE)
      VALUES (1, 1, :I + 1, '1' || MOD(:I, 8) + 1, DATEADD(:I DAY TO CAST('2023-01-01' AS DATE)),
              '%2' || MOD(:I, %3) || '.jpg');
    I = I + 1;
  END
  I = 0;
  WHILE (I < 55) DO
  BEGIN
    INSERT INTO NOTE (ID_NOTE, CODICE_CLIENTE, DATA, VIS_CLINICA) VALUES (:I + 1, 1, '2024-01-01', IIF(:I < 40, '2', '3'));
    I = I + 1;
  END
END)")
                             .arg(kImages)
                             .arg(bench::cached("panels_bench_img"))
                             .arg(kFiles));
    }));
    TDMClt& dm = *out->program->dm;
    RegisterChartDialogs();
    out->frame = std::make_unique<dmtest::TestFrame>(dm);
    out->frame->area->setObjectName("MDIClient");
    out->main = std::make_unique<chartwin::MainWindowStandIn>(dm);
    out->frame->resize(1600, 1000);
    out->frame->show();
    // The patient is loaded before the chart action is triggered, and events are processed before
    // the window is looked up.
    dm.CaricaPaziente(1);
    dm.Action("ActionCartellaClinica")->trigger();
    QCoreApplication::processEvents();
    out->window = qobject_cast<TMainClinica*>(DocumentWindowOf(TDocumentWindowKind::ClinicalChart));
    // Returned without a window; BM_PanelsRefresh checks for this and reports it.
    if (!out->window) return out;
    out->window->DockFamiglia->show();
    out->window->DockImmagini->show();
    TImagesPanel* images = out->window->PanelImmagini;
    images->ImgApriDefault = true;
    images->ImgApriModo = 1;    // the current folder's images
    images->NumImgToOpen = 4;   // "Apri max 50 img"
    // Handles what opening the docks has queued, so that it does not fall into the first measured
    // round.
    QCoreApplication::processEvents();
    return out;
  }();
  return *c;
}

void BM_PanelsRefresh(benchmark::State& state) {
  Chart& c = chart();
  if (!c.window) return state.SkipWithError("no chart window");
  for (auto _ : state) {
    c.window->SetReadOnly();
    // Without this the strip would be counted before the load that SetReadOnly defers has run.
    QCoreApplication::processEvents();  // the deferred automatic load
    if (c.window->PanelImmagini->Strip->ThumbCount() != kShown ||
        c.window->PanelFamiglia->IBFamiglia->fetchedCount() != kFamily)
      state.SkipWithError("panels not filled");
  }
}

// Does the panels' database and picture work without the panels. It borrows the window's
// attachment, transaction, thumbnail size and family statement, so that both sides are measured on
// like terms.
void BM_BareSelectsAndDecode(benchmark::State& state) {
  Chart& c = chart();
  db::Database* database = c.program->dm->IBAn->database();
  db::Transaction* tr = c.program->dm->IBAn->transaction();
  const QSize thumb = c.window ? c.window->PanelImmagini->ImageEnMView->thumbSize() : QSize(100, 100);
  const QString familySql = c.window ? c.window->PanelFamiglia->IBFamiglia->selectSQL() : QString();
  // Fetches to the end and sums the text length of the first column, which gives each row a
  // visible use. The counts 40 and 15 of the register select add 4.
  auto drain = [](db::Query& q) {
    qint64 n = 0;
    while (q.next()) n += q.variant(0).toString().size();
    q.close();
    return n;
  };
  for (auto _ : state) {
    qint64 n = 0;
    {
      db::Query q(database, tr);
      q.setSQL("select * from ANAGRAFICA where CODICE_CLIENTE = :C");
      q.bind("C", 1);
      q.execute();
      n += drain(q);
    }
    {
      db::Query q(database, tr);
      q.setSQL(familySql);
      // B1 is the group code that all 20 members carry, the head included.
      q.bind("GRUPP_FAM", "B1");
      q.execute();
      n += drain(q);
    }
    {
      db::Query q(database, tr);
      q.setSQL("SELECT  COUNT(NOTE.VIS_CLINICA), NOTE.VIS_CLINICA FROM  NOTE GROUP BY  "
               "NOTE.CODICE_CLIENTE,NOTE.VIS_CLINICA HAVING NOTE.CODICE_CLIENTE  = :CODICE_CLIENTE");
      q.bind("CODICE_CLIENTE", 1);
      q.execute();
      n += drain(q);
    }
    QStringList files;
    {
      db::Query q(database, tr);
      q.setSQL("select * from IMMAGINI where (Codice_Cliente = :Codice_Cliente) and (Numero_Cartella = :Numero_Cartella) "
               "order by data desc,autoid");
      q.bind("Codice_Cliente", 1);
      q.bind("Numero_Cartella", 1);
      q.execute();
      const int ext = q.columnIndex("EXTFILE");
      // All 200 rows are fetched although only the first 50 names are kept; the descending date
      // order makes these the newest images.
      while (q.next())
        if (files.size() < kShown) files << q.variant(ext).toString();
      q.close();
    }
    for (const QString& f : files) {
      // The aspect ratio is kept, so 1024 x 768 scaled into 100 x 100 gives 100 x 75.
      const QImage img = QImage(f).scaled(thumb, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      n += img.width();
    }
    // Uses the sum of all steps, so that the compiler cannot drop the work as unused.
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

// Real time also counts the waits for database and files, which processor time would leave out;
// each benchmark runs for at least three seconds.
BENCHMARK(BM_PanelsRefresh)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BareSelectsAndDecode)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) { return bench::run(argc, argv); }
