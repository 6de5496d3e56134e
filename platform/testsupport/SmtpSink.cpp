/*
 * Plays an SMTP server on one background thread that handles one connection at a time: serve()
 * accepts, makes the TLS handshake where the mode asks for it, and session() holds the dialogue
 * until the client quits or goes away. Accepted messages go into a list under a mutex, and the
 * test's thread reads copies of it. The settings are plain fields that the server thread reads
 * without a lock, so they belong before start(). stop() raises an atomic flag, joins the thread
 * and only then frees the socket and the TLS context.
 */
#include "SmtpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

#include "TestCertificates.h"

namespace lmtest {

namespace {

// One client connection, clear or TLS; reads poll so stop() is never blocked.
struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  QByteArray buffer;
  const std::atomic<bool>* stopping = nullptr;

  // SSL_shutdown() still writes to the socket, so the descriptor is closed last; SSL_free() does
  // not close a descriptor given by SSL_set_fd().
  ~Connection() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (fd >= 0) ::close(fd);
  }

  // Adds at least one byte to buffer, or answers false at end of stream, on an error or when
  // stopping. The 50 ms poll bounds how long a silent client can delay stop().
  bool fill() {
    for (;;) {
      if (*stopping) return false;
      // Bytes already decrypted wait inside the SSL object, where poll() on the socket cannot see
      // them, so the poll is skipped while some are pending.
      if (!ssl || SSL_pending(ssl) == 0) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (r == 0) continue;
        if (r < 0) return false;
      }
      char chunk[4096];
      const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : int(::recv(fd, chunk, sizeof chunk, 0));
      if (n <= 0) return false;
      buffer.append(chunk, n);
      return true;
    }
  }

  // Takes one line without its CR LF and keeps the rest for the next call. With "NOOP\r\nQU" in
  // buffer it answers "NOOP", and the next call reads on until "QU" has become a whole line.
  bool readLine(QByteArray& line) {
    for (;;) {
      const qsizetype end = buffer.indexOf("\r\n");
      if (end >= 0) {
        line = buffer.left(end);
        buffer.remove(0, end + 2);
        return true;
      }
      if (!fill()) return false;
    }
  }

  bool send(const QByteArray& reply) {
    const QByteArray out = reply + "\r\n";
    if (ssl) return SSL_write(ssl, out.constData(), int(out.size())) == int(out.size());
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the test
    // program.
    return ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) == out.size();
  }

  bool startTls(SSL_CTX* ctx) {
    ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // Clear text received ahead of the handshake is dropped, so it is not taken for commands sent
    // over TLS.
    buffer.clear();
    return SSL_accept(ssl) == 1;
  }
};

}  // namespace

struct SmtpSink::Impl {
  Mode mode;
  QString hostName;
  QTemporaryDir dir{QDir::tempPath() + "/lmtest-smtp-XXXXXX"};
  QString user, password;
  Stage refuseStage = Stage::None;
  QByteArray refuseReply;
  bool stall = false;
  int delayMs = 0;
  int listenFd = -1;
  int port = 0;
  QString error;
  SSL_CTX* ctx = nullptr;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<int> connections{0};
  mutable QMutex mutex;
  QList<SmtpReceived> messages;

  void serve();
  void session(Connection& c);
};

void SmtpSink::Impl::serve() {
  while (!stopping) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    // Counted before the handshake, so a client that rejects the certificate counts too.
    ++connections;
    // One object for each turn of the loop: its destructor closes the connection on every continue
    // below.
    Connection c;
    c.fd = fd;
    c.stopping = &stopping;
    if (stall) {
      while (c.fill()) c.buffer.clear();  // read and never answer, until the client gives up
      continue;
    }
    if (mode == Mode::ImplicitTls && !c.startTls(ctx)) continue;
    session(c);
  }
}

void SmtpSink::Impl::session(Connection& c) {
  // Sends the set reply and answers true only at the chosen stage, and the caller then skips its
  // normal answer. A refused greeting ends the session; at the later stages the client may go on,
  // for example with QUIT.
  auto refused = [&](Stage s) {
    if (refuseStage != s) return false;
    c.send(refuseReply);
    return true;
  };
  if (refused(Stage::Greeting)) return;
  c.send("220 sink.test ESMTP Lumetra test sink");
  SmtpReceived m;
  bool authed = user.isEmpty();
  QByteArray line;
  while (c.readLine(line)) {
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray arg = blank < 0 ? QByteArray() : line.mid(blank + 1);
    const bool tls = c.ssl != nullptr;
    if (verb == "EHLO" || verb == "HELO") {
      m = SmtpReceived();
      m.helo = QString::fromLatin1(arg);
      // "250-" marks a line with more to follow and "250 " the last one, so SIZE has to stay at
      // the end. STARTTLS is no longer offered once TLS is on, and AUTH is offered in clear text
      // only in Plain mode.
      QByteArrayList caps{"250-sink.test", "250-8BITMIME"};
      if (mode == Mode::StartTls && !tls) caps << "250-STARTTLS";
      if (!user.isEmpty() && (mode == Mode::Plain || tls)) caps << "250-AUTH PLAIN LOGIN";
      caps << "250 SIZE 52428800";
      c.send(caps.join("\r\n"));
    } else if (verb == "STARTTLS" && mode == Mode::StartTls && !tls) {
      // The go-ahead has to leave in clear text: once startTls() has set ssl, send() encrypts.
      c.send("220 2.0.0 Ready to start TLS");
      if (!c.startTls(ctx)) return;
    } else if (verb == "AUTH") {
      const QByteArrayList parts = arg.split(' ');
      QByteArray u, p;
      if (parts.value(0).toUpper() == "PLAIN") {
        // The client may put the token on the AUTH line itself or send it after an empty
        // challenge.
        QByteArray token = parts.value(1);
        if (token.isEmpty()) {
          c.send("334 ");
          if (!c.readLine(token)) return;
        }
        // The decoded token is three fields parted by NUL bytes: "\0user\0secret" gives "", "user"
        // and "secret", hence indexes 1 and 2. value() answers an empty field where one is
        // missing.
        const QByteArrayList f = QByteArray::fromBase64(token).split('\0');
        u = f.value(1);
        p = f.value(2);
      } else if (parts.value(0).toUpper() == "LOGIN") {
        // LOGIN takes two rounds: the first answer is the user, the second the password, each in
        // base64.
        QByteArray a;
        c.send("334 VXNlcm5hbWU6");
        if (!c.readLine(a)) return;
        u = QByteArray::fromBase64(a);
        c.send("334 UGFzc3dvcmQ6");
        if (!c.readLine(a)) return;
        p = QByteArray::fromBase64(a);
      }
      if (QString::fromUtf8(u) == user && QString::fromUtf8(p) == password) {
        authed = true;
        m.authUser = user;
        m.authPassword = password;
        c.send("235 2.7.0 Authentication successful");
      } else {
        c.send("535 5.7.8 Authentication credentials invalid");
      }
    } else if (verb == "MAIL") {
      if (!authed) {
        c.send("530 5.7.0 Authentication required");
        continue;
      }
      if (refused(Stage::MailFrom)) continue;
      // For "FROM:<a@b> SIZE=10" lt is 5 and gt is 9, so mid(6, 3) takes "a@b" and the parameters
      // after it are left out.
      const qsizetype lt = arg.indexOf('<'), gt = arg.indexOf('>');
      m.mailFrom = QString::fromLatin1(arg.mid(lt + 1, gt - lt - 1));
      // A second message on the same connection must not inherit the first one's recipients.
      m.rcptTo.clear();
      c.send("250 2.1.0 Ok");
    } else if (verb == "RCPT") {
      if (refused(Stage::RcptTo)) continue;
      const qsizetype lt = arg.indexOf('<'), gt = arg.indexOf('>');
      m.rcptTo << QString::fromLatin1(arg.mid(lt + 1, gt - lt - 1));
      c.send("250 2.1.5 Ok");
    } else if (verb == "DATA") {
      c.send("354 End data with <CR><LF>.<CR><LF>");
      QByteArray data, l;
      for (;;) {
        if (!c.readLine(l)) return;
        // The end test comes before the dot is removed: a stuffed line ".." becomes "." and is
        // content, not the end.
        if (l == ".") break;
        if (l.startsWith('.')) l.remove(0, 1);
        data += l + "\r\n";
      }
      // Holds back the recording as well as the reply. stop() does not cut this sleep short, so it
      // waits the delay out.
      if (delayMs > 0) QThread::msleep(ulong(delayMs));
      // Refused only after the whole body was read; otherwise its lines would be taken for
      // commands.
      if (refused(Stage::Data)) continue;
      m.data = data;
      m.tls = c.ssl != nullptr;
      {
        // Recorded before the reply, so a client that has seen the 250 finds its message in
        // messages().
        QMutexLocker lock(&mutex);
        messages << m;
      }
      c.send("250 2.0.0 Ok: queued");
    } else if (verb == "RSET") {
      m.mailFrom.clear();
      m.rcptTo.clear();
      c.send("250 2.0.0 Ok");
    } else if (verb == "NOOP") {
      c.send("250 2.0.0 Ok");
    } else if (verb == "QUIT") {
      c.send("221 2.0.0 Bye");
      return;
    } else {
      c.send("502 5.5.2 Command not recognized");
    }
  }
}

SmtpSink::SmtpSink(Mode mode, const QString& hostName) : d(std::make_unique<Impl>()) {
  d->mode = mode;
  d->hostName = hostName;
}

SmtpSink::~SmtpSink() { stop(); }

void SmtpSink::requireAuth(const QString& user, const QString& password) {
  d->user = user;
  d->password = password;
}

void SmtpSink::refuseAt(Stage stage, const QByteArray& reply) {
  d->refuseStage = stage;
  d->refuseReply = reply;
}

void SmtpSink::setStall(bool stall) { d->stall = stall; }
void SmtpSink::setReplyDelayMs(int ms) { d->delayMs = ms; }

bool SmtpSink::start() {
  // Ends an earlier run first. Messages and the connection count are kept, so after a restart they
  // add up over both runs.
  stop();
  if (d->mode != Mode::Plain) {
    // Each start in a TLS mode makes a new authority, so a client has to load caFile() after
    // start().
    if (!d->dir.isValid() || !makeTestCertificates(d->dir.path(), d->hostName)) {
      d->error = QStringLiteral("certificati di prova non creati");
      return false;
    }
    d->ctx = SSL_CTX_new(TLS_server_method());
    if (!d->ctx ||
        SSL_CTX_use_certificate_chain_file(d->ctx, QFile::encodeName(d->dir.filePath("server.pem")).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(d->ctx, QFile::encodeName(d->dir.filePath("server.key")).constData(),
                                    SSL_FILETYPE_PEM) != 1) {
      d->error = QStringLiteral("contesto TLS non creato");
      return false;
    }
  }
  d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname() below reads the choice back into a.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(d->listenFd, 8) != 0 || ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    d->error = QStringLiteral("nessuna porta libera su 127.0.0.1");
    return false;
  }
  d->port = ntohs(a.sin_port);
  // stop() above has set the flag; it must be cleared before the thread begins, or serve() would
  // return at once.
  d->stopping = false;
  d->thread = std::thread([this] { d->serve(); });
  return true;
}

// Also works before any start() and when called twice, since each resource is checked and then
// reset. The join comes first because the thread uses both the listening socket and the context.
void SmtpSink::stop() {
  d->stopping = true;
  if (d->thread.joinable()) d->thread.join();
  if (d->listenFd >= 0) ::close(d->listenFd);
  d->listenFd = -1;
  if (d->ctx) SSL_CTX_free(d->ctx);
  d->ctx = nullptr;
}

int SmtpSink::port() const { return d->port; }
QString SmtpSink::caFile() const { return d->dir.filePath("ca.pem"); }
QString SmtpSink::error() const { return d->error; }
int SmtpSink::connections() const { return d->connections; }

QList<SmtpReceived> SmtpSink::messages() const {
  QMutexLocker lock(&d->mutex);
  return d->messages;
}

bool SmtpSink::waitForMessages(int count, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  // The count is looked at before the deadline, so messages already there are found even with a
  // time-out of 0. Each look takes the lock only for as long as the copy lasts.
  while (messages().size() < count) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(10);
  }
  return true;
}

}  // namespace lmtest
