/*
 * Runs a pyftpdlib server in a child Python process for tests that need a real FTP peer. start()
 * passes the script, the account, the root folder and the rate limit as arguments, then reads the
 * port from the child's output. stop() closes the child's standard input, which the script's
 * watcher thread takes as the signal to exit. The root folder belongs to Impl, so files in it
 * outlast a stop() and are there again after the next start().
 */
#include "FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lmtest {

namespace {

// The server prints its port on the first line. It ends when its standard
// input closes, i.e. when the test program is gone.
const char* const kScript = R"PY(
import os, sys, threading, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
user, password, root, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
logging.basicConfig(level=logging.CRITICAL)
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
class Handler(FTPHandler):
    pass
Handler.authorizer = auth
if limit > 0:
    class Slow(ThrottledDTPHandler):
        write_limit = limit
    Handler.dtp_handler = Slow
Handler.auth_failed_timeout = 0.05
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
def watch():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
server.serve_forever()
)PY";

// The system's interpreter first: a user's own python3 on PATH may lack the
// Debian module.
QString python() {
  if (QFile::exists(QStringLiteral("/usr/bin/python3"))) return QStringLiteral("/usr/bin/python3");
  return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

}  // namespace

struct FtpTestServer::Impl {
  QProcess process;
  QTemporaryDir dir{QDir::tempPath() + "/lmtest-ftp-XXXXXX"};
  int port = 0, limit = 0;
  QString user, password, error;
};

FtpTestServer::FtpTestServer() : d(std::make_unique<Impl>()) {}
// The server must be gone before Impl's temporary folder is removed from under it.
FtpTestServer::~FtpTestServer() { stop(); }

bool FtpTestServer::available() {
  const QString py = python();
  if (py.isEmpty()) return false;
  // execute() answers the exit code, or a negative number when the program cannot start or
  // crashes, so 0 means the import worked.
  return QProcess::execute(py, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")}) == 0;
}

bool FtpTestServer::start(const QString& user, const QString& password) {
  // QProcess does not start a second program while one runs, so a repeated start() ends the first
  // server.
  stop();
  d->user = user;
  d->password = password;
  const QString py = python();
  if (py.isEmpty() || !d->dir.isValid()) {
    d->error = QStringLiteral("python3 non trovato");
    return false;
  }
  // Python's warnings and tracebacks stay out of the port line and remain readable for error().
  d->process.setProcessChannelMode(QProcess::SeparateChannels);
  d->process.start(py, {QStringLiteral("-c"), QString::fromLatin1(kScript), user, password, d->dir.path(),
                        QString::number(d->limit)});
  if (!d->process.waitForStarted(10000)) {
    d->error = d->process.errorString();
    return false;
  }
  QByteArray line;
  // Waits in 200 ms steps, because the line may come in pieces and the child may die first.
  // "40123\n" gives port 40123; a child that ended without output leaves an empty line, which
  // toInt() turns into 0, and that selects the error branch.
  while (!line.contains('\n') && d->process.state() == QProcess::Running) {
    d->process.waitForReadyRead(200);
    line += d->process.readAllStandardOutput();
  }
  d->port = line.trimmed().toInt();
  if (d->port <= 0) {
    d->error = QString::fromLocal8Bit(d->process.readAllStandardError()).trimmed();
    if (d->error.isEmpty()) d->error = QStringLiteral("server FTP non avviato");
    stop();
    return false;
  }
  return true;
}

void FtpTestServer::stop() {
  if (d->process.state() != QProcess::NotRunning) {
    d->process.closeWriteChannel();
    if (!d->process.waitForFinished(3000)) {
      // Only a child that ignored the end of its input for three seconds is killed; the second
      // wait lets QProcess notice the end.
      d->process.kill();
      d->process.waitForFinished(3000);
    }
  }
  d->port = 0;
}

void FtpTestServer::setDownloadLimit(int bytesPerSecond) { d->limit = bytesPerSecond > 0 ? bytesPerSecond : 0; }
int FtpTestServer::port() const { return d->port; }
QString FtpTestServer::user() const { return d->user; }
QString FtpTestServer::password() const { return d->password; }
QString FtpTestServer::root() const { return d->dir.path(); }
QString FtpTestServer::error() const { return d->error; }

}  // namespace lmtest
