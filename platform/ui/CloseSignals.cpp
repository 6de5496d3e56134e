/*
 * Carries SIGTERM and SIGINT from a signal handler through a pipe to a callback in the event loop.
 * The pipe is global because the handler receives nothing but the signal number.
 */
#include "CloseSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onCloseSignal(int sig) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char n = char(sig);
  [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &n, 1);
  errno = saved;
}

sigset_t closeSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

namespace ui {

void HoldCloseSignals() {
  const sigset_t set = closeSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CloseOnSignals(QObject* owner, std::function<void(int)> onSignal, QString* error) {
  // Non-blocking, so a full pipe cannot stall the handler and the read loop ends once the pipe is
  // empty.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = QString::fromLocal8Bit(strerror(errno));
    return false;
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal] {
    char n = 0;
    // Signals that pile up give one call with the last number: 15 then 2 calls onSignal(2).
    int last = 0;
    while (::read(g_pipe[0], &n, 1) == 1) last = n;
    if (last) onSignal(last);
  });
  struct sigaction sa = {};
  sa.sa_handler = onCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  // Only this thread takes them: the others were made while they were held.
  const sigset_t set = closeSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

// Each pass takes the topmost modal widget, uncovering the one below; one that stays on top ends
// the loop.
void DismissModalWidgets() {
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dlg = qobject_cast<QDialog*>(modal))
      dlg->reject();
    else
      modal->close();
    if (QApplication::activeModalWidget() == modal) break;  // one that will not go
  }
}

}  // namespace ui
