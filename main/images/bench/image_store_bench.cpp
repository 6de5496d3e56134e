// Storing a 12-megapixel JPEG through the image store with a 50% shrink and the
// digest recorded (the record dialog's choices, answered without a window),
// against the bare steps of the same work on the same file in the same run:
// copy, decode, triangle resample, JPEG encode with its EXIF block, SHA-256.
// And an FTP store (local pyftpdlib server), which returns before its upload ends.
//
//   build/bin/image_store_bench [--benchmark_repetitions=5]
#include <QCryptographicHash>
#include <QImageReader>

#include "../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "DMMain.h"
#include "Exif.h"
#include "FtpTestServer.h"
#include "ImageStore.h"
#include "ImgRecord.h"
#include "PictureFiles.h"
#include "../tests/PostingRecordDlg.h"

namespace {

QString patientFile() {
  return bench::patientFile("lmimages_bench_store_v1.fdb", [](db::Database& d) { bench::addPatientWithFolder(d); });
}

QString sha256(const QString& file) {
  QFile f(file);
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (f.open(QIODevice::ReadOnly)) h.addData(&f);
  return QString::fromLatin1(h.result().toHex());
}


struct Fixture {
  bench::Program program{patientFile()};
  QTemporaryDir work;
  QString source;
  std::unique_ptr<TImageStore> store;
  Fixture() {
    QImage pic(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y) {  // a gradient with texture: a realistic JPEG size
      auto* line = reinterpret_cast<QRgb*>(pic.scanLine(y));
      for (int x = 0; x < pic.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x * y) % 251);
    }
    source = work.filePath("foto.jpg");
    imaging::ExifFields f;
    f.dateTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    f.dpi = 300;
    QFile out(source);
    out.open(QIODevice::WriteOnly);
    out.write(imaging::EncodeJpeg(pic, f, 90));
    out.close();
    TDMClt& dm = *program.dm;
    useStore("SAVETO = '1', COLLEGA_SUBITO = '0'");
    dm.CaricaPaziente(1);
    if (!dm.IBImmagini->active()) dm.IBImmagini->open();
    store = std::make_unique<TImageStore>(&dm);
    store->Signing.FileHashSha256 = [](const QString& f) { return std::optional<QString>(sha256(f)); };
    // The dialog's answers: shrunk to 50%, digest only, the FTP store when it is the one in use.
    imgtest::PostRecordsSilently({50, 3, true});
  }
  // The archive's store settings (the data module reads them again).
  void useStore(const QString& settings) {
    TDMClt& dm = *program.dm;
    dm.IBDatabaseConfig->executeImmediate("update IMP_IMMAGINI set " + settings);
    dm.IB_IMPIMG->close();
    dm.IB_IMPIMG->open();
  }
  bool put(QString& stored) {
    TStoreImageRequest r;
    r.fileOrig = source;
    QString why;
    const bool ok = store->StoreImageInArchive(r, *program.dm->IBImmagini, stored, why);
    if (!ok) qWarning("%s", qPrintable(why));
    return ok;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StoreShrinkDigest_12MP(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    QString stored;
    if (!f.put(stored)) {
      state.SkipWithError("non memorizzata");
      break;
    }
    state.PauseTiming();
    QFile::remove(stored);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreShrinkDigest_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCopyLoadResampleSaveSha_12MP(benchmark::State& state) {
  Fixture& f = fixture();
  const QString target = f.work.filePath("bare.jpg");
  for (auto _ : state) {
    QFile::remove(target);
    QFile::copy(f.source, target);
    QFile in(target);
    in.open(QIODevice::ReadOnly);
    const auto exif = imaging::ReadExif(in.read(256 * 1024));
    in.close();
    const QImage img = QImageReader(target).read();
    const QImage small = imaging::Resample(img, QSize(2000, 1500), imaging::Resampler::Triangle);
    const QByteArray jpeg = imaging::EncodeJpeg(small, exif.value_or(imaging::ExifFields{}), 90);
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    out.write(jpeg);
    out.close();
    benchmark::DoNotOptimize(sha256(target));
  }
}
BENCHMARK(BM_BareCopyLoadResampleSaveSha_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// An FTP store returns while its upload still runs; the counter is the time until
// the upload thread has ended.
void BM_FtpStoreReturns_12MP(benchmark::State& state) {
  if (!lmtest::FtpTestServer::available()) {
    state.SkipWithError("python3-pyftpdlib mancante");
    return;
  }
  Fixture& f = fixture();
  // One server for every run of this function: the data module keeps its FTP
  // connection settings once read.
  static lmtest::FtpTestServer server;
  if (server.port() <= 0 && !server.start()) {
    state.SkipWithError("server FTP non avviato");
    return;
  }
  TDMClt& dm = *f.program.dm;
  f.useStore(QString("SAVETO = '3', COLLEGA_SUBITO = '1', HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', PWDFTP = '%4'")
                 .arg(server.host())
                 .arg(server.port())
                 .arg(server.user(), server.password()));
  double uploadMs = 0;
  for (auto _ : state) {
    TStoreImageRequest r;
    r.fileOrig = f.source;
    r.csubito = true;
    QString stored, why;
    if (!f.store->StoreImageInArchive(r, *dm.IBImmagini, stored, why)) {
      state.SkipWithError(qPrintable(why));
      break;
    }
    state.PauseTiming();
    QElapsedTimer t;
    t.start();
    TFtpPutThread::WaitAll(60000);
    uploadMs += t.elapsed();
    QFile::remove(stored);
    state.ResumeTiming();
  }
  state.counters["upload_after_return_ms"] = benchmark::Counter(uploadMs / double(state.iterations()));
  // The local store again, for whatever runs next.
  f.useStore("SAVETO = '1', COLLEGA_SUBITO = '0'");
}
// Ten stores a run: each upload is awaited outside the timing (over a second a
// picture), and the iteration count chosen from the timed part alone would wait minutes.
BENCHMARK(BM_FtpStoreReturns_12MP)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
