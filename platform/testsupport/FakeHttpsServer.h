#pragma once
// A scriptable HTTPS (or, on request, plain HTTP) server on a loopback port for tests of network paths.
// It makes its own certificate authority and a server certificate for a host
// name (and 127.0.0.1) at start, answers through a handler of the test and
// records every request. Point the suite's client at it with
//   net::setTestRoute(server.hostName(), server.port());
//   net::setTestCaFile(server.caFile());
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace lmtest {

struct FakeRequest {
  QString method;
  QString path;                         // without the query
  QMap<QString, QString> query;         // the query's fields, decoded
  QString version;                      // "HTTP/1.0", "HTTP/1.1"
  QMap<QByteArray, QByteArray> headers; // names in lower case
  QByteArray body;
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct FakeReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  bool closeWithoutBody = false;        // headers, then the connection drops
  bool endless = false;                 // a chunked body that never ends
  QList<QPair<QByteArray, QByteArray>> headers;  // further headers (e.g. "Location" of a redirect)
  static FakeReply json(const QByteArray& text) { FakeReply r; r.body = text; return r; }
  static FakeReply drop() { FakeReply r; r.closeWithoutBody = true; return r; }
  static FakeReply endlessBody() { FakeReply r; r.endless = true; return r; }
};

class FakeHttpsServer {
public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  // Scheme::Http: the same server without TLS (no certificates; caFile() unused).
  enum class Scheme { Https, Http };
  explicit FakeHttpsServer(const QString& hostName = QStringLiteral("localhost"), Scheme scheme = Scheme::Https);
  ~FakeHttpsServer();  // stops
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  // Listens on 127.0.0.1 and a free port; false (see error()) when it cannot.
  bool start();
  void stop();
  int port() const;
  QString hostName() const;
  QString caFile() const;  // PEM of the test authority
  QString error() const;

  // Answers every request (called on the server's threads). Default: 404.
  void setHandler(Handler h);
  QList<FakeRequest> requests() const;
  QList<FakeRequest> requests(const QString& path) const;
  void clearRequests();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace lmtest
