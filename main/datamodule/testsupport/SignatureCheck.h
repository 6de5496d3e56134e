#pragma once
// Test helpers for signed files: a file's bytes, its SHA-256 as the signature library
// writes it, and a detached CMS signature checked with OpenSSL against the
// certificate of the per-user store.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QFile>

#include "CertStore.h"

namespace dmtest {

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString sha256(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toUpper());
}

// A detached signature over content, checked with OpenSSL against the store's certificate.
inline bool verifies(const QByteArray& sigDer, const QByteArray& content, const QString& certId) {
  const QByteArray pem = readAll(firmadigitale::StoreFolder() + "/" + certId + ".pem");
  BIO* pemBio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  X509* cert = PEM_read_bio_X509(pemBio, nullptr, nullptr, nullptr);
  BIO_free(pemBio);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, cert);
  X509_VERIFY_PARAM_set_purpose(X509_STORE_get0_param(store), X509_PURPOSE_ANY);
  BIO* sigBio = BIO_new_mem_buf(sigDer.constData(), int(sigDer.size()));
  CMS_ContentInfo* cms = d2i_CMS_bio(sigBio, nullptr);
  BIO* data = BIO_new_mem_buf(content.constData(), int(content.size()));
  const bool ok = cms && CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) == 1;
  CMS_ContentInfo_free(cms);
  BIO_free(sigBio);
  BIO_free(data);
  X509_STORE_free(store);
  X509_free(cert);
  return ok;
}

}  // namespace dmtest
