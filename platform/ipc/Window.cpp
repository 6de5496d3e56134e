/*
 * Delivers window messages inside a program and between the programs of a session. The Router
 * keeps the table of this program's windows and runs their procedures; a message for another
 * program becomes a frame on a local socket, and the IoServer over there decodes it on its own
 * thread and hands it to its Router. Sent messages wait in a queue until the main thread drains
 * it, and the result travels back through the callback stored with the message. A directory file
 * lists the windows for other programs, so the socket must be listening before that file is
 * written. One mutex guards the window table and the queue, and it is released before a window
 * procedure runs.
 */
#include <QSet>
#include "Window.h"

#include "Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>
#include <QUrl>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

namespace ipc {

namespace {

// Frames between programs: u32 length, u8 type, u32 sequence, then the body.
enum FrameType : quint8 { kSend = 1, kPost = 2, kCopyData = 3, kReply = 4 };
// A kCopyData frame spends 21 of the 64 extra bytes before the record: type 1, sequence 4 and two
// handles of 8. The other 43 are room for what the record adds to its payload.
constexpr quint32 kMaxFrame = kMaxBinaryPayload + 64;
constexpr int kConnectTimeoutMs = 2000;

// Atomic because senders on different threads read it while another may change it.
std::atomic<int> g_sendTimeout{60000};

// Builds one little-endian frame. The constructor reserves the four length bytes, which frame()
// fills in once the body is complete.
class Writer {
public:
  Writer(FrameType type, quint32 seq) {
    m_b.resize(4);
    u8(type);
    u32(seq);
  }
  void u8(quint8 v) { m_b.append(char(v)); }
  void u32(quint32 v) { put(v); }
  void u64(quint64 v) { put(v); }
  void bytes(const QByteArray& b) { m_b.append(b); }
  QByteArray frame() {
    // The length leaves out its own four bytes: a kSend with type 1, sequence 4, handle 8, message
    // 4 and two parameters of 8 stores 33 in a frame of 37 bytes.
    qToLittleEndian(quint32(m_b.size() - 4), reinterpret_cast<uchar*>(m_b.data()));
    return m_b;
  }

private:
  template <typename T> void put(T v) {
    uchar buf[sizeof(T)];
    qToLittleEndian(v, buf);
    m_b.append(reinterpret_cast<const char*>(buf), sizeof(T));
  }
  QByteArray m_b;
};

// Reads fields in the order they were written. A failure sticks, so a caller can read several
// fields and test ok() once before using them. It refers to the caller's bytes, which must outlive
// it.
class Reader {
public:
  explicit Reader(const QByteArray& b) : m_b(b) {}
  quint8 u8() { return get<quint8>(); }
  quint32 u32() { return get<quint32>(); }
  quint64 u64() { return get<quint64>(); }
  QByteArray rest() { return m_b.mid(m_pos); }
  bool ok() const { return m_ok; }

private:
  template <typename T> T get() {
    // After one short read later fields give 0 too, even where enough bytes would be left for a
    // smaller type.
    if (!m_ok || m_pos + qsizetype(sizeof(T)) > m_b.size()) {
      m_ok = false;
      return 0;
    }
    T v = qFromLittleEndian<T>(reinterpret_cast<const uchar*>(m_b.constData()) + m_pos);
    m_pos += sizeof(T);
    return v;
  }
  const QByteArray& m_b;
  qsizetype m_pos = 0;
  bool m_ok = true;
};

// Takes whole frames off the front of a stream buffer. False on a frame no
// program of the suite writes: the connection is then dropped.
bool takeFrames(QByteArray& buf, const std::function<void(const QByteArray&)>& onFrame) {
  while (buf.size() >= 4) {
    const quint32 len = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(buf.constData()));
    // Five bytes are the type and the sequence, the least a frame can hold. The test comes before
    // the wait for the body, so an oversized length is refused as soon as its four bytes are in,
    // without buffering what follows.
    if (len < 5 || len > kMaxFrame) return false;
    // An incomplete frame stays in the buffer and is looked at again when more bytes have been
    // appended.
    if (buf.size() < qsizetype(4 + len)) return true;
    const QByteArray body = buf.mid(4, len);
    buf.remove(0, 4 + len);
    onFrame(body);
  }
  return true;
}

quint32 ownPid() { return quint32(::getpid()); }

QString socketPath(const QString& folder, quint32 pid) {
  return folder + QStringLiteral("/p%1.sock").arg(pid);
}
QString directoryPath(const QString& folder, quint32 pid) {
  return folder + QStringLiteral("/p%1.win").arg(pid);
}

bool onMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool processAlive(quint32 pid) {
  // Signal 0 delivers nothing and only tests the pid; EPERM means the process exists but belongs
  // to someone else. Pid 0 is excluded because kill() would take it as the caller's own process
  // group.
  return pid != 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Windows of another program, read from its directory file.
QList<QPair<HWND, QString>> readDirectory(const QString& path) {
  QList<QPair<HWND, QString>> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    // Skips lines without a tab or without a handle, including the empty piece after the last line
    // feed. A line "1a", tab, "Foo%20Bar" gives handle 0x1a and class "Foo Bar"; the encoding
    // keeps tabs and line feeds out of the class name.
    if (tab <= 0) continue;
    bool ok = false;
    const HWND h = line.left(tab).toULongLong(&ok, 16);
    if (ok) out.append({h, QUrl::fromPercentEncoding(line.mid(tab + 1))});
  }
  return out;
}

// A program of the session that has gone: its entries must not be found again.
void forgetProgram(const QString& folder, quint32 pid) {
  QFile::remove(directoryPath(folder, pid));
  QFile::remove(socketPath(folder, pid));
  Log(QStringLiteral("IPC: il programma %1 non è più in esecuzione; voci rimosse").arg(pid));
}

// A sent message waiting for the main thread.
struct Sent {
  HWND target = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Owned by the message, because the procedure receives a pointer to it in lParam.
  std::optional<CopyDataRecord> record;
  // Called by drainSent() after the dispatch, on the draining thread; `delivered` is false when
  // the window was gone by then.
  std::function<void(LRESULT result, bool delivered)> done;
};

// The receiving side, on a thread of its own so that a program whose main
// thread waits for an answer still takes the messages sent to it.
class IoServer : public QObject {
public:
  bool start(const QString& path);
  void reply(const QPointer<QLocalSocket>& sock, quint32 seq, LRESULT result, bool delivered);

private:
  void accept();
  void readFrom(QLocalSocket* sock);
  void handle(QLocalSocket* sock, const QByteArray& body);

  QLocalServer* m_server = nullptr;
  // Bytes received on a connection that do not yet make a whole frame. Used on the server's
  // thread.
  QHash<QLocalSocket*, QByteArray> m_buffers;
};

// Owns the window table and the queue of sent messages. As a QObject living in the application's
// thread it makes queued calls from other threads run there, which is how their messages reach the
// main thread.
class Router : public QObject {
public:
  static Router* get();

  HWND add(Window* w, const QString& cls, WndProc proc);
  void remove(HWND h);
  void setProc(HWND h, WndProc proc);
  bool exists(HWND h);
  HWND findLocal(const QString& cls);
  QPointer<Window> window(HWND h);

  std::pair<LRESULT, bool> dispatch(HWND h, UINT msg, WPARAM w, LPARAM l);
  void post(HWND h, UINT msg, WPARAM w, LPARAM l);
  void enqueue(std::shared_ptr<Sent> s);
  void drainSent();
  void shutdown();
  void relocate();

private:
  struct Entry {
    QPointer<Window> window;
    QString cls;
    // Shared so that a procedure still running survives its own replacement or the removal of its
    // window.
    std::shared_ptr<WndProc> proc;
    quint64 order = 0;
  };
  void ensureServer();
  void stopServer();
  void writeDirectory();

  QMutex m_mutex;
  QHash<quint32, Entry> m_windows;
  // Starts at 1, which lets findLocal() use serial 0 for "nothing found".
  quint32 m_nextSerial = 1;
  quint64 m_order = 0;
  std::deque<std::shared_ptr<Sent>> m_sent;

  QString m_folder;  // where this program's socket and directory live
  QThread* m_ioThread = nullptr;
  QPointer<IoServer> m_io;
  // Set for good by shutdown(): from then on no server starts and no directory is written, even if
  // windows are still created or destroyed.
  bool m_down = false;
};

Router* g_router = nullptr;
std::mutex g_routerMutex;

// ---- outgoing connections: one per thread and target program ----

struct Conn {
  QLocalSocket sock;
  QByteArray buf;
  // Numbers the calls on this connection; a reply repeats the number of its call.
  quint32 seq = 0;
  // Replies read but not yet claimed. While a call waits, a procedure run by drainSent() may send
  // to the same program and, in its own wait, read the reply of the outer call; it is kept here
  // for that call.
  QHash<quint32, std::pair<LRESULT, bool>> replies;
};
using Conns = QHash<quint32, std::shared_ptr<Conn>>;
// A QLocalSocket may be used only in the thread it lives in, so connections are not shared between
// threads.
QThreadStorage<Conns*> t_conns;

Conns& conns() {
  if (!t_conns.hasLocalData()) t_conns.setLocalData(new Conns);
  return *t_conns.localData();
}

// Reuses the thread's connection while it is still open, otherwise makes a new one. The result is
// shared because a nested call can drop the entry from the map while an outer remoteCall() still
// waits on it.
std::shared_ptr<Conn> connectTo(quint32 pid) {
  Conns& all = conns();
  if (auto c = all.value(pid); c && c->sock.state() == QLocalSocket::ConnectedState) return c;
  all.remove(pid);
  const QString folder = SessionFolder();
  auto c = std::make_shared<Conn>();
  c->sock.connectToServer(socketPath(folder, pid));
  if (!c->sock.waitForConnected(kConnectTimeoutMs)) {
    // The files of a program go only on a sign that it has ended: no socket, a refused connection
    // or a dead pid. One that is alive but slow to accept is just logged and can still be found.
    const auto err = c->sock.error();
    if (err == QLocalSocket::ServerNotFoundError || err == QLocalSocket::ConnectionRefusedError ||
        !processAlive(pid))
      forgetProgram(folder, pid);
    else
      Log(QStringLiteral("IPC: connessione al programma %1 non riuscita: %2").arg(pid).arg(c->sock.errorString()));
    return nullptr;
  }
  all.insert(pid, c);
  return c;
}

// Sends one frame to the program that owns `to`; with `wait`, waits for the
// reply while still handling messages sent to this program's main thread.
bool remoteCall(HWND to, FrameType type, const std::function<void(Writer&)>& body, bool wait, int timeoutMs,
                LRESULT* result) {
  const quint32 pid = HandleProcess(to);
  auto c = connectTo(pid);
  if (!c) {
    Log(QStringLiteral("IPC: finestra %1 irraggiungibile, messaggio non consegnato").arg(to, 0, 16));
    return false;
  }
  const quint32 seq = ++c->seq;
  Writer w(type, seq);
  body(w);
  const QByteArray frame = w.frame();
  c->sock.write(frame);
  // One clock covers writing and waiting, so both share the time-out; connecting has its own
  // limit.
  QElapsedTimer timer;
  timer.start();
  while (c->sock.bytesToWrite() > 0) {
    if (!c->sock.waitForBytesWritten(qMax(1, int(timeoutMs - timer.elapsed())))) {
      Log(QStringLiteral("IPC: invio al programma %1 non riuscito: %2").arg(pid).arg(c->sock.errorString()));
      // Part of the frame may already be out, and another frame after it would be read as its
      // remainder. The next call therefore starts on a new connection.
      conns().remove(pid);
      return false;
    }
  }
  // For a post, true means that the frame was written. The receiver sends no answer, not even when
  // the window is gone.
  if (!wait) return true;

  const bool main = onMainThread();
  for (;;) {
    // Looked up before any wait, since a nested call may already have stored this reply.
    if (auto it = c->replies.constFind(seq); it != c->replies.constEnd()) {
      const auto [res, delivered] = *it;
      c->replies.erase(it);
      if (result) *result = res;
      return delivered;
    }
    // If A sends to B and B's handler sends back to A, A must handle that message while it waits;
    // without this both would sit until a time-out.
    if (main) Router::get()->drainSent();
    // The main thread wakes every 10 ms to look at its queue again; other threads have no queue to
    // serve and can block longer.
    if (c->sock.bytesAvailable() > 0 || c->sock.waitForReadyRead(main ? 10 : 100)) {
      c->buf += c->sock.readAll();
      const bool ok = takeFrames(c->buf, [&](const QByteArray& f) {
        Reader r(f);
        const quint8 t = r.u8();
        const quint32 s = r.u32();
        const LRESULT res = LRESULT(r.u64());
        const bool delivered = r.u8() != 0;
        if (r.ok() && t == kReply) c->replies.insert(s, {res, delivered});
      });
      // The next pass finds the connection closed and ends the call.
      if (!ok) c->sock.abort();
      // Goes back to the lookup before the state is tested, so a reply that arrived just before
      // the other program ended still counts.
      continue;
    }
    if (c->sock.state() != QLocalSocket::ConnectedState) {
      Log(QStringLiteral("IPC: il programma %1 è terminato prima di rispondere al messaggio").arg(pid));
      conns().remove(pid);
      return false;
    }
    // The connection is kept: a late reply carries the old sequence and cannot be taken for the
    // answer to a later call.
    if (timer.elapsed() >= timeoutMs) {
      Log(QStringLiteral("IPC: nessuna risposta dal programma %1 entro %2 ms").arg(pid).arg(timeoutMs));
      return false;
    }
  }
}

// ---- IoServer ----

bool IoServer::start(const QString& path) {
  QLocalServer::removeServer(path);  // a socket of this pid can only be stale
  m_server = new QLocalServer(this);
  // Lets only the same user open the socket.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    Log(QStringLiteral("IPC: impossibile aprire %1: %2").arg(path, m_server->errorString()));
    return false;
  }
  connect(m_server, &QLocalServer::newConnection, this, [this] { accept(); });
  return true;
}

void IoServer::accept() {
  // One signal can stand for several waiting connections, so all of them are taken.
  while (QLocalSocket* sock = m_server->nextPendingConnection()) {
    m_buffers.insert(sock, {});
    connect(sock, &QLocalSocket::readyRead, this, [this, sock] { readFrom(sock); });
    connect(sock, &QLocalSocket::disconnected, this, [this, sock] {
      m_buffers.remove(sock);
      // Not deleted directly, because the socket is still emitting the signal being handled.
      sock->deleteLater();
    });
    // Bytes that came in before readyRead was connected would otherwise lie there until more
    // arrived.
    if (sock->bytesAvailable() > 0) readFrom(sock);
  }
}

void IoServer::readFrom(QLocalSocket* sock) {
  auto it = m_buffers.find(sock);
  if (it == m_buffers.end()) return;
  it->append(sock->readAll());
  if (!takeFrames(*it, [&](const QByteArray& body) { handle(sock, body); })) {
    Log(QStringLiteral("IPC: trama non valida ricevuta; connessione chiusa"));
    // After a bad length there is no telling where the next frame starts, so the rest of the
    // stream is given up.
    m_buffers.remove(sock);
    sock->abort();
  }
}

// Runs on the server's thread and calls no window procedure itself: messages are passed to the
// Router. A kSend or kCopyData is answered even when refused, so its sender does not wait out the
// time-out; a kPost gets no answer.
void IoServer::handle(QLocalSocket* sock, const QByteArray& body) {
  Reader r(body);
  const quint8 type = r.u8();
  const quint32 seq = r.u32();
  // Read before the type is examined because kSend, kPost and kCopyData all begin with the target.
  const HWND target = r.u64();
  QPointer<QLocalSocket> from(sock);
  QPointer<IoServer> self(this);
  // Called on the main thread once the message was handled. invokeMethod brings the reply back to
  // the server's thread, where the socket lives; `from` turns null if the sender has disconnected
  // meanwhile.
  auto answer = [self, from, seq](LRESULT res, bool delivered) {
    if (self)
      QMetaObject::invokeMethod(self, [self, from, seq, res, delivered] { self->reply(from, seq, res, delivered); });
  };

  if (type == kSend || type == kPost) {
    const UINT msg = r.u32();
    const WPARAM w = r.u64();
    const LPARAM l = LPARAM(r.u64());
    if (!r.ok()) {
      Log(QStringLiteral("IPC: messaggio troncato scartato"));
      if (type == kSend) reply(from, seq, 0, false);
      return;
    }
    // A pointer in lParam means nothing in this program: such a message from
    // another program would make the window procedure read foreign memory.
    if (IsLocalOnlyMessage(msg)) {
      Log(QStringLiteral("IPC: messaggio %1 con puntatore da un altro programma scartato").arg(msg));
      if (type == kSend) reply(from, seq, 0, false);
      return;
    }
    if (type == kPost) {
      Router::get()->post(target, msg, w, l);
      return;
    }
    auto s = std::make_shared<Sent>();
    *s = Sent{target, msg, w, l, std::nullopt, answer};
    Router::get()->enqueue(s);
    return;
  }
  if (type == kCopyData) {
    const HWND sender = r.u64();
    if (!r.ok()) {
      Log(QStringLiteral("IPC: WM_COPYDATA troncato scartato"));
      reply(from, seq, 0, false);
      return;
    }
    CopyDataDecode d = DecodeCopyData(r.rest());
    if (!d.record) {
      Log(d.error + QStringLiteral(" dal programma %1").arg(HandleProcess(sender)));
      reply(from, seq, 0, false);
      return;
    }
    // The sender's handle becomes wParam. lParam stays 0 here, since drainSent() replaces it with
    // the address of the record.
    auto s = std::make_shared<Sent>();
    *s = Sent{target, WM_COPYDATA, sender, 0, std::move(d.record), answer};
    Router::get()->enqueue(s);
    return;
  }
  Log(QStringLiteral("IPC: trama di tipo %1 sconosciuto scartata").arg(type));
}

void IoServer::reply(const QPointer<QLocalSocket>& sock, quint32 seq, LRESULT result, bool delivered) {
  if (!sock || sock->state() != QLocalSocket::ConnectedState) {
    Log(QStringLiteral("IPC: il mittente è terminato; risposta %1 non consegnata").arg(seq));
    return;
  }
  Writer w(kReply, seq);
  w.u64(quint64(result));
  w.u8(delivered ? 1 : 0);
  sock->write(w.frame());
  sock->flush();  // the program may end right after its handler returned
}

// ---- Router ----

void shutdownRouter() {
  if (g_router) g_router->shutdown();
}

Router* Router::get() {
  std::lock_guard<std::mutex> g(g_routerMutex);
  if (!g_router) {
    g_router = new Router;
    // The first caller may be on another thread, while queued calls must run in the application's
    // thread.
    if (auto* app = QCoreApplication::instance()) g_router->moveToThread(app->thread());
    // Qt runs this while the application object is being destroyed, which closes the socket and
    // removes the files.
    qAddPostRoutine(shutdownRouter);
  }
  return g_router;
}

// Starts the listening thread with the first window; later calls do nothing while it exists, and
// neither does a call after shutdown().
void Router::ensureServer() {
  if (m_ioThread || m_down) return;
  m_folder = SessionFolder();
  m_ioThread = new QThread;
  m_ioThread->setObjectName(QStringLiteral("lmipc"));
  m_io = new IoServer;
  m_io->moveToThread(m_ioThread);
  m_ioThread->start();
  const QString path = socketPath(m_folder, ownPid());
  bool listening = false;
  // Waits for the result because add() publishes the window next. FindWindow() in another program
  // takes a listed program without a socket for a dead one and removes its entries.
  QMetaObject::invokeMethod(m_io, [&] { listening = m_io->start(path); }, Qt::BlockingQueuedConnection);
  if (!listening) m_folder.clear();  // not reachable: publish no windows
}

void Router::writeDirectory() {
  if (m_folder.isEmpty() || m_down) return;
  QByteArray out;
  {
    // Held just while the text is built, so that dispatching from other threads does not wait for
    // the disk. The whole list is rewritten on each change.
    QMutexLocker g(&m_mutex);
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
      out += QByteArray::number(MakeHandle(ownPid(), it.key()), 16) + '\t' + QUrl::toPercentEncoding(it->cls) + '\n';
  }
  if (!ReplaceSessionFile(directoryPath(m_folder, ownPid()), out))
    Log(QStringLiteral("IPC: impossibile aggiornare l'elenco delle finestre"));
}

HWND Router::add(Window* w, const QString& cls, WndProc proc) {
  ensureServer();
  HWND h;
  {
    QMutexLocker g(&m_mutex);
    // Serials count up and are not given back on removal, so the handle of a destroyed window does
    // not pass to the next one created.
    const quint32 serial = m_nextSerial++;
    m_windows.insert(serial, Entry{w, cls, std::make_shared<WndProc>(std::move(proc)), ++m_order});
    h = MakeHandle(ownPid(), serial);
  }
  writeDirectory();
  return h;
}

void Router::remove(HWND h) {
  {
    QMutexLocker g(&m_mutex);
    m_windows.remove(HandleSerial(h));
  }
  writeDirectory();
}

// Stores a new function object instead of assigning to the old one: a call in progress finishes
// with the old procedure and later messages get the new one. An unknown handle is ignored.
void Router::setProc(HWND h, WndProc proc) {
  QMutexLocker g(&m_mutex);
  if (auto it = m_windows.find(HandleSerial(h)); it != m_windows.end())
    it->proc = std::make_shared<WndProc>(std::move(proc));
}

bool Router::exists(HWND h) {
  // Serials are counted separately in each program, so a foreign handle may hold a serial that is
  // in use here.
  if (HandleProcess(h) != ownPid()) return false;
  QMutexLocker g(&m_mutex);
  return m_windows.contains(HandleSerial(h));
}

HWND Router::findLocal(const QString& cls) {
  QMutexLocker g(&m_mutex);
  // A QHash has no useful order, so the newest window is the one with the highest creation number:
  // of two matches with orders 2 and 5, the second is returned.
  quint32 best = 0;
  quint64 bestOrder = 0;
  for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
    if (it->cls.compare(cls, Qt::CaseInsensitive) == 0 && it->order > bestOrder) {
      best = it.key();
      bestOrder = it->order;
    }
  return best ? MakeHandle(ownPid(), best) : 0;
}

QPointer<Window> Router::window(HWND h) {
  QMutexLocker g(&m_mutex);
  if (HandleProcess(h) != ownPid()) return nullptr;
  return m_windows.value(HandleSerial(h)).window;
}

// Finds the procedure under the lock but calls it after releasing it, because a procedure may
// create windows or send messages, which take the same non-recursive mutex. The second value tells
// a missing window (false) from a procedure that answered 0.
std::pair<LRESULT, bool> Router::dispatch(HWND h, UINT msg, WPARAM w, LPARAM l) {
  std::shared_ptr<WndProc> proc;
  {
    QMutexLocker g(&m_mutex);
    auto it = m_windows.constFind(HandleSerial(h));
    if (HandleProcess(h) != ownPid() || it == m_windows.constEnd()) return {0, false};
    proc = it->proc;
  }
  if (!proc || !*proc) return {DefWindowProc(h, msg, w, l), true};
  return {(*proc)(h, msg, w, l), true};
}

// The window is looked up when the call runs, so a message whose window has gone by then is
// dropped. Sent messages use another queue and can overtake posted ones when remoteCall() drains
// it.
void Router::post(HWND h, UINT msg, WPARAM w, LPARAM l) {
  QMetaObject::invokeMethod(this, [this, h, msg, w, l] { dispatch(h, msg, w, l); }, Qt::QueuedConnection);
}

void Router::enqueue(std::shared_ptr<Sent> s) {
  {
    QMutexLocker g(&m_mutex);
    m_sent.push_back(std::move(s));
  }
  // Wakes the main thread through its event loop. If a waiting remoteCall() has emptied the queue
  // first, this call finds nothing and returns.
  QMetaObject::invokeMethod(this, [this] { drainSent(); }, Qt::QueuedConnection);
}

// May be entered again from a procedure that sends to another program. Each message leaves the
// queue before it is dispatched, so the inner call takes the next one and not the same one twice.
void Router::drainSent() {
  for (;;) {
    std::shared_ptr<Sent> s;
    {
      QMutexLocker g(&m_mutex);
      if (m_sent.empty()) return;
      s = std::move(m_sent.front());
      m_sent.pop_front();
    }
    // The pointer leads into the record held by `s`, which lives until after done() has been
    // called.
    const LPARAM l = s->record ? reinterpret_cast<LPARAM>(&*s->record) : s->lParam;
    const auto [res, delivered] = dispatch(s->target, s->msg, s->wParam, l);
    s->done(res, delivered);
  }
}

// Used by both shutdown() and relocate(). Drops the calling thread's connections, then stops the
// server and removes the published files.
void Router::stopServer() {
  if (t_conns.hasLocalData()) t_conns.localData()->clear();
  if (m_ioThread) {
    // Deleted on its own thread, where its sockets live, and waited for: once quit() has ended
    // that event loop the call could no longer run.
    if (m_io) QMetaObject::invokeMethod(m_io, [io = m_io.data()] { delete io; }, Qt::BlockingQueuedConnection);
    m_ioThread->quit();
    m_ioThread->wait();
    delete m_ioThread;
    m_ioThread = nullptr;
  }
  if (!m_folder.isEmpty()) {
    QFile::remove(directoryPath(m_folder, ownPid()));
    QFile::remove(socketPath(m_folder, ownPid()));
  }
  // Makes writeDirectory() do nothing until ensureServer() has opened a socket again.
  m_folder.clear();
}

void Router::shutdown() {
  if (m_down) return;
  m_down = true;
  stopServer();
}

// The session folder changed: the program listens and lists its windows there.
void Router::relocate() {
  // With no thread yet there is nothing to move; the first add() will read the new folder.
  if (m_down || !m_ioThread) return;
  stopServer();
  bool any = false;
  {
    QMutexLocker g(&m_mutex);
    any = !m_windows.isEmpty();
  }
  if (!any) return;  // the next window starts the server in the new folder
  ensureServer();
  writeDirectory();
}

// A message to a window of this program, from any thread.
bool sendLocal(HWND h, UINT msg, WPARAM w, LPARAM l, std::optional<CopyDataRecord> record, int timeoutMs,
               LRESULT* result) {
  Router* r = Router::get();
  // Called directly on the main thread: waiting there for the queue would mean waiting for itself.
  if (onMainThread()) {
    const LPARAM lp = record ? reinterpret_cast<LPARAM>(&*record) : l;
    const auto [res, delivered] = r->dispatch(h, msg, w, lp);
    if (result) *result = res;
    return delivered;
  }
  if (!r->exists(h)) return false;
  // Shared with the callback, because after a time-out this function returns while the message is
  // still queued, and the late result must still have somewhere to go.
  auto promise = std::make_shared<std::promise<std::pair<LRESULT, bool>>>();
  auto future = promise->get_future();
  auto s = std::make_shared<Sent>();
  *s = Sent{h, msg, w, l, std::move(record),
            [promise](LRESULT res, bool delivered) { promise->set_value({res, delivered}); }};
  r->enqueue(s);
  // Giving up does not withdraw the message: the main thread may still handle it later, and that
  // result is discarded.
  if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
    Log(QStringLiteral("IPC: il thread principale non ha risposto entro %1 ms").arg(timeoutMs));
    return false;
  }
  const auto [res, delivered] = future.get();
  if (result) *result = res;
  return delivered;
}

// Writes the fields in the order in which IoServer::handle() reads them; change both together.
void writeMessage(Writer& w, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  w.u64(hwnd);
  w.u32(msg);
  w.u64(wParam);
  w.u64(quint64(lParam));
}

bool isLocalHandle(HWND h) { return HandleProcess(h) == ownPid(); }

}  // namespace

// Session.cpp: SetSessionFolder moves the windows of this program.
void RelocateWindows() {
  Router* r = nullptr;
  {
    // Covers just the pointer. relocate() waits for the server's thread, which takes this mutex in
    // Router::get() while handling a message, so holding it longer could block both. Reading the
    // pointer directly also avoids creating a Router when there are no windows yet.
    std::lock_guard<std::mutex> g(g_routerMutex);
    r = g_router;
  }
  if (r) r->relocate();
}

// ---- Messages that carry pointers ----

namespace {
std::mutex g_localOnlyMutex;
// Built on first use, so a message can be registered even during static initialisation.
QSet<UINT>& localOnly() {
  static QSet<UINT> set{WM_COPYDATA};
  return set;
}
}  // namespace

void RegisterLocalOnlyMessage(UINT msg) {
  std::lock_guard<std::mutex> g(g_localOnlyMutex);
  localOnly().insert(msg);
}

bool IsLocalOnlyMessage(UINT msg) {
  std::lock_guard<std::mutex> g(g_localOnlyMutex);
  return localOnly().contains(msg);
}

// ---- public API ----

Window::Window(const QString& className, WndProc proc, QObject* parent) : QObject(parent), m_className(className) {
  m_handle = Router::get()->add(this, className, std::move(proc));
}

Window::~Window() { Router::get()->remove(m_handle); }

void Window::setWndProc(WndProc proc) { Router::get()->setProc(m_handle, std::move(proc)); }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_CLOSE) return 0;
  QPointer<Window> w = Router::get()->window(hwnd);
  if (!w) return 0;
  w->defaultClose();
  return 0;
}

// With a receiver connected, the decision to close is left to it. Otherwise deletion waits for the
// event loop, because the window's own procedure may still be running further up the stack.
void Window::defaultClose() {
  if (isSignalConnected(QMetaMethod::fromSignal(&Window::closeRequested)))
    emit closeRequested();
  else
    deleteLater();  // as DestroyWindow
}

HWND FindWindow(const QString& className) {
  if (className.isEmpty()) return 0;
  if (const HWND h = Router::get()->findLocal(className)) return h;
  const QString folder = SessionFolder();
  const QStringList files = QDir(folder).entryList({QStringLiteral("p*.win")}, QDir::Files, QDir::Name);
  for (const QString& name : files) {
    bool ok = false;
    // Cuts the pid out of the file name: "p1234.win" has 9 characters, so 4 are taken from
    // position 1, giving 1234. Names with anything else there are skipped.
    const quint32 pid = name.mid(1, name.size() - 5).toUInt(&ok);
    if (!ok || pid == ownPid()) continue;
    if (!processAlive(pid) || !QFile::exists(socketPath(folder, pid))) {
      forgetProgram(folder, pid);
      continue;
    }
    // An entry counts only if its handle carries the pid of the file it was read from.
    for (const auto& [h, cls] : readDirectory(folder + QLatin1Char('/') + name))
      if (HandleProcess(h) == pid && cls.compare(className, Qt::CaseInsensitive) == 0) return h;
  }
  return 0;
}

bool IsLocalWindow(HWND hwnd) { return Router::get()->exists(hwnd); }

Window* LocalWindow(HWND hwnd) { return hwnd ? Router::get()->window(hwnd).data() : nullptr; }

// Another program is not asked: its process, socket and directory entry decide, so a busy program
// does not hold up the caller. Unlike FindWindow(), this removes no stale files.
bool IsWindow(HWND hwnd) {
  if (hwnd == 0) return false;
  if (isLocalHandle(hwnd)) return IsLocalWindow(hwnd);
  const quint32 pid = HandleProcess(hwnd);
  const QString folder = SessionFolder();
  if (!processAlive(pid) || !QFile::exists(socketPath(folder, pid))) return false;
  for (const auto& e : readDirectory(directoryPath(folder, pid)))
    if (e.first == hwnd) return true;
  return false;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result) {
  // Cleared first, so each path that fails leaves 0 behind.
  if (result) *result = 0;
  if (hwnd == 0) return false;
  if (isLocalHandle(hwnd)) return sendLocal(hwnd, msg, wParam, lParam, std::nullopt, timeoutMs, result);
  return remoteCall(
      hwnd, kSend,
      [&](Writer& w) { writeMessage(w, hwnd, msg, wParam, lParam); },
      true, timeoutMs, result);
}

// A 0 may be the procedure's own answer or a failure; SendMessageTimeout() tells them apart.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  SendMessageTimeout(hwnd, msg, wParam, lParam, SendTimeout(), &r);
  return r;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) return false;
  if (isLocalHandle(hwnd)) {
    Router* r = Router::get();
    if (!r->exists(hwnd)) return false;
    r->post(hwnd, msg, wParam, lParam);
    return true;
  }
  return remoteCall(
      hwnd, kPost,
      [&](Writer& w) { writeMessage(w, hwnd, msg, wParam, lParam); },
      false, SendTimeout(), nullptr);
}

// Zero and negative values become 1 ms, so there is no setting for "wait forever".
void SetSendTimeout(int ms) { g_sendTimeout = qMax(1, ms); }
int SendTimeout() { return g_sendTimeout; }

// For a local window the record is decoded here; for another program the bytes go out as they are
// and its IoServer decodes them. Either way the procedure gets a decoded record, and a refused one
// yields 0.
LRESULT SendCopyDataRecord(HWND to, HWND from, const QByteArray& wireRecord) {
  if (to == 0) return 0;
  LRESULT result = 0;
  if (isLocalHandle(to)) {
    if (!IsLocalWindow(to)) return 0;
    CopyDataDecode d = DecodeCopyData(wireRecord);
    if (!d.record) {
      Log(d.error);
      return 0;
    }
    sendLocal(to, WM_COPYDATA, from, 0, std::move(d.record), SendTimeout(), &result);
    return result;
  }
  remoteCall(
      to, kCopyData,
      [&](Writer& w) {
        w.u64(to);
        w.u64(from);
        w.bytes(wireRecord);
      },
      true, SendTimeout(), &result);
  return result;
}

LRESULT SendCopyData(HWND to, HWND from, quint32 dwData, const QByteArray& payload) {
  return SendCopyDataRecord(to, from, EncodeCopyData(dwData, payload));
}

LRESULT SendCopyDataText(HWND to, HWND from, quint32 dwData, const QString& text) {
  return SendCopyDataRecord(to, from, EncodeCopyDataText(dwData, text));
}

LRESULT SendTextMessage(HWND hwnd, UINT msg, WPARAM wParam, const QString& text) {
  if (!isLocalHandle(hwnd)) {
    if (hwnd) Log(QStringLiteral("IPC: un testo per indirizzo non passa a un altro programma (messaggio %1)").arg(msg));
    return 0;
  }
  const QString copy = text;  // lives until the handler returns
  return SendMessage(hwnd, msg, wParam, reinterpret_cast<LPARAM>(copy.utf16()));
}

// Reads up to the terminating zero and copies, so the result outlasts the message; a null lParam
// gives an empty text.
QString TextOf(LPARAM lParam) {
  return lParam ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString();
}

}  // namespace ipc
