/*
 * Makes a short-lived two-level chain with OpenSSL: an authority signed with its own key, and a
 * server certificate signed by that authority. Both are built in the same order: newCert() fills
 * in the fields, addExt() adds the extensions, and X509_sign() comes last because the signature
 * covers all of them. The authority's key is never written to disk, so nothing more can be issued
 * under it once the call returns.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace lmtest {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr newKey() { return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// issuer is the certificate that identifiers are copied from; the authority passes itself.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    // X509_add_ext() stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
}

CertPtr newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  CertPtr c(X509_new(), X509_free);
  // The field counts from zero: 2 means version 3, the one that may carry extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  // This points into the certificate, so adding the entry changes it directly and there is nothing
  // to free. Without an issuer the same name serves as issuer too.
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
  return c;
}

// Writes the certificate when there is one, otherwise the key, unencrypted so that a server can
// load it without a passphrase.
bool writePem(const QString& path, X509* cert, EVP_PKEY* key) {
  FILE* f = fopen(QFile::encodeName(path).constData(), "w");
  if (!f) return false;
  const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  fclose(f);
  return ok;
}

}  // namespace

bool makeTestCertificates(const QString& folder, const QString& hostName) {
  const QDir dir(folder);
  KeyPtr caKey = newKey(), key = newKey();
  if (!caKey || !key) return false;
  CertPtr ca = newCert(caKey.get(), "Lumetra test CA", nullptr, nullptr, 1);
  addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (!X509_sign(ca.get(), caKey.get(), EVP_sha256())) return false;
  CertPtr leaf = newCert(key.get(), hostName.toUtf8().constData(), ca.get(), caKey.get(), 2);
  const QByteArray san = "DNS:" + hostName.toUtf8() + ",IP:127.0.0.1";
  addExt(leaf.get(), ca.get(), NID_subject_alt_name, san.constData());
  addExt(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExt(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // Copied from the authority's subject key identifier, which therefore has to be added before
  // this.
  addExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (!X509_sign(leaf.get(), caKey.get(), EVP_sha256())) return false;
  return writePem(dir.filePath("ca.pem"), ca.get(), nullptr) && writePem(dir.filePath("server.pem"), leaf.get(), nullptr) &&
         writePem(dir.filePath("server.key"), nullptr, key.get());
}

}  // namespace lmtest
