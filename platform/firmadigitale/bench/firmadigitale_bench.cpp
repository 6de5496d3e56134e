// Signing and archiving a 20 MB PDF against bare OpenSSL CMS signing plus SHA-256
// of the same file; the library's digest of a 500 MB file against a bare digest loop.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CertStore.h"
#include "Cms.h"
#include "Folders.h"
#include "SignEArchivia.h"

namespace {

// Times the signing library against the same work done with bare OpenSSL calls. The four
// benchmarks share one Setup, built on first use, which makes a certificate and two input files in
// a temporary folder. Each benchmark fetches it before its timing loop, so building it is not
// measured. SignAndArchive compares with BareCmsAndSha256 on the PDF, and the two digest
// benchmarks compare on the big file.
struct Setup {
  QTemporaryDir dir;
  QString cert, pdf, big;
  Setup() {
    settings::setUserConfigFolder(dir.filePath("home"));
    QString error;
    cert = firmadigitale::CreateSelfSigned("Bench", "", error);
    pdf = dir.filePath("doc.pdf");
    big = dir.filePath("big.bin");
    auto fill = [](const QString& path, qint64 size) {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      QByteArray block(1 << 20, 'p');
      // Whole 1 MiB blocks are written, so 20 << 20 takes 20 writes; a size between two blocks
      // would round up.
      for (qint64 done = 0; done < size; done += block.size()) f.write(block);
    };
    fill(pdf, 20LL << 20);
    fill(big, 500LL << 20);
  }
};
Setup& setup() {
  static Setup s;
  return s;
}

void SignAndArchive(benchmark::State& state) {
  Setup& s = setup();
  // Gives each pass of the loop its own archive folder (archivio0, archivio1, ...), away from the
  // names the previous pass took.
  int n = 0;
  for (auto _ : state) {
    firmadigitale::TSignEArchivia sign;
    sign.ApriDispositivo(s.cert);
    sign.SetArchivio(s.dir.filePath("archivio%1").arg(n++), s.cert, 1);
    if (!sign.FirmaEArchivia(s.pdf, "<Parametri/>", "Lettere", QDate::currentDate())) state.SkipWithError("firma");
  }
}

void BareCmsAndSha256(benchmark::State& state) {
  Setup& s = setup();
  QString error;
  // Opened once, outside the loop: the timing covers reading, signing, encoding and digesting, not
  // opening the key.
  auto signer = firmadigitale::OpenFromStore(s.cert, error);
  for (auto _ : state) {
    BIO* in = BIO_new_file(QFile::encodeName(s.pdf).constData(), "rb");
    // CMS_DETACHED leaves the content out of the signature; CMS_BINARY signs the bytes as they
    // are, without converting line ends.
    CMS_ContentInfo* cms = CMS_sign(signer->cert, signer->key, nullptr, in, CMS_DETACHED | CMS_BINARY);
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the output buffer itself, hence the OPENSSL_free below.
    benchmark::DoNotOptimize(i2d_CMS_ContentInfo(cms, &der));
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    benchmark::DoNotOptimize(firmadigitale::Sha256File(s.pdf));
  }
}

void LibraryDigest500MB(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(firmadigitale::Sha256File(s.big));
}

void BareDigestLoop500MB(benchmark::State& state) {
  Setup& s = setup();
  std::vector<unsigned char> buf(1 << 20);
  for (auto _ : state) {
    FILE* f = fopen(QFile::encodeName(s.big).constData(), "rb");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) EVP_DigestUpdate(ctx, buf.data(), n);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    fclose(f);
    benchmark::DoNotOptimize(md);
  }
}

}  // namespace

BENCHMARK(SignAndArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCmsAndSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryDigest500MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDigestLoop500MB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Takes the benchmark options out of argc and argv before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
