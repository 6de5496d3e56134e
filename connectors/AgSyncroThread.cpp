/*
 * Runs one engine job on a worker thread after signing in on the caller's thread. Avvia prepares
 * the engine and logs in, run takes over that engine and picks the job from the flags, and the
 * finished signal brings the end handler back to the starter's thread. Pairing bypasses the thread
 * altogether.
 */
#include "AgSyncroThread.h"

#include <QSystemTrayIcon>

#include "GoogleCalendar.h"
#include "GoogleDialogs.h"

std::function<void(gcal::TSyncGoogle&)> TAgSyncroThread::PreparaSync = [](gcal::TSyncGoogle& s) {
  gcal::InstallGoogleDialogs(s);
};

TAgSyncroThread::TAgSyncroThread(bool, QObject* parent) : QThread(parent) {
  // Queued to this object's thread (the starter's main thread).
  connect(this, &QThread::finished, this, [this] {
    if (OnTerminate) OnTerminate();
    // Read after the handler, so OnTerminate must not delete this object itself.
    if (FreeOnTerminate) deleteLater();
  });
}

TAgSyncroThread::~TAgSyncroThread() {
  if (isRunning()) TerminaEAttendi();
}

bool TAgSyncroThread::Avvia() {
  Sync = std::make_unique<gcal::TSyncGoogle>();
  if (PreparaSync) PreparaSync(*Sync);
  if (!Sync->Login()) {
    Sync.reset();
    return false;
  }
  start();
  return true;
}

void TAgSyncroThread::doAssocia(const QString& AgendaName) {
  gcal::TSyncGoogle s;
  if (PreparaSync) PreparaSync(s);
  s.doAssocia(JSON, AgendaName);
}

void TAgSyncroThread::TerminaEAttendi() {
  // This only sets a flag; wait() then blocks the caller until run returns.
  requestInterruption();
  wait();
}

void TAgSyncroThread::hint(const QString& text) {
  const QPointer<QSystemTrayIcon> icon = BalloonHint;
  if (!icon) return;
  QMetaObject::invokeMethod(icon, [icon, text] {
    // Checked again because the icon may have gone while the call was queued.
    if (icon) icon->setToolTip(text);
  }, Qt::QueuedConnection);
}

void TAgSyncroThread::run() {
  if (!Sync) Sync = std::make_unique<gcal::TSyncGoogle>();
  // No window may open from this thread: a sign-in needing one fails and is logged.
  Sync->AuthWindow = nullptr;
  Sync->ManualAuthWindow = nullptr;
  Sync->AssociaWindow = nullptr;
  Sync->OnProgress = [this](const QString& text) { hint(text); };
  if (OnlyCrea)
    Sync->SincronizzaCreaAgende(JSON, false);
  else if (DeleteAgGoogle)
    Sync->SincronizzaCreaAgende(JSON, true);
  else
    Sync->Sincronizza(JSON, OnlyCopy);
  // Released before finished is emitted, so the end handler can reopen the same settings.
  Sync.reset();
}
