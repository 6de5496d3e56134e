// The archive window "Immagini" filling its strip, against the bare work of the
// same result in the same run:
// - limit "Apri max50 immagini" over a folder of 500 rows naming 12-megapixel
//   JPEG files: the window's reload (the images dataset reopened, the strip
//   filled, the first picture shown) against the bare select of the same rows
//   plus scaled decodes of the same 50 files to the strip's thumbnail size;
// - 50 pictures of the FTP store (local pyftpdlib server) with their "_thb.jpg":
//   the window's reload from an empty cache against bare net::FtpClient::get of
//   the same 50 thumbnail files over one connection.
//
//   build/bin/image_archive_bench [--benchmark_repetitions=5]
#include <QComboBox>
#include <QImageReader>
#include <QMdiArea>

#include "../../../datamodule/bench/BenchProgram.h"
#include "../../../datamodule/testsupport/TestFrame.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "Exif.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "MainImgForm.h"
#include "PictureFiles.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "UserRegistry.h"

namespace {

constexpr int kRows = 500, kFiles = 50, kFtpRows = 50;

// The 50 pictures, 4000x3000, each of its own colours (made once, kept in /tmp).
QString pictureFolder() {
  const QString dir = bench::cached("lmimagearchive_bench_12mp_v1");
  if (QFile::exists(dir + "/done")) return dir;
  QDir().mkpath(dir);
  QImage pic(4000, 3000, QImage::Format_RGB32);
  for (int i = 0; i < kFiles; ++i) {
    for (int y = 0; y < pic.height(); ++y) {  // a gradient with texture: a camera-like JPEG size
      auto* line = reinterpret_cast<QRgb*>(pic.scanLine(y));
      for (int x = 0; x < pic.width(); ++x) line[x] = qRgb((x + i * 5) % 256, (y + i * 3) % 256, (x * y + i) % 251);
    }
    imaging::ExifFields f;
    f.dpi = 300;
    QFile out(QString("%1/%2.jpg").arg(dir).arg(i));
    out.open(QIODevice::WriteOnly);
    out.write(imaging::EncodeJpeg(pic, f, 90));
  }
  QFile(dir + "/done").open(QIODevice::WriteOnly);
  return dir;
}

// Patient 1, folder 1: 500 rows over the 50 files, one a day (any 50 rows in a
// row name 50 different files). Patient 2, folder 1: 50 rows of the FTP store.
QString patientFile() {
  const QString pictures = pictureFolder();
  return bench::patientFile("lmimagearchive_bench_v1.fdb", [&pictures](db::Database& d) {
    bench::addPatientWithFolder(d);
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values "
                       "(2, 'BIANCHI', 'LUCA', 'B2', 0)");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA) "
                       "values (2, 1, 1, '0', '2024-01-01')");
    d.executeImmediate(QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA, COMMENTO)
      VALUES (1, 1, :I + 1, '%2/' || MOD(:I, %3) || '.jpg', '1' || (MOD(:I, 8) + 1), CAST('2024-12-31' AS TIMESTAMP) - :I,
              'foto ' || :I);
    I = I + 1;
  END
  I = 0;
  WHILE (I < %4) DO
  BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA)
      VALUES (2, 1, 1000 + :I, '-\img\' || :I || '.jpg', '21', CAST('2024-12-31' AS TIMESTAMP) - :I);
    I = I + 1;
  END
END)")
                           .arg(kRows)
                           .arg(pictures)
                           .arg(kFiles)
                           .arg(kFtpRows));
  });
}

struct Archive {
  lmtest::FtpTestServer server;
  bench::Program program{patientFile()};
  std::unique_ptr<dmtest::TestFrame> frame;
  QTemporaryDir local;
  bool ftp = false;

  Archive() {
    ftp = lmtest::FtpTestServer::available() && server.start();
    if (ftp) {
      QDir(server.root()).mkpath("img");
      QImage pic(1600, 1200, QImage::Format_RGB32), thumb(80, 60, QImage::Format_RGB32);
      for (int i = 0; i < kFtpRows; ++i) {
        pic.fill(QColor::fromHsv(i * 7 % 360, 150, 200));
        thumb.fill(QColor::fromHsv(i * 7 % 360, 150, 200));
        pic.save(server.root() + QString("/img/%1.jpg").arg(i), "JPG");
        thumb.save(server.root() + QString("/img/%1_thb.jpg").arg(i), "JPG");
      }
      program.dm->IBDatabaseConfig->executeImmediate(
          QString("update IMP_IMMAGINI set HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', PWDFTP = '%4', CACHEFTP = '%5'")
              .arg(server.host())
              .arg(server.port())
              .arg(server.user(), server.password(), local.filePath("cache")));
      program.dm->IB_IMPIMG->close();
      program.dm->IB_IMPIMG->open();
    }
    // The user's limit: "Apri max50 immagini" from the first opening.
    settings::UserRegistry r;
    if (r.OpenKey("\\Software\\Quor Software\\Lumetra", true)) r.WriteInteger("ComboBoxNumImg", 4);
    RegisterImageArchive();
    frame = std::make_unique<dmtest::TestFrame>(*program.dm);
    frame->area->setObjectName("MDIClient");
    frame->resize(1400, 900);
    frame->show();
  }
  // The archive on that patient, at "Apri max50 immagini". Another patient is
  // closed first, as the program's searches do (the file made current again): a
  // load over a loaded patient keeps the old patient's rows open, and a benchmark
  // would time the strip of whichever patient ran before it.
  TMainImgFrm* open(int patient) {
    TDMClt& dm = *program.dm;
    if (dm.CurId() != patient) {
      dm.SetCurIdFile(std::max(0, dm.CurIdFile()));
      dm.CaricaPaziente(patient);
    }
    if (!window()) dm.Action("ActionImmagine")->trigger();
    QCoreApplication::processEvents();
    TMainImgFrm* w = window();
    if (w) w->ComboBoxNumImg->setCurrentIndex(4);
    return w;
  }
  TMainImgFrm* window() { return qobject_cast<TMainImgFrm*>(DocumentWindowOf(TDocumentWindowKind::ImageArchive)); }
  // The window's reload: its dataset reopened in front of the user.
  static void reload(TMainImgFrm* w) {
    w->DSImg->close();
    w->DSImg->open();
  }
  void bare(net::FtpClient& c) {
    c.setHost(server.host());
    c.setPort(server.port());
    c.setUsername(server.user());
    c.setPassword(server.password());
  }
};

// Made on first use and ended before the application (its windows and the data
// module cannot outlive it).
std::unique_ptr<Archive> g_archive;
Archive& archive() {
  if (!g_archive) g_archive = std::make_unique<Archive>();
  return *g_archive;
}

void BM_ArchiveStripLimit50_500Rows12MP(benchmark::State& state) {
  Archive& a = archive();
  TMainImgFrm* w = a.open(1);
  if (!w) return state.SkipWithError("archivio non aperto");
  for (auto _ : state) {
    Archive::reload(w);
    if (w->Strip->ThumbCount() != kFiles || w->ImageEnMView->thumbPicture(kFiles - 1).isNull())
      state.SkipWithError("miniature mancanti");
  }
}
BENCHMARK(BM_ArchiveStripLimit50_500Rows12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSelectAndScaledDecodes_500Rows50Files(benchmark::State& state) {
  Archive& a = archive();
  TMainImgFrm* w = a.open(1);
  if (!w) return state.SkipWithError("archivio non aperto");
  const QSize box = w->Strip->ThumbSize();
  db::Database* d = a.program.dm->IBImmagini->database();
  for (auto _ : state) {
    QStringList files;
    db::Query q(d);
    q.setSQL("select * from IMMAGINI where (Codice_Cliente = :C) and (Numero_Cartella = :N) order by data desc,autoid");
    q.bind("C", 1);
    q.bind("N", 1);
    q.execute();
    const int ext = q.columnIndex(QStringLiteral("EXTFILE")), columns = q.columnCount();
    int rows = 0;
    while (q.next()) {
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(q.variant(c));  // every column read, as a dataset does
      if (files.size() < kFiles) files << q.variant(ext).toString();
      ++rows;
    }
    q.close();
    if (rows != kRows) state.SkipWithError("righe mancanti");
    for (const QString& f : files) {
      QImageReader r(f);
      r.setScaledSize(r.size().scaled(box, Qt::KeepAspectRatio));
      const QImage img = r.read();
      if (img.isNull()) state.SkipWithError("immagine non letta");
      benchmark::DoNotOptimize(img);
    }
  }
}
BENCHMARK(BM_BareSelectAndScaledDecodes_500Rows50Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveStripFtpThumbs50(benchmark::State& state) {
  Archive& a = archive();
  if (!a.ftp) return state.SkipWithError("server FTP non disponibile (python3-pyftpdlib)");
  TMainImgFrm* w = a.open(2);
  if (!w) return state.SkipWithError("archivio non aperto");
  for (auto _ : state) {
    state.PauseTiming();
    w->ClearThumbs();  // the cache copies go with their thumbnails
    state.ResumeTiming();
    Archive::reload(w);
    if (w->Strip->ThumbCount() != kFtpRows || w->ImageEnMView->thumbPicture(kFtpRows - 1).isNull())
      state.SkipWithError("miniature mancanti");
  }
  w->ClearThumbs();
}
BENCHMARK(BM_ArchiveStripFtpThumbs50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare gets of the same files over one connection: Arg 0 net::FtpClient::get (it
// writes through a synced save file), Arg 1 its resumable get (a partial file
// renamed when whole), the call the strip makes.
void BM_BareFtpGets_50Thumbs(benchmark::State& state) {
  Archive& a = archive();
  if (!a.ftp) return state.SkipWithError("server FTP non disponibile (python3-pyftpdlib)");
  const bool resumed = state.range(0) == 1;
  for (auto _ : state) {
    net::FtpClient c;
    a.bare(c);
    c.connect();
    for (int i = 0; i < kFtpRows; ++i) {
      const QString remote = QString("/img/%1_thb.jpg").arg(i), local = a.local.filePath(QString("%1_thb.jpg").arg(i));
      if (resumed) c.getResumed(remote, local);
      else c.get(remote, local);
    }
    c.disconnect();
    state.PauseTiming();
    for (int i = 0; i < kFtpRows; ++i) QFile::remove(a.local.filePath(QString("%1_thb.jpg").arg(i)));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareFtpGets_50Thumbs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, [] {
    if (g_archive) g_archive->frame->area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_archive.reset();
  });
}
