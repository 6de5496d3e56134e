/*
 * Produces detached CMS signatures and SHA-256 digests with OpenSSL, and writes files so that a
 * failure leaves the old one in place. The two signing functions differ only in where the data
 * comes from: each wraps it in a BIO and hands it to signBio, which does the work for both.
 */
#include "Cms.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>

#include <QFile>
#include <QSaveFile>

#include "CertStore.h"

namespace firmadigitale {

namespace {

// CMS_PARTIAL leaves the structure open so that the signer can be added with SHA-256 chosen
// explicitly; CMS_final then reads the content and completes it. CMS_BINARY prevents line-end
// conversion, so the signature covers the exact bytes. The caller keeps ownership of both the BIO
// and the signer.
QByteArray signBio(BIO* in, const Signer& signer, QString& error) {
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
  QByteArray out;
  if (cms && CMS_add1_signer(cms, signer.cert, signer.key, EVP_sha256(), CMS_BINARY)) {
    // The chain travels inside the signature, so that a verifier can find the intermediate
    // certificates.
    for (X509* c : signer.chain) CMS_add1_cert(cms, c);
    if (CMS_final(cms, in, nullptr, CMS_DETACHED | CMS_BINARY)) {
      unsigned char* der = nullptr;
      const int len = i2d_CMS_ContentInfo(cms, &der);
      if (len > 0) out = QByteArray(reinterpret_cast<const char*>(der), len);
      OPENSSL_free(der);
    }
  }
  CMS_ContentInfo_free(cms);
  if (out.isEmpty()) error = QStringLiteral("Firma non riuscita");
  return out;
}

}  // namespace

QByteArray SignFileDetached(const QString& path, const Signer& signer, QString& error) {
  BIO* in = BIO_new_file(QFile::encodeName(path).constData(), "rb");
  if (!in) {
    error = QStringLiteral("File non trovato ") + path;
    return {};
  }
  QByteArray sig = signBio(in, signer, error);
  BIO_free(in);
  return sig;
}

QByteArray SignBytesDetached(const QByteArray& data, const Signer& signer, QString& error) {
  BIO* in = BIO_new_mem_buf(data.constData(), int(data.size()));
  QByteArray sig = signBio(in, signer, error);
  BIO_free(in);
  return sig;
}

// An empty file still yields a 64-digit digest, so an empty result means only that opening or
// reading failed.
QString Sha256File(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  // Reading in pieces of at most 1 MiB keeps memory use the same for files of any size.
  QByteArray buf(1 << 20, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const qint64 n = f.read(buf.data(), buf.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx, buf.constData(), size_t(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex().toUpper());
}

// Until commit renames it into place the data sits in a temporary file; if any of the three steps
// fails, QSaveFile discards that file and path keeps its former contents.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString& error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
    error = QStringLiteral("Impossibile scrivere il file ") + path;
    return false;
  }
  return true;
}

}  // namespace firmadigitale
