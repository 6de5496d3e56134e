// SIGTERM (a desktop logout, a service manager, kill) and SIGINT (Ctrl+C) close
// the program the way File > Esci does: pending edits posted, the window's state
// saved, then the data module releases its locks and closes its connections.
//
// A signal handler may do next to nothing: it writes the signal's number into a
// pipe, and a socket notifier on the other end runs the close on the main thread.
// The embedded database engine puts in handlers of its own for both signals the
// first time it is used (and such a handler shuts the engine down under the
// running program), so the program holds both signals from its first line
// (HoldCloseSignals: every thread made later inherits the hold), loads the engine
// (LoadDatabaseEngine), then installs these handlers and lets the main thread take
// the signals again (CloseOnSignals). A signal sent meanwhile waits and closes the
// program as soon as its window exists.
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "FbDatabase.h"
#include "LumetraeWnd.h"

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onCloseSignal(int sig) {
  const int saved = errno;
  const char n = char(sig);
  [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &n, 1);
  errno = saved;
}

}  // namespace

namespace {
sigset_t closeSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}
}  // namespace

void TLumetraeWnd::HoldCloseSignals() {
  const sigset_t set = closeSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TLumetraeWnd::LoadDatabaseEngine() {
  // A file that cannot exist, asked of the embedded engine alone: the attempt
  // loads the engine and fails harmlessly, without a log-in to a server here.
  db::loadEmbeddedEngine();
}

void TLumetraeWnd::CloseOnSignals() {
  if (g_pipe[0] < 0) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      WriteLogLine(QStringLiteral("Chiusura da segnale non disponibile: %1").arg(QString::fromLocal8Bit(strerror(errno))),
                   QStringLiteral("lumetra"));
      return;
    }
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char n = 0;
    int last = 0;
    while (::read(g_pipe[0], &n, 1) == 1) last = n;
    if (last) CloseBySignal(last);
  });
  struct sigaction sa = {};
  sa.sa_handler = onCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  // Only this thread takes them: the others were made while they were held.
  const sigset_t set = closeSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TLumetraeWnd::CloseBySignal(int signalNumber) {
  if (FClosingBySignal) return;
  FClosingBySignal = true;
  WriteLogLine(QStringLiteral("Chiusura richiesta dal sistema (segnale %1)").arg(signalNumber), QStringLiteral("lumetra"));
  CloseQuietly();
}

bool TLumetraeWnd::CloseWithoutQuestions() {
  if (FClosingBySignal) return true;
  FClosingBySignal = true;
  WriteLogLine(QStringLiteral("Chiusura richiesta da un'altra postazione"), QStringLiteral("lumetra"));
  CloseQuietly();
  return true;
}

void TLumetraeWnd::CloseQuietly() {
  // A question or dialog on screen would hold the close: each is dismissed as by
  // its Cancel, and the window closes once their loops have returned.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dlg = qobject_cast<QDialog*>(modal))
      dlg->reject();
    else
      modal->close();
    if (QApplication::activeModalWidget() == modal) break;  // one that will not go
  }
  QTimer::singleShot(0, this, [this] {
    close();
    // The program ends with its last window, also when start-up left it hidden.
    QCoreApplication::quit();
  });
}
