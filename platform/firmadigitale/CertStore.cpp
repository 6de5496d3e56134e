/*
 * Keeps a folder of signing certificates and turns their PKCS #12 bytes into a Signer holding the
 * open certificate, key and chain. An entry is a pair of files named after the certificate's
 * thumbprint: the .pem answers listing and naming, the .p12 is read when the key is needed. Adding
 * goes through parse first, which proves the password and yields the id; CreateSelfSigned builds a
 * certificate and then takes the same way through AddPkcs12. Opening and adding report failure by
 * a null or empty result with a text in error.
 */
#include "CertStore.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>

#include "Cms.h"
#include "Folders.h"
#include "Prompter.h"

namespace firmadigitale {

Signer::Signer() = default;
// The Signer owns all of its OpenSSL objects, which is why the class forbids copying. The free
// functions accept null, so a Signer that was never filled can be destroyed as well.
Signer::~Signer() {
  X509_free(cert);
  EVP_PKEY_free(key);
  for (X509* c : chain) X509_free(c);
}

namespace {

QString pathOf(const QString& id, const char* ext) {
  return StoreFolder() + QLatin1Char('/') + id + QLatin1String(ext);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns a certificate the caller must free, or null when the file is absent, empty or not PEM.
// The BIO reads straight from pem without copying it, so pem has to outlive the BIO.
X509* readPem(const QString& id) {
  const QByteArray pem = readAll(pathOf(id, ".pem"));
  if (pem.isEmpty()) return nullptr;
  BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

// Gives an empty string when the subject has no common name. The buffer holds 255 bytes and a
// terminator, so a longer name is cut.
QString cnOf(X509* cert) {
  char buf[256] = {};
  if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf) < 0) return {};
  return QString::fromUtf8(buf);
}

// Months in struct tm count from 0 and years from 1900, so tm_mday 5, tm_mon 0 and tm_year 130
// give "05/01/2030". The date is the UTC one written in the certificate.
QString expiryOf(X509* cert) {
  struct tm t {};
  if (!ASN1_TIME_to_tm(X509_get0_notAfter(cert), &t)) return {};
  return QStringLiteral("%1/%2/%3")
      .arg(t.tm_mday, 2, 10, QLatin1Char('0'))
      .arg(t.tm_mon + 1, 2, 10, QLatin1Char('0'))
      .arg(t.tm_year + 1900);
}

// SHA-1 gives 20 bytes, hence an id of 40 upper-case digits. It names the files of the store, so
// changing its form would orphan the existing entries.
QString thumbprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(cert, EVP_sha1(), md, &n);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex().toUpper());
}

// Opens the bytes with one given password and returns null on any failure, without setting an
// error: the callers choose the message. A file that opens but lacks the key or the certificate
// counts as a failure too.
std::unique_ptr<Signer> parse(const QByteArray& p12bytes, const char* password) {
  BIO* bio = BIO_new_mem_buf(p12bytes.constData(), int(p12bytes.size()));
  PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
  BIO_free(bio);
  if (!p12) return nullptr;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  const int ok = PKCS12_parse(p12, password, &key, &cert, &ca);
  PKCS12_free(p12);
  if (!ok || !key || !cert) {
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    return nullptr;
  }
  // From here the Signer owns cert and key. Shifting each certificate off the stack hands it over
  // as well, so afterwards only the empty stack is freed, not its elements.
  auto s = std::make_unique<Signer>();
  s->cert = cert;
  s->key = key;
  while (ca && sk_X509_num(ca) > 0) s->chain.append(sk_X509_shift(ca));
  sk_X509_free(ca);
  s->id = thumbprint(cert);
  return s;
}

}  // namespace

QString StoreFolder() {
  return settings::userConfigFolder() + QStringLiteral("/Quor Software/Lumetra/Certificati");
}

// The .p12 files decide what is listed, and their .pem supplies the name and expiry; an entry
// whose .pem cannot be read is left out. The order follows the file names, thus the thumbprints
// and not the common names.
QList<CertInfo> ListCertificates() {
  QList<CertInfo> out;
  const QStringList files = QDir(StoreFolder()).entryList({QStringLiteral("*.p12")}, QDir::Files, QDir::Name);
  for (const QString& f : files) {
    // Cuts the four characters of ".p12" to get the id back from the file name.
    const QString id = f.chopped(4);
    X509* cert = readPem(id);
    if (!cert) continue;
    out.append({id, cnOf(cert), expiryOf(cert)});
    X509_free(cert);
  }
  return out;
}

QString CommonName(const QString& id) {
  X509* cert = readPem(id);
  if (!cert) return {};
  const QString cn = cnOf(cert);
  X509_free(cert);
  return cn;
}

QByteArray Pkcs12Bytes(const QString& id) {
  if (id.isEmpty()) return {};
  return readAll(pathOf(id, ".p12"));
}

std::unique_ptr<Signer> OpenPkcs12(const QByteArray& p12, const QString& nome, bool askPassword, QString& error) {
  if (p12.isEmpty()) {
    error = QStringLiteral("Certificato non presente");
    return nullptr;
  }
  // PKCS #12 distinguishes an empty password from none at all, so both are tried before the user
  // is troubled.
  if (auto s = parse(p12, "")) return s;
  if (auto s = parse(p12, nullptr)) return s;
  if (askPassword) {
    QString password;
    if (ui::passwordQuery(QStringLiteral("Certificato digitale"), QStringLiteral("Password del certificato ") + nome,
                          password)) {
      const QByteArray pw = password.toUtf8();
      if (auto s = parse(p12, pw.constData())) return s;
      error = QStringLiteral("Password del certificato errata");
      return nullptr;
    }
    error = QStringLiteral("Password del certificato non inserita");
    return nullptr;
  }
  error = QStringLiteral("Certificato protetto da password");
  return nullptr;
}

// An empty id is accepted only when the choice is unambiguous: with one listed certificate that
// one is used, with none or with two or more the call fails, each case with its own message.
std::unique_ptr<Signer> OpenFromStore(const QString& id, QString& error) {
  QString chosen = id;
  if (chosen.isEmpty()) {
    const QList<CertInfo> all = ListCertificates();
    if (all.size() != 1) {
      error = all.isEmpty() ? QStringLiteral("Nessun certificato presente")
                            : QStringLiteral("Certificato del firmatario non indicato");
      return nullptr;
    }
    chosen = all.first().id;
  }
  const QByteArray p12 = Pkcs12Bytes(chosen);
  if (p12.isEmpty()) {
    error = QStringLiteral("Certificato %1 non trovato").arg(chosen);
    return nullptr;
  }
  return OpenPkcs12(p12, CommonName(chosen), true, error);
}

// Parsing comes before any writing, so bytes that do not open with this password never reach the
// store. The .p12 is saved as received, still under its own password. Adding the same certificate
// again yields the same id and replaces its files.
QString AddPkcs12(const QByteArray& p12, const QString& password, QString& error) {
  const QByteArray pw = password.toUtf8();
  std::unique_ptr<Signer> s = parse(p12, pw.constData());
  if (!s) {
    error = QStringLiteral("File del certificato non valido o password errata");
    return {};
  }
  QDir().mkpath(StoreFolder());
  BIO* mem = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(mem, s->cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(mem, &data);
  // The pointer belongs to the BIO's own buffer, so the bytes are copied into pem before the BIO
  // is freed.
  const QByteArray pem(data, int(n));
  BIO_free(mem);
  if (!WriteFileAtomic(pathOf(s->id, ".p12"), p12, error) || !WriteFileAtomic(pathOf(s->id, ".pem"), pem, error))
    return {};
  return s->id;
}

QString CreateSelfSigned(const QString& commonName, const QString& password, QString& error) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  QString id;
  if (key && cert) {
    // The version field counts from zero: 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial positive without an extra leading byte in DER;
    // a first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // 60 * 60 * 24 * 3650 is 315,360,000 seconds, ten years of 365 days, so the end falls a few
    // days short of the tenth anniversary.
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 3650);
    X509_set_pubkey(cert, key);
    // This is the certificate's own name object, not a copy: the entry added to it changes the
    // subject directly. The issuer is set only afterwards, so that both names are equal.
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The "hash" identifier is computed from the subject's public key, so the key must already be
    // set. X509_add_ext stores a copy, which is why each extension is freed here.
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                              std::pair{NID_subject_key_identifier, "hash"}}) {
      if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
      }
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    if (X509_sign(cert, key, EVP_sha256())) {
      const QByteArray pw = password.toUtf8();
      PKCS12* p12 = PKCS12_create(pw.constData(), cn.constData(), key, cert, nullptr, 0, 0, 0, 0, 0);
      if (p12) {
        unsigned char* der = nullptr;
        const int len = i2d_PKCS12(p12, &der);
        const QByteArray bytes(reinterpret_cast<const char*>(der), len);
        OPENSSL_free(der);
        PKCS12_free(p12);
        id = AddPkcs12(bytes, password, error);
      }
    }
  }
  // The general message is used only when no more precise one, such as a write error from
  // AddPkcs12, is already there.
  if (id.isEmpty() && error.isEmpty()) error = QStringLiteral("Impossibile creare il certificato");
  X509_free(cert);
  EVP_PKEY_free(key);
  return id;
}

}  // namespace firmadigitale
