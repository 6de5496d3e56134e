// Two image commands of the patient folder against their bare work in the same run:
// - "Invia per Email"'s resize of ten 12-megapixel JPEGs to "Dimensione media
//   (1024x768)" (ResizeFilesTo) against a bare decode, Lanczos-3 resample and save
//   of the same files;
// - "Scansione" on SANE's test backend at 300 dpi into the patient's images
//   against a bare sane_start/sane_read of the same frame plus storing that frame
//   through the image store.
//
//   build/bin/image_commands_bench [--benchmark_repetitions=5]
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QImageReader>
#include <cstring>

#include "../../datamodule/bench/BenchProgram.h"
#include "DMClt.h"
#include "DMMain.h"
#include "Exif.h"
#include "ImageStore.h"
#include "ImgRecord.h"
#include "IniFile.h"
#include "PictureFiles.h"
#include "../tests/PostingRecordDlg.h"
#include "Scanner.h"
#include "images/ImageCommands.h"
#include "images/ImageRules.h"
#include "images/ImageStoreLink.h"

namespace {

// The scan resolution is used three times: written to the scanner settings, set on the bare SANE
// handle and stored in the bare frame's EXIF, so both scan benchmarks work at the same dpi.
constexpr int kEmailFiles = 10, kScanDpi = 300;

// Returns the paths of the ten source JPEGs, drawing them only when the cached folder has no
// "done" marker. Both email benchmarks call it before their timed loop, so drawing and encoding
// never count.
QStringList emailPictures() {
  const QString dir = bench::cached("lmimages_bench_email_12mp_v1");
  QStringList files;
  for (int i = 0; i < kEmailFiles; ++i) files << QString("%1/%2.jpg").arg(dir).arg(i);
  if (QFile::exists(dir + "/done")) return files;
  QDir().mkpath(dir);
  for (int i = 0; i < kEmailFiles; ++i) {
    // Half landscape, half portrait: both branches of the size rule.
    QImage pic(i % 2 ? 3000 : 4000, i % 2 ? 4000 : 3000, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(pic.scanLine(y));
      // The index i shifts every channel, so the ten pictures differ from each other.
      for (int x = 0; x < pic.width(); ++x) line[x] = qRgb((x + i * 9) % 256, (y + i) % 256, (x * y + i) % 251);
    }
    QFile out(files[i]);
    out.open(QIODevice::WriteOnly);
    out.write(imaging::EncodeJpeg(pic, imaging::ExifFields{}, 90));
  }
  // The marker is created after the last picture. A run interrupted earlier leaves none, and the
  // next run draws the whole set again.
  QFile(dir + "/done").open(QIODevice::WriteOnly);
  return files;
}

void BM_EmailResizeMedium_Ten12MP(benchmark::State& state) {
  const QStringList files = emailPictures();
  QTemporaryDir out;
  for (auto _ : state) {
    QStringList temps;
    const QStringList sized = images::ResizeFilesTo(files, 1, out.path(), temps);
    if (temps.size() != kEmailFiles) state.SkipWithError("copie mancanti");
    benchmark::DoNotOptimize(sized);
  }
}
// Real time makes the wall clock, not the main thread's CPU time, decide the result and the
// iteration count.
BENCHMARK(BM_EmailResizeMedium_Ten12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareDecodeLanczos3Save_Ten12MP(benchmark::State& state) {
  const QStringList files = emailPictures();
  QTemporaryDir out;
  for (auto _ : state) {
    for (const QString& f : files) {
      const QImage picture(f);
      // The longer side picks the limit and integer division gives the other: 4000x3000 becomes
      // 1024x768, 3000x4000 becomes 576x768.
      const QSize target = picture.width() > picture.height()
                               ? QSize(1024, picture.height() * 1024 / picture.width())
                               : QSize(picture.width() * 768 / picture.height(), 768);
      const QImage sized = imaging::Resample(picture, target, imaging::Resampler::Lanczos3);
      if (!sized.save(out.filePath(QFileInfo(f).fileName()))) state.SkipWithError("non salvata");
    }
  }
}
BENCHMARK(BM_BareDecodeLanczos3Save_Ten12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- scans

QString patientFile() {
  return bench::patientFile("lmimages_bench_commands_v1.fdb", [](db::Database& d) { bench::addPatientWithFolder(d); });
}


// State shared by the two scan benchmarks: a program with patient 1 loaded, its image store and an
// initialised SANE. The store is built on the program's data module, so it is declared after the
// program and destroyed before it.
struct Scans {
  QTemporaryDir saneConfig;
  std::unique_ptr<bench::Program> program;
  std::unique_ptr<TImageStore> store;
  bool ready = false;
  Scans() {
    // SANE's test backend only (its own dll.conf), before SANE starts.
    QFile conf(saneConfig.filePath("dll.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("test\n");
    conf.close();
    qputenv("SANE_CONFIG_DIR", saneConfig.path().toUtf8());
    program = std::make_unique<bench::Program>(patientFile());
    settings::IniFile(settings::programFolder() + "/sensori.ini").WriteInteger("Scanner", "Dpi", kScanDpi);
    TDMClt& dm = *program->dm;
    dm.IBDatabaseConfig->executeImmediate("update IMP_IMMAGINI set SAVETO = '1'");
    // Closing and reopening the dataset makes it fetch the row just changed by the direct SQL
    // update.
    dm.IB_IMPIMG->close();
    dm.IB_IMPIMG->open();
    dm.CaricaPaziente(1);
    if (!dm.IBImmagini->active()) dm.IBImmagini->open();
    store = std::make_unique<TImageStore>(&dm);
    SetImageStore(store.get());
    imgtest::PostRecordsSilently();
    ready = scanner::Available() && sane_init(nullptr, nullptr) == SANE_STATUS_GOOD;
  }
  // Counts the rows of patient 1, the patient the constructor loads, with a query of its own that
  // leaves the IBImmagini cursor alone.
  int images() {
    db::Query q(program->dm->IBImmagini->database());
    q.setSQL("select count(*) from IMMAGINI where CODICE_CLIENTE = 1");
    q.execute();
    q.next();
    return q.variant(0).toInt();
  }
};

Scans& scans() {
  // Built on the first call, so a run filtered to the email benchmarks opens no database and
  // starts no SANE.
  static Scans s;
  return s;
}

void BM_ScanCommandIntoImages_Test300dpi(benchmark::State& state) {
  Scans& s = scans();
  if (!s.ready) return state.SkipWithError("libsane mancante");
  QAction* scan = s.program->dm->Action("ActionImgTwainScan");
  for (auto _ : state) {
    // Stored images stay in the folder and the total grows with each pass, so the count is taken
    // afresh. The check right after the trigger relies on the row existing once trigger returns.
    const int before = s.images();
    scan->trigger();
    if (s.images() != before + 1) state.SkipWithError("immagine non memorizzata");
  }
}
BENCHMARK(BM_ScanCommandIntoImages_Test300dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare frame: test:0 opened, its resolution set, one frame read.
QImage bareFrame() {
  SANE_Handle h = nullptr;
  if (sane_open("test:0", &h) != SANE_STATUS_GOOD) return {};
  // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
  // end.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) break;
    // Group entries may have no name, hence the null test before strcmp.
    if (d->name && std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) == 0) {
      // A fixed-point option wants the value scaled by 65536: 300 becomes 19660800.
      SANE_Word v = d->type == SANE_TYPE_INT ? kScanDpi : SANE_FIX(kScanDpi);
      sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
      break;
    }
  }
  QImage img;
  SANE_Parameters p{};
  // Parameters are exact only after sane_start; before it they may be estimates. A failed call or
  // a depth other than 8 leaves the image null, which the caller tests.
  if (sane_start(h) == SANE_STATUS_GOOD && sane_get_parameters(h, &p) == SANE_STATUS_GOOD && p.depth == 8) {
    img = QImage(p.pixels_per_line, p.lines, p.format == SANE_FRAME_RGB ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    QByteArray data;
    std::vector<SANE_Byte> buffer(64 * 1024);
    SANE_Int len = 0;
    // Each read may deliver fewer bytes than the buffer holds, so only len bytes are appended. The
    // loop ends at any status but good, normally end of file.
    while (sane_read(h, buffer.data(), SANE_Int(buffer.size()), &len) == SANE_STATUS_GOOD)
      data.append(reinterpret_cast<const char*>(buffer.data()), len);
    // Rows are copied one by one because QImage pads each line to four bytes: an RGB row of 157
    // pixels has 471 bytes in SANE's data but 472 in the image. The condition admits only rows
    // that arrived whole.
    for (int y = 0; y < img.height() && qsizetype(y + 1) * p.bytes_per_line <= data.size(); ++y)
      std::memcpy(img.scanLine(y), data.constData() + qsizetype(y) * p.bytes_per_line, size_t(p.bytes_per_line));
  }
  // SANE expects the cancel even after a fully read frame, to end the acquisition before the
  // handle is closed.
  sane_cancel(h);
  sane_close(h);
  return img;
}

void BM_BareSaneReadAndStore_Test300dpi(benchmark::State& state) {
  Scans& s = scans();
  if (!s.ready) return state.SkipWithError("libsane mancante");
  TDMClt& dm = *s.program->dm;
  for (auto _ : state) {
    const QImage frame = bareFrame();
    if (frame.isNull()) {
      state.SkipWithError("scansione non riuscita");
      break;
    }
    imaging::ExifFields exif;
    exif.dpi = kScanDpi;
    TStoreImageRequest r;
    const QByteArray jpeg = imaging::EncodeJpeg(frame, exif, -1);
    // The request keeps only a pointer, so jpeg must outlive the StoreImageInArchive call below.
    r.MStream = &jpeg;
    QString stored, why;
    if (!s.store->StoreImageInArchive(r, *dm.IBImmagini, stored, why)) state.SkipWithError(qPrintable(why));
  }
}
BENCHMARK(BM_BareSaneReadAndStore_Test300dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
