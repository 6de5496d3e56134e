#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "FakeHttpsServer.h"

#include "TestCertificates.h"

#include <httplib.h>

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <thread>

namespace lmtest {

struct FakeHttpsServer::Impl {
  QString hostName;
  QTemporaryDir dir{QDir::tempPath() + "/lmtest-https-XXXXXX"};
  bool plain = false;  // plain HTTP: no certificates, no TLS
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  QString error;
  // Guards handler and requests only. The other members are used without it, so start() and stop()
  // should be called from one thread.
  mutable QMutex mutex;
  Handler handler;
  QList<FakeRequest> requests;

  void serve(const httplib::Request& req, httplib::Response& res) {
    FakeRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    r.version = QString::fromStdString(req.version);
    // insert() replaces, so a field or header sent twice keeps a single value here.
    for (const auto& [k, v] : req.params) r.query.insert(QString::fromStdString(k), QString::fromStdString(v));
    for (const auto& [k, v] : req.headers) r.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
    r.body = QByteArray::fromStdString(req.body);
    Handler h;
    {
      QMutexLocker lock(&mutex);
      requests << r;
      // The handler is copied under the lock but called after its release: it may itself call
      // requests() or setHandler(), which would deadlock on this non-recursive mutex.
      h = handler;
    }
    FakeReply reply;
    if (h) reply = h(r);
    else reply.status = 404;
    res.status = reply.status;
    for (const auto& h : reply.headers) res.set_header(h.first.toStdString(), h.second.toStdString());
    // endless is tested first and wins over closeWithoutBody; reply.body is ignored in both cases.
    if (reply.endless) {
      // A body that never ends: chunks until the client gives up.
      res.set_chunked_content_provider(reply.contentType.toStdString(), [](size_t, httplib::DataSink& sink) {
        static const std::string chunk(16 * 1024, 'x');
        // The pause caps the stream at about 3.2 MB per second (200 chunks of 16 KiB).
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
    if (!d->dir.isValid() || !makeTestCertificates(d->dir.path(), d->hostName)) {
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
  // A method not listed here, such as OPTIONS, does not reach serve and so is missing from
  // requests().
  d->server->Post(".*", serve);
  d->server->Get(".*", serve);
  d->server->Put(".*", serve);
  d->server->Delete(".*", serve);
  d->server->Patch(".*", serve);
  d->port = d->server->bind_to_any_port("127.0.0.1");
  if (d->port <= 0) {
    d->error = QStringLiteral("nessuna porta libera su 127.0.0.1");
    return false;
  }
  d->thread = std::thread([this] { d->server->listen_after_bind(); });
  // Waits for the listening loop to run, for about one second at most (500 sleeps of 2 ms).
  for (int i = 0; i < 500 && !d->server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

// The order matters: stopping the server lets the listening call return, join() waits for that,
// and only then may the server that thread uses be destroyed. Without a started server each step
// does nothing.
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

// Takes no lock itself, since requests() does. The match is exact and ignores the query: "/a"
// finds "/a?x=1" but not "/a/".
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
