// Stored files over the FTP image store (a local pyftpdlib server): fetching a
// 50 MB stored document through RecuperaFileImgDoc against a bare
// net::FtpClient::get of the same file; and FillThumbView2 at cap 20 over FTP
// pictures with their "_thb.jpg" against bare gets and decodes of the same 20
// thumbnail files. Each iteration starts from an empty cache.
//
//   build/bin/stored_files_bench [--benchmark_repetitions=6]
#include <QImage>

#include "BenchProgram.h"
#include "DMClt.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "TestStrip.h"

namespace {

// Both %1 markers take the same arg(i), so row 7 gets AUTOID 7 and the path -\img\7.jpg. Thirty
// rows are more than the 20 the thumbnail benchmark asks for, so the cap ends that fill, not the
// end of the data.
QString patientFile() {
  return bench::patientFile("lmdatamodule_bench_stored_v1.fdb", [](db::Database& d) {
    bench::addPatientWithFolder(d);
    for (int i = 1; i <= 30; ++i)
      d.executeImmediate(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA) values "
                                 "(1, 1, %1, '-\\img\\%1.jpg', '11')")
                             .arg(i));
  });
}

struct Store {
  // Member order matters: program is built before the constructor body runs, so
  // settings::programFolder() there already names the Program's own temporary folder. Destruction
  // runs in reverse, so the server outlives the program that uses it.
  lmtest::FtpTestServer server;
  bench::Program program{patientFile()};
  QTemporaryDir local;
  Store() {
    if (!server.start()) qFatal("server FTP non avviato: %s", qPrintable(server.error()));
    QDir(server.root()).mkpath("img");
    QDir(server.root()).mkpath("doc");
    QImage pic(1600, 1200, QImage::Format_RGB32), thumb(80, 60, QImage::Format_RGB32);
    pic.fill(Qt::darkCyan);
    thumb.fill(Qt::cyan);
    // The names must match the EXTFILE rows of patientFile(): picture i is img/i.jpg and its
    // thumbnail img/i_thb.jpg.
    for (int i = 1; i <= 30; ++i) {
      pic.save(server.root() + QString("/img/%1.jpg").arg(i), "JPG");
      thumb.save(server.root() + QString("/img/%1_thb.jpg").arg(i), "JPG");
    }
    QFile big(server.root() + "/doc/grande.pdf");
    big.open(QIODevice::WriteOnly);
    // 1 << 20 is 1,048,576 bytes; fifty blocks make 52,428,800, the same 50 << 20 that the fetch
    // benchmark checks.
    QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 50; ++i) big.write(block);
    big.close();
    db::Database c;
    c.setDatabaseName(settings::programFolder() + "/database/CONFIG.GDB");
    c.setParams({"user_name=SYSDBA", "password=masterkey"});
    c.setSqlDialect(1);
    c.open();
    c.executeImmediate(QString("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', "
                               "PWDFTP = '%4'")
                           .arg(server.host())
                           .arg(server.port())
                           .arg(server.user(), server.password()));
    c.close();
    // The settings row was changed over a separate connection, so the dataset is reopened to read
    // the new host, port and login before the patient is loaded.
    program.dm->IB_IMPIMG->close();
    program.dm->IB_IMPIMG->open();
    program.dm->CaricaPaziente(1);
  }
  // Only sets the connection values; the caller still has to connect and disconnect.
  void bare(net::FtpClient& ftp) {
    ftp.setHost(server.host());
    ftp.setPort(server.port());
    ftp.setUsername(server.user());
    ftp.setPassword(server.password());
  }
};

// Built on the first call and shared by the benchmarks here. Each calls it ahead of its loop, so
// the setup is not timed.
Store& store() {
  static Store s;
  return s;
}

void BM_RecuperaFileImgDoc_50MB(benchmark::State& state) {
  Store& s = store();
  TDMClt& dm = *s.program.dm;
  for (auto _ : state) {
    // Drops the copy left by the previous iteration, so that the document has to come over FTP
    // again. The removal is timed, as it is in the bare benchmarks.
    QFile::remove(dm.FtpCacheFolder() + "grande.pdf");
    const QString got = dm.RecuperaFileImgDoc("-\\doc\\grande.pdf", nullptr);
    if (QFileInfo(got).size() != 50 << 20) state.SkipWithError("file non completo");
  }
}
BENCHMARK(BM_RecuperaFileImgDoc_50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareGet_50MB(benchmark::State& state) {
  Store& s = store();
  const QString target = s.local.filePath("grande.pdf");
  for (auto _ : state) {
    QFile::remove(target);
    // A new client each time puts the connection and login inside the measured time.
    net::FtpClient ftp;
    s.bare(ftp);
    ftp.connect();
    ftp.get("/doc/grande.pdf", target);
    ftp.disconnect();
  }
}
BENCHMARK(BM_BareGet_50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's own steps of a fetch (size, then a resumable get), without the data module.
void BM_BareSizeAndResumedGet_50MB(benchmark::State& state) {
  Store& s = store();
  const QString target = s.local.filePath("grande2.pdf");
  for (auto _ : state) {
    QFile::remove(target);
    net::FtpClient ftp;
    s.bare(ftp);
    ftp.connect();
    // Argument 0 skips the size request and argument 1 makes it, so the difference between the two
    // results is the cost of that extra exchange.
    if (state.range(0) && ftp.size("/doc/grande.pdf") <= 0) state.SkipWithError("size");
    ftp.getResumed("/doc/grande.pdf", target);
    ftp.disconnect();
  }
}
BENCHMARK(BM_BareSizeAndResumedGet_50MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillThumbView2_Cap20(benchmark::State& state) {
  Store& s = store();
  TDMClt& dm = *s.program.dm;
  dm.IBImmagini->close();
  dm.IBImmagini->open();
  for (auto _ : state) {
    dmtest::TestStrip strip;
    dm.FillThumbView2(strip, *dm.IBImmagini, 3, nullptr);
    // The count is tested first, so index 19 is read only when the strip holds exactly 20 entries.
    if (strip.ThumbCount() != 20 || strip.thumbs[19].picture.isNull()) state.SkipWithError("miniature mancanti");
    state.PauseTiming();
    strip.Clear();  // the cache copies go with the records
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillThumbView2_Cap20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareThumbGetsAndDecodes_20(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    net::FtpClient ftp;
    s.bare(ftp);
    // One connection serves all twenty thumbnails.
    ftp.connect();
    for (int i = 1; i <= 20; ++i) {
      const QString target = s.local.filePath(QString("%1_thb.jpg").arg(i));
      ftp.get(QString("/img/%1_thb.jpg").arg(i), target);
      // The constructor loads and decodes the file, so the decoding is part of the measured time;
      // DoNotOptimize keeps the result from being discarded.
      QImage img(target);
      benchmark::DoNotOptimize(img);
      QFile::remove(target);
    }
    ftp.disconnect();
  }
}
BENCHMARK(BM_BareThumbGetsAndDecodes_20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
