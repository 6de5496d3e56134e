// The orthodontic chart's own datasets moving between two orthodontic folders of
// 200 chart rows (100 in the diary, 100 in the plan) and 30 tracing rows each:
// diagnosis, diary, plan and tracing values re-opened on the other folder and
// read to the end, against the bare selects of the same rows (goal: at most 1.3
// times). The diagnosis row posted (all 125 columns) against a bare update of the
// same columns, prepared once as the dataset's own statement is (goal: at most
// 1.3 times). The treatment dialog opened on a price list of 2,000 codes (read,
// tree built, the plan's price filter on show) and refiltered to the unpriced ones,
// against the bare select of the codes with the same two trees built from its rows
// (goal: at most 1.5 times). The strip's
// Layout of 500 thumbnails (goal: under 16 ms). The thumbnail of a stored
// 12-megapixel JPEG as the worker draws it (goal: under 150 ms), and a running
// worker on 30 such pictures stopped and waited for (goal: under 100 ms).
//
//   build/bin/orto_bench [--benchmark_repetitions=6]
#include "../../main/datamodule/bench/BenchProgram.h"
#include "BenchSupport.h"
#include "DMClt.h"
#include "OrtoData.h"
#include "OrtoImages.h"
#include "PictureFiles.h"
#include "ThumbPictures.h"
#include "OrtoTerapie.h"
#include "ThumbView.h"

#include <QBuffer>
#include <QHash>
#include <functional>
#include <vector>
#include <QComboBox>
#include <QThread>
#include <QPushButton>
#include "DataSetTreeModel.h"

namespace {

constexpr int kRows = 200, kTracc = 30;

bench::Program& program() {
  static bench::Program* p = [] {
    auto* prog = new bench::Program(bench::patientFile("lmortod_bench_folders_v1.fdb", [](db::Database& d) {
      d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (1, 'ROSSI', 'MARIO', 0)");
      for (int folder : {1, 2}) {
        d.executeImmediate(QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, "
                                   "DATA_APERTURA) values (1, %1, 2, '0', '2024-01-01')")
                               .arg(folder));
        d.executeImmediate(QString("insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, B1) values (1, %1, '0')").arg(folder));
        d.executeImmediate(QString("insert into SCLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, ID, NOME) "
                                   "values (1, %1, %1, -1, 'Teleradiografia')")
                               .arg(folder));
        d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, FATTO,
                         PREZZO, DATA, STATO, DOTTORE, VIEWID)
      VALUES (1, %2, %2 * 10000 + :I, 0, 'GL', 'ORT' || MOD(:I, 20), 'Trattamento ' || :I, '1', 50, '2024-02-01',
              MOD(:I, 2), 'AB', :I + 1);
    I = I + 1;
  END
  I = 0;
  WHILE (I < %3) DO
  BEGIN
    INSERT INTO ORTO_TRACC (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID, TRACC_ID, TIPODATO, DATO, VAL_NORM, VALORE)
      VALUES (1, %2, %2, %2 * 1000 + :I, 0, 'SNA ' || :I, 82, 80 + :I);
    I = I + 1;
  END
END)")
                               .arg(kRows)
                               .arg(folder)
                               .arg(kTracc));
      }
    }));
    prog->dm->CaricaPaziente(1);
    return prog;
  }();
  return *p;
}

int readAll(ds::DataSet* d) {
  d->fetchAll();
  return d->recordCount();
}

void BM_OwnDatasetsMoveBetweenFolders(benchmark::State& state) {
  bench::Program& p = program();
  TOrtoData data(*p.dm);
  // The tracing values follow the folder's image: the image dataset stands on it.
  auto openOn = [&](int folder) {
    int rows = 0;
    for (ds::SqlDataSet* d : {data.IBOrtoGen, data.IBClinNP, data.IBClinPr}) {
      d->close();
      d->setParam("codice_cliente", 1);
      d->setParam("numero_cartella", folder);
      d->open();
      rows += readAll(d);
    }
    data.IBDSTracc->close();
    data.IBDSTracc->setParam("codice_cliente", 1);
    data.IBDSTracc->setParam("numero_cartella", folder);
    data.IBDSTracc->setParam("SIMB_ID", folder);
    data.IBDSTracc->open();
    return rows + readAll(data.IBDSTracc);
  };
  int rows = 0;
  for (auto _ : state) rows = openOn(1) + openOn(2);
  if (rows != 2 * (kRows + kTracc + 1)) state.SkipWithError("rows not as built");
}

void BM_BareSelects(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* file = p.dm->IBCart->database();
  const char* const selects[] = {
      "select * from DIAGNOSI where codice_cliente = :c and numero_cartella = :n",
      "select * from Clinica where codice_cliente = :c and numero_cartella = :n and Stato = '1'",
      "select * from Clinica where codice_cliente = :c and numero_cartella = :n and Stato = '0'",
      "select * from ORTO_TRACC where codice_cliente = :c and numero_cartella = :n and SIMB_ID = :n and tipodato = 0"};
  auto readOn = [&](int folder) {
    int rows = 0;
    for (const char* sql : selects) {
      db::Query q(file, file->defaultTransaction());
      q.setSQL(QString::fromLatin1(sql));
      q.bind("c", 1);
      q.bind("n", folder);
      q.execute();
      while (q.next()) {
        for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
        ++rows;
      }
    }
    return rows;
  };
  int rows = 0;
  for (auto _ : state) rows = readOn(1) + readOn(2);
  if (rows != 2 * (kRows + kTracc + 1)) state.SkipWithError("rows not as built");
}

void BM_DiagnosisPost(benchmark::State& state) {
  bench::Program& p = program();
  TOrtoData data(*p.dm);
  ds::SqlDataSet* d = data.IBOrtoGen;
  d->setParam("codice_cliente", 1);
  d->setParam("numero_cartella", 1);
  d->open();
  int i = 0;
  for (auto _ : state) {
    d->edit();
    d->fieldByName("B1").setValue(QString::number(++i % 3));
    d->post();
  }
}

void BM_BareDiagnosisUpdate(benchmark::State& state) {
  bench::Program& p = program();
  db::Database* file = p.dm->IBCart->database();
  const QStringList cols = TOrtoData::DiagnosisColumns().mid(2);
  QStringList sets;
  for (const QString& c : cols) sets << c + " = :" + c;
  // Prepared once, as the dataset keeps its update statement; every column bound on each post.
  db::Query q(file, file->defaultTransaction());
  q.setSQL("update DIAGNOSI set " + sets.join(", ") + " where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1");
  q.prepare();
  int i = 0;
  for (auto _ : state) {
    for (const QString& c : cols) q.bind(c, c == "B1" ? QVariant(QString::number(++i % 3)) : QVariant());
    q.execute();
    file->defaultTransaction()->commitRetaining();
  }
}

// The price list "CODICI" of the configuration: 2,000 codes, one in five linked to
// the top-level code before it; every other top-level code priced; four typologies.
constexpr int kCodes = 2000;

void priceList(TDMClt& dm) {
  static bool made = false;
  if (made) return;
  made = true;
  db::Database* cfg = dm.IBDatabaseConfig;
  cfg->executeImmediate("delete from CODICI");
  cfg->executeImmediate("delete from TIPOLOGIE");
  for (const char* t : {"OR", "CO", "PR", "IM"})
    cfg->executeImmediate(QString("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('%1', 'Tipo %1')").arg(t));
  cfg->executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
DECLARE TOP INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    IF (MOD(I, 5) = 0 AND I > 0) THEN
      INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, TEMPO, CONVENZIONE)
        VALUES ('L' || :I, :TOP, :I + 1, 'Materiale ' || :I, 10, 'OR', '5', '0');
    ELSE
    BEGIN
      TOP = I + 1;
      INSERT INTO CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, TEMPO, CONVENZIONE, PREZZOTOT)
        VALUES ('C' || :I, 0, :I + 1, 'Trattamento ' || :I, IIF(MOD(:I, 2) = 0, 100 + :I, 0),
                DECODE(MOD(:I, 4), 0, 'OR', 1, 'CO', 2, 'PR', 'IM'), '30', '0', 100 + :I);
    END
    I = I + 1;
  END
END)")
                            .arg(kCodes));
  dm.SetPrezzario(QStringLiteral("CODICI"));
}

void BM_TreatmentDialogOpenAndRefilter(benchmark::State& state) {
  bench::Program& p = program();
  priceList(*p.dm);
  TOrtoData data(*p.dm);
  ds::SqlDataSet* plan = data.IBClinPr;
  plan->setParam("codice_cliente", 1);
  plan->setParam("numero_cartella", 1);
  plan->open();
  ds::SqlDataSet* codes = p.dm->IBDSCodici;
  size_t priced = 0, unpriced = 0;
  for (auto _ : state) {
    codes->close();  // the dialog reads the price list itself
    TOrtoTerapieDlg dlg(*p.dm, plan, 0);
    dlg.show();  // the plan's filter: priced codes
    priced = dlg.CodeTree()->keysInTreeOrder().size();
    dlg.CBPrezzo->setCurrentIndex(1);  // refiltered: the codes without a price
    unpriced = dlg.CodeTree()->keysInTreeOrder().size();
    dlg.BtnEsci->click();
  }
  // No typology chosen: the two filters share the list between them.
  if (codes->recordCount() != kCodes || priced == 0 || unpriced == 0 || priced + unpriced != size_t(kCodes))
    state.SkipWithError(QString("codes not as built: %1 read, %2 priced, %3 unpriced")
                            .arg(codes->recordCount()).arg(priced).arg(unpriced).toStdString().c_str());
}

// The tree the dialog shows for one price filter, built straight from the rows read:
// a code under the code its PROGRESSIVO names when that one is shown too, else at the
// top; siblings in the select's order. Returns the keys depth first.
struct BareCode {
  qint64 key, parent;
  bool priced;
};

std::vector<qint64> bareTree(const std::vector<BareCode>& codes, bool priced) {
  std::vector<int> shown;
  QHash<qint64, int> byKey;
  for (int i = 0; i < int(codes.size()); ++i)
    if (codes[size_t(i)].priced == priced) {
      byKey.insert(codes[size_t(i)].key, int(shown.size()));
      shown.push_back(i);
    }
  std::vector<std::vector<int>> children(shown.size());
  std::vector<int> roots;
  for (int n = 0; n < int(shown.size()); ++n) {
    const BareCode& c = codes[size_t(shown[size_t(n)])];
    const int parent = c.parent == 0 || c.parent == c.key ? -1 : byKey.value(c.parent, -1);
    (parent < 0 ? roots : children[size_t(parent)]).push_back(n);
  }
  std::vector<qint64> keys;
  std::function<void(const std::vector<int>&)> walk = [&](const std::vector<int>& list) {
    for (int n : list) {
      keys.push_back(codes[size_t(shown[size_t(n)])].key);
      walk(children[size_t(n)]);
    }
  };
  walk(roots);
  return keys;
}

// The dialog's reading of the codes (every column, as the price list's select) and its
// two trees (priced codes, then the unpriced ones), without the window.
void BM_BareCodesSelect(benchmark::State& state) {
  bench::Program& p = program();
  priceList(*p.dm);
  db::Database* cfg = p.dm->IBDatabaseConfig;
  int rows = 0;
  size_t priced = 0, unpriced = 0;
  for (auto _ : state) {
    db::Query q(cfg, cfg->defaultTransaction());
    q.setSQL(QStringLiteral("Select * from CODICI order by Terapia,Progressivo,Id_cod"));
    q.execute();
    const int key = q.columnIndex("ID_COD"), parent = q.columnIndex("PROGRESSIVO"), price = q.columnIndex("PREZZO");
    std::vector<BareCode> codes;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      const QVariant v = q.variant(price);
      codes.push_back({q.variant(key).toLongLong(), q.variant(parent).toLongLong(), !v.isNull() && v.toDouble() != 0.0});
    }
    rows = int(codes.size());
    priced = bareTree(codes, true).size();
    unpriced = bareTree(codes, false).size();
  }
  if (rows != kCodes || priced == 0 || priced + unpriced != size_t(kCodes)) state.SkipWithError("codes not as built");
}

void BM_Arrange500(benchmark::State& state) {
  imaging::ThumbView view;
  view.resize(900, 700);
  for (int i = 0; i < 500; ++i) view.setThumbTexts(view.appendThumb(QImage(), i), QStringLiteral("Foto %1").arg(i), QString());
  view.show();  // a hidden list view defers its layout
  for (auto _ : state) view.doItemsLayout();
}

// A 4000 x 3000 photograph-like JPEG (gradients, so it does not compress to nothing).
const QByteArray& Jpeg12MP() {
  static const QByteArray jpeg = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return imaging::SaveImageAsJpeg(img, 90);
  }();
  return jpeg;
}

void BM_Thumbnail12MP(benchmark::State& state) {
  QByteArray copy = Jpeg12MP();
  for (auto _ : state) {
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    QImage thumb;
    bool loaded = false;
    quint16 rx = 0, ry = 0;
    QSize size;
    MakeThumbnailPicture(thumb, QString(), loaded, rx, ry, &b, 120, true, size);
    if (!loaded || size != QSize(4000, 3000)) state.SkipWithError("thumbnail not drawn");
  }
}

void BM_WorkerStop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TMyThread::Job> jobs(30, TMyThread::Job{Jpeg12MP(), 0, 0});
    std::atomic<int> drawn{0};
    TMyThread worker(std::move(jobs), [&drawn](const TMyThread::Result&) { ++drawn; });
    worker.start();
    while (drawn == 0) QThread::msleep(1);
    state.ResumeTiming();
    worker.Stop();
    worker.wait();
  }
}

BENCHMARK(BM_OwnDatasetsMoveBetweenFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagnosisPost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDiagnosisUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreatmentDialogOpenAndRefilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCodesSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrange500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerStop)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* own, const char* bare, double goal) {
    const double o = reporter.best[own], b = reporter.best[bare];
    if (o > 0 && b > 0) std::printf("%s: %.2f (goal <= %.1f)\n", what, o / b, goal);
  };
  ratio("folder move / bare selects", "BM_OwnDatasetsMoveBetweenFolders", "BM_BareSelects", 1.3);
  ratio("diagnosis post / bare update", "BM_DiagnosisPost", "BM_BareDiagnosisUpdate", 1.3);
  ratio("treatment dialog / bare select and trees of the codes", "BM_TreatmentDialogOpenAndRefilter", "BM_BareCodesSelect",
        1.5);
  if (const double arrange = reporter.best["BM_Arrange500"]; arrange > 0)
    std::printf("Layout of 500 thumbnails: %.2f ms (goal < 16)\n", arrange * 1000);
  if (const double t = reporter.best["BM_Thumbnail12MP"]; t > 0)
    std::printf("thumbnail of a 12-MP JPEG: %.1f ms (goal < 150)\n", t * 1000);
  if (const double t = reporter.best["BM_WorkerStop"]; t > 0)
    std::printf("running worker stopped: %.1f ms (goal < 100)\n", t * 1000);
  benchmark::Shutdown();
  return 0;
}
