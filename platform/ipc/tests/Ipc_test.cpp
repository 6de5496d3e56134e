// Windows and messages inside the test program and with a second program
// (lmipc_peer) of the same session.
#include "EventWait.h"
#include "Ipc.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLockFile>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace ipc;

namespace {

// One session folder for the whole test program and the peers it starts.
class SessionEnv : public ::testing::Environment {
public:
  // Google Test runs this once ahead of the first test, so the session folder is in place before a
  // test creates a window or registers a name.
  void SetUp() override {
    m_dir = std::make_unique<lmtest::TempDir>();
    SetSessionFolder(m_dir->path());
    SetSendTimeout(15000);  // a lost answer fails the test instead of stalling it
  }
  // Asks the layer for the folder instead of m_dir, so a peer is given the one this program really
  // uses.
  static QString folder() { return SessionFolder(); }

private:
  std::unique_ptr<lmtest::TempDir> m_dir;
};
// AddGlobalTestEnvironment takes ownership of the object, so it must be created with new and not
// deleted here. The static initializer registers it before main runs the tests.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SessionEnv);

// Collects the layer's log lines (the receiving thread writes some).
class LogCapture {
public:
  LogCapture() {
    // The sink keeps a pointer to this object, so the destructor has to remove it. It installs an
    // empty sink and not the previous one, so a second capture inside the life of a first would
    // leave the first without further lines.
    SetLogSink([this](const QString& l) {
      QMutexLocker g(&m_mutex);
      m_lines << l;
    });
  }
  ~LogCapture() { SetLogSink({}); }
  QStringList lines() {
    // Returns a copy made under the lock, since another thread may append while the test reads.
    QMutexLocker g(&m_mutex);
    return m_lines;
  }
  // Counts lines that contain part, not occurrences, so a line naming it twice counts once.
  int count(const QString& part) { return int(lines().filter(part).size()); }

private:
  QMutex m_mutex;
  QStringList m_lines;
};

// Waiting has to run the event loop: the test windows get posted messages, and sends from other
// threads and programs, on this thread. A plain blocking wait would leave those senders without an
// answer.
template <typename Pred> bool spinUntil(Pred done, int ms = 15000) { return lmtest::processEventsUntil(done, ms); }

void startPeer(QProcess& p, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The copied system environment gets the session folder added, so that the peer shares windows
  // and message identifiers with this program.
  env.insert(QStringLiteral("LM_IPC_DIR"), SessionEnv::folder());
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lmipc_peer"), args);
  // ASSERT_TRUE returns from this helper alone, not from the test. After a failed start runPeer
  // sees a process that is not running and returns an empty table.
  ASSERT_TRUE(p.waitForStarted()) << p.errorString().toStdString();
}

// Runs a peer to its end while this program keeps handling messages.
QHash<QString, qint64> runPeer(const QStringList& args) {
  QProcess p;
  startPeer(p, args);
  EXPECT_TRUE(spinUntil([&] { return p.state() == QProcess::NotRunning; }));
  QHash<QString, qint64> out;
  // A line such as "found=1" becomes the pair found and 1. Lines without '=' or with nothing
  // before it are dropped, including the empty piece after the last line break. A key that was
  // never printed later reads as 0 through value().
  for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
    if (const qsizetype eq = line.indexOf('='); eq > 0) out.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1).toLongLong());
  return out;
}

// One message as the window procedure received it, kept so that order and arguments can be checked
// afterwards.
struct Got {
  UINT msg;
  WPARAM w;
  LPARAM l;
};

}  // namespace

TEST(lmipc_Window, SendIsSynchronousAndPostIsQueued) {
  QList<Got> got;
  Window w(QStringLiteral("TLumetraeWnd"), [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    got.append({msg, wp, lp});
    return msg == WM_USER + 5 ? LRESULT(wp + lp) : DefWindowProc(h, msg, wp, lp);
  });
  ASSERT_NE(w.handle(), 0u);
  // The class was created in mixed case and is looked up in lower case: class names match
  // regardless of case.
  EXPECT_EQ(FindWindow(QStringLiteral("tlumetraewnd")), w.handle());

  EXPECT_EQ(SendMessage(w.handle(), WM_USER + 5, 40, 2), 42);
  // The entry is there without the event loop having run, which shows that the send called the
  // procedure directly. The result 42 is 40 + 2 from the WM_USER + 5 branch.
  ASSERT_EQ(got.size(), 1);

  EXPECT_TRUE(PostMessage(w.handle(), 1044, 1, 0));
  EXPECT_TRUE(PostMessage(w.handle(), 1045, 2, 0));
  EXPECT_EQ(got.size(), 1);  // not before the event loop runs
  // One sent and two posted messages make three; the checks below require them in the order of
  // posting.
  ASSERT_TRUE(spinUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[1].msg, 1044u);
  EXPECT_EQ(got[2].msg, 1045u);

  // The newest window of a class is found first; a destroyed one is gone.
  HWND second;
  {
    Window w2(QStringLiteral("TLumetraeWnd"));
    second = w2.handle();
    EXPECT_EQ(FindWindow(QStringLiteral("TLumetraeWnd")), second);
    // w2 is destroyed at the closing brace with this message still queued. The processEvents call
    // further down gives the leftover a chance to be delivered, which must do no harm.
    EXPECT_TRUE(PostMessage(second, WM_USER));  // queued, its window goes first
  }
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(SendMessage(second, WM_USER + 5, 1, 1), 0);
  EXPECT_FALSE(PostMessage(second, WM_USER));
  EXPECT_FALSE(PostMessage(0, WM_USER));
  QCoreApplication::processEvents();
  // With the newer window gone, the lookup falls back to the older one of the same class.
  EXPECT_EQ(FindWindow(QStringLiteral("TLumetraeWnd")), w.handle());
  EXPECT_EQ(FindWindow(QStringLiteral("TNessunaClasse")), 0u);
}

TEST(lmipc_Window, SendFromAnotherThreadRunsOnTheMainThread) {
  QThread* handledOn = nullptr;
  Window w(QStringLiteral("TWorkerTarget"), [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
    handledOn = QThread::currentThread();
    return LRESULT(wp) * 3;
  });
  // The handle is copied into the lambda, so the worker thread never touches the Window object
  // itself.
  auto result = std::async(std::launch::async, [h = w.handle()] { return SendMessage(h, WM_USER, 14); });
  // Calling result.get() right away would block the very thread that has to run the procedure. The
  // future is polled with a zero wait while events are handled.
  ASSERT_TRUE(spinUntil([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(result.get(), 42);
  EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());

  // A main thread that never answers: the sender gives up instead of hanging.
  LogCapture log;
  auto late = std::async(std::launch::async, [h = w.handle()] {
    LRESULT r = -1;
    // make_pair takes r by reference and reads it after the call has returned, so the pair holds
    // the value written by SendMessageTimeout and not the initial -1.
    return std::make_pair(SendMessageTimeout(h, WM_USER, 1, 0, 100, &r), r);
  });
  // Here get() blocks the main thread on purpose: no events are handled, so the 100 ms run out.
  const auto [ok, r] = late.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(log.count(QStringLiteral("non ha risposto")), 1);
  QCoreApplication::processEvents();  // the abandoned message is still handled, harmlessly
}

TEST(lmipc_Window, TextMessageCarriesTextInsideTheProgram) {
  const UINT email = RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA"));
  QString received;
  Window w(QStringLiteral("TQUOR_AGENDA"), [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg != email) return 0;
    // The text is taken out inside the procedure, while the sender still waits and its string
    // exists.
    received = TextOf(lp);
    return 1;
  });
  const QString json = QStringLiteral("[\"Niccolò\",\"BADGE42\"]");
  EXPECT_EQ(SendTextMessage(w.handle(), email, 0, json), 1);
  EXPECT_EQ(received, json);

  LogCapture log;
  // The made-up handle belongs to a different process, so the send is refused with 0 and logged.
  EXPECT_EQ(SendTextMessage(MakeHandle(1, 1), email, 0, json), 0);  // pointers do not cross programs
  EXPECT_EQ(log.count(QStringLiteral("altro programma")), 1);
}

TEST(lmipc_Window, CloseByDefault) {
  int closes = 0;
  Window w(QStringLiteral("TLMMagazWnd"));
  // A connected slot takes over the decision to close, so the window stays alive and the slot just
  // counts.
  QObject::connect(&w, &Window::closeRequested, [&] { ++closes; });
  EXPECT_EQ(SendMessage(w.handle(), WM_CLOSE), 0);
  EXPECT_EQ(closes, 1);

  // Nothing connected: the window destroys itself, as DestroyWindow.
  QPointer<Window> bare = new Window(QStringLiteral("TLMFixFormatoWnd"));
  // The handle is saved first, because bare turns null once the window has deleted itself. That is
  // also why this window is created with new: one on the stack would be destroyed twice.
  const HWND h = bare->handle();
  EXPECT_TRUE(PostMessage(h, WM_CLOSE));
  ASSERT_TRUE(spinUntil([&] { return bare.isNull(); }));
  EXPECT_FALSE(IsWindow(h));
}

TEST(lmipc_Window, CopyDataInsideTheProgramIsChecked) {
  QList<CopyDataRecord> records;
  WPARAM sender = 0;
  Window w(QStringLiteral("TAgSmsForm"), [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_COPYDATA) return 0;
    sender = wp;
    // Stores a copy of the record, so it can be examined after the send has returned.
    records.append(*CopyDataOf(lp));
    return 7;
  });
  Window me(QStringLiteral("TQUOR_AGENDA"));
  EXPECT_EQ(SendCopyDataText(w.handle(), me.handle(), 0, QStringLiteral("Rossi, Mario,3331234567")), 7);
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(sender, me.handle());
  EXPECT_EQ(records[0].text, QStringLiteral("Rossi, Mario,3331234567"));

  LogCapture log;
  // These raw bytes lack the closing zero of a text record. The record is refused before the
  // procedure runs, so the answer is 0 instead of 7 and the list stays at one entry.
  EXPECT_EQ(SendCopyDataRecord(w.handle(), me.handle(), EncodeCopyData(0, "senza zero")), 0);
  EXPECT_EQ(records.size(), 1);
  EXPECT_EQ(log.count(QStringLiteral("rifiutato")), 1);
}

TEST(lmipc_Messages, RegisteredIdsAgreeAcrossPrograms) {
  const QStringList names = {"CERCAAPPUNTPAZIENTE", "SELECTAGENDA", "MsgListaPaz", "MSGHttpLocaleServizi",
                             "MsgAgRefreshRest"};
  QHash<QString, UINT> mine;
  for (const QString& n : names) {
    const UINT id = RegisterWindowMessage(n);
    EXPECT_GE(id, kFirstRegisteredMessage) << n.toStdString();
    EXPECT_LE(id, kLastRegisteredMessage);
    mine.insert(n, id);
  }
  // A set drops duplicates, so equal sizes mean that no two names share an identifier.
  EXPECT_EQ(QSet<UINT>(mine.cbegin(), mine.cend()).size(), names.size());
  EXPECT_EQ(RegisterWindowMessage(QStringLiteral("msglistapaz")), mine.value("MsgListaPaz"));
  EXPECT_EQ(RegisterWindowMessage(QString()), 0u);

  // The peer registers one more name first: names already known keep their ids.
  const auto theirs = runPeer(QStringList{"register", "MsgListaAg"} + names);
  for (const QString& n : names) EXPECT_EQ(theirs.value(n), mine.value(n)) << n.toStdString();
  EXPECT_FALSE(QSet<UINT>(mine.cbegin(), mine.cend()).contains(UINT(theirs.value("MsgListaAg"))));
  // The other direction: a name first registered by the peer gets the peer's identifier here.
  EXPECT_EQ(RegisterWindowMessage(QStringLiteral("MsgListaAg")), UINT(theirs.value("MsgListaAg")));
}

TEST(lmipc_Messages, AKnownNameIsAnsweredWhileAnotherProgramHoldsTheTable) {
  // A program starts by registering its names, nearly always names the table
  // already holds: those are read without the table's lock (a synced file).
  const auto theirs = runPeer(QStringList{"register", "MsgGiaRegistrato"});
  // The peer registered this name and this program has not used it yet, so the answer below has to
  // come from the shared table.
  const UINT id = UINT(theirs.value("MsgGiaRegistrato"));
  ASSERT_GE(id, kFirstRegisteredMessage);
  QLockFile writer(SessionFolder() + QStringLiteral("/messages.lock"));
  // Holds the table's lock as a writer would until the test ends.
  ASSERT_TRUE(writer.tryLock(1000));
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(RegisterWindowMessage(QStringLiteral("msggiaregistrato")), id);
  EXPECT_LT(t.elapsed(), 2000);  // a locked write would wait 5 s and answer 0
}

TEST(lmipc_Messages, ProgramsRegisteringAtOnceNeverShareAnId) {
  QStringList names;
  for (int i = 0; i < 40; ++i) names << QStringLiteral("MsgConcorrente%1").arg(i);
  // The two peers add the same names from opposite ends, so each meets names the other has not
  // reached yet. A lost or doubled entry would show as differing or repeated identifiers.
  QStringList reversed(names.crbegin(), names.crend());
  QProcess a, b;
  startPeer(a, QStringList{"register"} + names);
  startPeer(b, QStringList{"register"} + reversed);
  ASSERT_TRUE(spinUntil([&] { return a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning; }));
  const QByteArray outA = a.readAllStandardOutput(), outB = b.readAllStandardOutput();
  QSet<QByteArray> ids;
  for (const QString& n : names) {
    // The '=' belongs to the search key: without it MsgConcorrente1 would also match
    // MsgConcorrente10.
    const QByteArray key = n.toUtf8() + '=';
    const auto idOf = [&](const QByteArray& out) { return out.mid(out.indexOf(key) + key.size()).split('\n').first(); };
    EXPECT_EQ(idOf(outA), idOf(outB)) << n.toStdString();
    ids.insert(idOf(outA));
  }
  EXPECT_EQ(ids.size(), names.size());
}

TEST(lmipc_Peers, AnotherProgramFindsTheWindowAndSendsRecords) {
  const UINT datiLab = RegisterWindowMessage(QStringLiteral("DATILABPAZIENTE"));
  QList<CopyDataRecord> records;
  QList<WPARAM> senders;
  QString clipboard;
  bool closed = false;
  bool pointerArrived = false;
  // The peer makes no such registration, so the refusal of its raw pointer message happens on this
  // side, where the log is captured.
  RegisterLocalOnlyMessage(WM_USER + 11);
  Window w(QStringLiteral("TLumetraeWnd"), [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_USER + 11) pointerArrived = true;
    if (msg == WM_COPYDATA) {
      records.append(*CopyDataOf(lp));
      senders.append(wp);
      return records.last().kind == CopyDataKind::Unknown ? 0 : 1;  // unknown codes are ignored
    }
    if (msg == datiLab) clipboard = ClipboardText();
    if (msg == WM_CLOSE) closed = true;
    return 0;
  });
  LogCapture log;
  // The peer's sends are answered from inside runPeer, whose wait handles events. When it returns,
  // the peer has exited and its window is gone.
  const auto out = runPeer({"client", "TLumetraeWnd"});
  EXPECT_EQ(out.value("found"), 1);
  EXPECT_EQ(out.value("text"), 1);
  EXPECT_EQ(out.value("image"), 1);
  EXPECT_EQ(out.value("nozero"), 0);
  EXPECT_EQ(out.value("longer"), 0);
  EXPECT_EQ(out.value("unknown"), 0);
  EXPECT_EQ(out.value("posted"), 1);
  EXPECT_EQ(out.value("rawcopy"), 0);
  EXPECT_EQ(out.value("rawptr"), 0);
  EXPECT_FALSE(pointerArrived);
  // One line for the raw WM_COPYDATA and one for WM_USER + 11.
  EXPECT_EQ(log.count(QStringLiteral("con puntatore")), 2);

  // Of the five records sent, text, image and unknown code arrive.
  ASSERT_EQ(records.size(), 3);  // the two malformed ones never arrived
  EXPECT_EQ(records[0].code(), 500u);
  EXPECT_EQ(records[0].lines().last(), QStringLiteral("BADGE42"));
  EXPECT_EQ(records[1].code(), 5111u);
  // The peer packed 5111 and 300 into one number with MakeLong; code() and dpi() take it apart
  // again.
  EXPECT_EQ(records[1].dpi(), 300);
  EXPECT_EQ(records[1].data.size(), 8);
  EXPECT_EQ(records[2].kind, CopyDataKind::Unknown);
  EXPECT_EQ(log.count(QStringLiteral("rifiutato")), 2);

  // The registered message was posted, not sent, so it may still be queued after the peer's end.
  ASSERT_TRUE(spinUntil([&] { return !clipboard.isEmpty(); }));
  EXPECT_EQ(clipboard, QStringLiteral("BADGE77"));
  EXPECT_TRUE(closed);

  // The sender has exited: an answer to its window fails cleanly, once logged.
  const HWND peer = HWND(senders[0]);
  EXPECT_NE(HandleProcess(peer), HandleProcess(w.handle()));
  EXPECT_EQ(SendCopyDataText(peer, w.handle(), 202, QStringLiteral("Rossi Mario")), 0);
  EXPECT_EQ(log.count(QStringLiteral("non è più in esecuzione")), 1);
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(FindWindow(QStringLiteral("TLMRiepWnd")), 0u);
}

TEST(lmipc_Peers, WindowOfAnotherProgramAnswersUntilItExits) {
  const UINT listaPaz = RegisterWindowMessage(QStringLiteral("MsgListaPaz"));
  QStringList lines;
  Window me(QStringLiteral("TLumetraeWnd"), [&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    // A 0 for other messages or codes keeps them apart from the line count returned below.
    if (msg != WM_COPYDATA || CopyDataOf(lp)->code() != 700) return 0;
    lines = CopyDataOf(lp)->lines();
    return lines.size();
  });
  QProcess p;
  startPeer(p, {"serve", "TQUOR_AGENDA"});
  // The peer prints READY after creating its window, so looking it up before this line arrives
  // could fail.
  ASSERT_TRUE(spinUntil([&] { return p.canReadLine(); }));
  const QByteArray ready = p.readLine().trimmed();
  ASSERT_TRUE(ready.startsWith("READY ")) << ready.toStdString();
  // Skips the six characters of "READY " and reads the rest as a hexadecimal handle.
  const HWND agenda = ready.mid(6).toULongLong(nullptr, 16);

  EXPECT_EQ(FindWindow(QStringLiteral("TQUOR_AGENDA")), agenda);
  EXPECT_TRUE(IsWindow(agenda));
  EXPECT_EQ(SendMessage(agenda, WM_USER + 1, 21), 42);
  // The peer answers with WM_COPYDATA while this program waits for its result.
  EXPECT_EQ(SendMessage(agenda, listaPaz, 1, LPARAM(me.handle())), 2);
  // The calls are nested: this window answers the peer's record with its two lines, the peer
  // returns that 2 as its own result, and it ends the send above.
  EXPECT_EQ(lines, QStringList({"Rossi Mario=12", "Bianchi Anna=7"}));

  EXPECT_TRUE(PostMessage(agenda, WM_CLOSE));
  ASSERT_TRUE(spinUntil([&] { return p.state() == QProcess::NotRunning; }));
  // WM_CLOSE reached the peer's default handling, whose closeRequested signal is connected to
  // quit, so exec() returned 0.
  EXPECT_EQ(p.exitCode(), 0);

  LogCapture log;
  // Starts at -1 to show that a failed send sets the result to 0.
  LRESULT r = -1;
  EXPECT_FALSE(SendMessageTimeout(agenda, WM_USER + 1, 1, 0, 1000, &r));
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(PostMessage(agenda, WM_USER));
  EXPECT_FALSE(IsWindow(agenda));
  EXPECT_EQ(FindWindow(QStringLiteral("TQUOR_AGENDA")), 0u);
  EXPECT_GE(log.lines().size(), 1);
}
