#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "FakeHttpsServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <thread>

namespace lmtest {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr newKey() { return KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free); }

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

CertPtr newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  CertPtr c(X509_new(), X509_free);
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
  return c;
}

bool writePem(const QString& path, X509* cert, EVP_PKEY* key) {
  FILE* f = fopen(QFile::encodeName(path).constData(), "w");
  if (!f) return false;
  const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  fclose(f);
  return ok;
}

}  // namespace

struct FakeHttpsServer::Impl {
  QString hostName;
  QTemporaryDir dir{QDir::tempPath() + "/lmtest-https-XXXXXX"};
  bool plain = false;  // plain HTTP: no certificates, no TLS
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  QString error;
  mutable QMutex mutex;
  Handler handler;
  QList<FakeRequest> requests;

  bool makeCertificates() {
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
    addExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(leaf.get(), caKey.get(), EVP_sha256())) return false;
    return writePem(dir.filePath("ca.pem"), ca.get(), nullptr) && writePem(dir.filePath("server.pem"), leaf.get(), nullptr) &&
           writePem(dir.filePath("server.key"), nullptr, key.get());
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    FakeRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    r.version = QString::fromStdString(req.version);
    for (const auto& [k, v] : req.headers) r.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
    r.body = QByteArray::fromStdString(req.body);
    Handler h;
    {
      QMutexLocker lock(&mutex);
      requests << r;
      h = handler;
    }
    FakeReply reply;
    if (h) reply = h(r);
    else reply.status = 404;
    res.status = reply.status;
    if (reply.endless) {
      // A body that never ends: chunks until the client gives up.
      res.set_chunked_content_provider(reply.contentType.toStdString(), [](size_t, httplib::DataSink& sink) {
        static const std::string chunk(16 * 1024, 'x');
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sink.write(chunk.data(), chunk.size());
      });
      return;
    }
    if (reply.closeWithoutBody) {
      // Headers promise a body that never comes: the client sees the
      // connection drop with nothing read.
      res.set_content_provider(
          size_t(64), reply.contentType.toStdString(),
          [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
  }
};

FakeHttpsServer::FakeHttpsServer(const QString& hostName, Scheme scheme) : d(std::make_unique<Impl>()) {
  d->hostName = hostName;
  d->plain = scheme == Scheme::Http;
}

FakeHttpsServer::~FakeHttpsServer() { stop(); }

bool FakeHttpsServer::start() {
  stop();
  if (d->plain) {
    d->server = std::make_unique<httplib::Server>();
  } else {
    if (!d->dir.isValid() || !d->makeCertificates()) {
      d->error = QStringLiteral("certificati di prova non creati");
      return false;
    }
    d->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(d->dir.filePath("server.pem")).constData(),
                                                     QFile::encodeName(d->dir.filePath("server.key")).constData());
  }
  if (!d->server->is_valid()) {
    d->error = QStringLiteral("server HTTPS non valido");
    return false;
  }
  auto serve = [this](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); };
  d->server->Post(".*", serve);
  d->server->Get(".*", serve);
  d->server->Put(".*", serve);
  d->server->Delete(".*", serve);
  d->port = d->server->bind_to_any_port("127.0.0.1");
  if (d->port <= 0) {
    d->error = QStringLiteral("nessuna porta libera su 127.0.0.1");
    return false;
  }
  d->thread = std::thread([this] { d->server->listen_after_bind(); });
  for (int i = 0; i < 500 && !d->server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

void FakeHttpsServer::stop() {
  if (d->server) d->server->stop();
  if (d->thread.joinable()) d->thread.join();
  d->server.reset();
}

int FakeHttpsServer::port() const { return d->port; }
QString FakeHttpsServer::hostName() const { return d->hostName; }
QString FakeHttpsServer::caFile() const { return d->dir.filePath("ca.pem"); }
QString FakeHttpsServer::error() const { return d->error; }

void FakeHttpsServer::setHandler(Handler h) {
  QMutexLocker lock(&d->mutex);
  d->handler = std::move(h);
}

QList<FakeRequest> FakeHttpsServer::requests() const {
  QMutexLocker lock(&d->mutex);
  return d->requests;
}

QList<FakeRequest> FakeHttpsServer::requests(const QString& path) const {
  QList<FakeRequest> out;
  for (const FakeRequest& r : requests())
    if (r.path == path) out << r;
  return out;
}

void FakeHttpsServer::clearRequests() {
  QMutexLocker lock(&d->mutex);
  d->requests.clear();
}

}  // namespace lmtest
