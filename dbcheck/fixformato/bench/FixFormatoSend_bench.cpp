// Sending a database file of a few hundred megabytes to the loopback FTP
// server: the program's send (TSupportTransfer::SendFile: a zip streamed into
// the temporary folder, then the upload) against a bare libzip archive plus a
// bare libcurl upload of the same file, in the same run; and the send's peak
// memory (resident set), which must not grow with the file.
//
//   FixFormatoSend_bench [--benchmark_repetitions=3]
//   LM_BENCH_MB=800 FixFormatoSend_bench      (file size, default 300 MB)
//   LM_BENCH_FILE=/path/paz.fdb ...          (a real file instead of the generated one)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zip.h>

#include <cstdio>
#include <fstream>

#include "FtpTestServer.h"
#include "SupportTransfer.h"
#include "TestSupport.h"

using namespace fixformato;

namespace {

// Both pointers refer to locals of main and are null until it sets them. settings() and the
// benchmarks use them unchecked, so no benchmark may run before main has assigned both.
lmtest::FtpTestServer* g_server = nullptr;
lmtest::TempDir* g_dir = nullptr;
QString g_file;
// Shortest times in seconds over the repetitions; 0 means nothing measured yet.
double g_bestProgram = 0, g_bestBare = 0;
double g_peakMb = 0;

// Pages like a database's: records of short texts and numbers, then free space.
void makeFile(const QString& path, qint64 megabytes) {
  // A page is 4096 bytes, so 256 pages make one megabyte: the default of 300 gives 76,800 pages.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  // The fixed seed gives the same bytes on every run, so the compression work is comparable from
  // run to run.
  QRandomGenerator g(7);
  static const char* words[] = {"ROSSI", "BIANCHI", "VERDI", "ESPOSITO", "ROMANO", "COLOMBO", "MARIO", "ANNA",
                                "OTTURAZIONE", "DEVITALIZZAZIONE", "IMPLANTOLOGIA", "ESTRAZIONE", "CORONA"};
  QByteArray page(4096, '\0');
  for (qint64 n = 0; n < megabytes * 256; ++n) {
    page.fill('\0');
    // The first 16 bytes stay zero, records fill the page up to somewhere between 1500 and 3499,
    // and the rest stays zero.
    int at = 16;
    const int used = 1500 + int(g.bounded(2000));
    while (at < used) {
      const QByteArray rec = QByteArray(words[g.bounded(13)]) + ' ' + QByteArray::number(g.bounded(100000)) + ' ' +
                             QByteArray::number(g.bounded(1000000) / 100.0, 'f', 2) + ';';
      // The last record may start just below `used` and run past it. It starts at 3498 at the
      // latest and is at most 31 bytes long, so the clamp to the page end only matters if these
      // ranges grow.
      memcpy(page.data() + at, rec.constData(), size_t(qMin<qsizetype>(rec.size(), 4096 - at)));
      at += int(rec.size());
    }
    f.write(page);
  }
}

// Peak resident set since the last reset, in MB.
void resetPeak() {
  // Writing 5 here makes Linux set the process's peak (VmHWM) back to its present resident size;
  // without it the peak of earlier work would be counted in the send's.
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMb() {
  QFile f("/proc/self/status");
  f.open(QIODevice::ReadOnly);
  // A line "VmHWM:  204800 kB" loses its 6-character label, is trimmed and cut at the blank, and
  // gives 204800 / 1024 = 200 MB. 0 is returned when there is no such line.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

SupportSettings settings() {
  SupportSettings s;
  s.host = g_server->host();
  s.port = g_server->port();
  s.tempFolder = g_dir->path();
  s.desktopFolder = g_dir->file("desktop");
  return s;
}

void BM_ProgramSend(benchmark::State& state) {
  for (auto _ : state) {
    TSupportTransfer t(settings());
    // The peak is reset before the clock starts and read after it stops, so neither access to
    // /proc is part of the measured time.
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    t.SendFile(g_file, "Bench");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_peakMb = std::max(g_peakMb, peakMb());
    if (g_bestProgram == 0 || secs < g_bestProgram) g_bestProgram = secs;
    state.SetIterationTime(secs);
  }
  // g_peakMb is never reset, so with several repetitions this is the highest peak so far, not that
  // of the last one.
  state.counters["peak_MB"] = g_peakMb;
  // Counts the size of the source file, not of the archive; the bare benchmark does the same,
  // which keeps the two rates comparable.
  state.SetBytesProcessed(state.iterations() * QFileInfo(g_file).size());
}

size_t readFile(char* buf, size_t size, size_t n, void* f) { return fread(buf, size, n, static_cast<FILE*>(f)); }

void BM_BareZipAndUpload(benchmark::State& state) {
  const QString archive = g_dir->file("bare.zip");
  for (auto _ : state) {
    // ZIP_EXCL makes zip_open fail when the archive already exists.
    QFile::remove(archive);
    const auto start = std::chrono::steady_clock::now();
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &err);
    zip_source_t* src = zip_source_file(za, QFile::encodeName(g_file).constData(), 0, -1);
    // This only registers the source; libzip reads and compresses the file in zip_close, so the
    // archive is complete only after that call.
    zip_file_add(za, QFileInfo(g_file).fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (!za || zip_close(za) != 0) state.SkipWithError("zip");

    FILE* in = fopen(QFile::encodeName(archive).constData(), "rb");
    CURL* h = curl_easy_init();
    const QByteArray url = QStringLiteral("ftp://%1:%2/upload_quor/Bare_paz.zip").arg(g_server->host()).arg(g_server->port()).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, kSupportUser);
    curl_easy_setopt(h, CURLOPT_PASSWORD, kSupportPassword);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(h, CURLOPT_READDATA, in);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(QFileInfo(archive).size()));
    if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("upload");
    curl_easy_cleanup(h);
    fclose(in);
    // The removal is still inside the measured time.
    QFile::remove(archive);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (g_bestBare == 0 || secs < g_bestBare) g_bestBare = secs;
    state.SetIterationTime(secs);
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(g_file).size());
}

}  // namespace

// One pass per repetition, timed by what SetIterationTime is given rather than by the library's
// own clock.
BENCHMARK(BM_BareZipAndUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramSend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  lmtest::TempDir dir;
  g_dir = &dir;
  lmtest::FtpTestServer server;
  // start is tried only when the server is available; either failure ends the program with 1
  // before a benchmark runs.
  if (!lmtest::FtpTestServer::available() || !server.start(kSupportUser, kSupportPassword)) {
    fprintf(stderr, "no FTP test server (python3-pyftpdlib): %s\n", qPrintable(server.error()));
    return 1;
  }
  g_server = &server;
  // The bare upload does not ask libcurl to create folders, so the target must exist beforehand.
  QDir().mkpath(server.root() + kSupportFolder);
  g_file = qEnvironmentVariable("LM_BENCH_FILE");
  if (g_file.isEmpty()) {
    g_file = dir.file("paz.gdb");
    // An unset or non-numeric LM_BENCH_MB reads as 0 and so falls back to 300.
    makeFile(g_file, qEnvironmentVariableIntValue("LM_BENCH_MB") > 0 ? qEnvironmentVariableIntValue("LM_BENCH_MB") : 300);
  }
  fprintf(stderr, "file %s: %.0f MB\n", qPrintable(g_file), QFileInfo(g_file).size() / 1048576.0);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter can leave one of the two unmeasured; the check then avoids a division by
  // zero. With 10.5 s against 10.0 s the ratio printed is 1.05x.
  if (g_bestBare > 0 && g_bestProgram > 0)
    printf("program send / bare zip + upload (best of each): %.3f s / %.3f s = %.2fx; peak resident set of the send %.1f MB\n",
           g_bestProgram, g_bestBare, g_bestProgram / g_bestBare, g_peakMb);
  return 0;
}
