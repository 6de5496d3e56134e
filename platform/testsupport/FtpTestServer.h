#pragma once
// An FTP server on a loopback port for tests (python3-pyftpdlib, run as the
// test's own user). One account with full rights over a temporary root folder;
// passive mode. Started and stopped by the test; it also ends when the test
// program ends, however it ends.
#include <QString>
#include <memory>

namespace lmtest {

class FtpTestServer {
public:
  FtpTestServer();
  ~FtpTestServer();  // stops
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Whether python3 with pyftpdlib is installed (scripts/setup installs it).
  static bool available();
  // Listens on 127.0.0.1 and a free port; false (see error()) when it cannot.
  bool start(const QString& user = QStringLiteral("cloud"), const QString& password = QStringLiteral("segreta"));
  void stop();
  // Downloads sent at most this many bytes a second (0: no limit); set before start().
  void setDownloadLimit(int bytesPerSecond);
  QString host() const { return QStringLiteral("127.0.0.1"); }
  int port() const;
  QString user() const;
  QString password() const;
  QString root() const;  // the account's folder on disk ("/" on the server)
  QString error() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace lmtest
