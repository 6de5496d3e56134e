// Suspend and resume: the login manager announces both over the system bus.
// Before a suspend every connection is closed; after the resume the window
// waits 15 s and reopens them, trying again every 15 s while it fails.
#include <QDBusConnection>
#include <QTimer>

#include "DMShared.h"
#include "LumetraeWnd.h"

namespace {

const QString kLogName = QStringLiteral("sospensione");

void powerLog(const QString& text) { WriteLogLine(text, kLogName); }

}  // namespace

void TLumetraeWnd::ConnectPowerEvents() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;  // no system bus (containers, tests): nothing announces a suspend
  FPowerBus = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                          SLOT(PrepareForSleep(bool)));
}

void TLumetraeWnd::PrepareForSleep(bool start) {
  if (start)
    PowerSuspend();
  else
    PowerResume();
}

void TLumetraeWnd::PowerSuspend() {
  ThreadedTimerSuspedResume->stop();
  powerLog(QStringLiteral("Risparmio energetico Sospensione PC - Chiusura Connessioni"));
  try {
    dmshared::ChiudiConnessioniDB(*DMClt);
  } catch (const std::exception& e) {
    powerLog(QStringLiteral("Risparmio energetico Sospensione PC - Errore Chiusura Connessioni: %1")
                 .arg(QString::fromUtf8(e.what())));
  }
}

void TLumetraeWnd::PowerResume() {
  powerLog(QStringLiteral("Risparmio energetico Sospensione PC - Avvio timer connessioni DB"));
  ThreadedTimerSuspedResume->start();
}

void TLumetraeWnd::ThreadedTimerSuspedResumeTimer() {
  ThreadedTimerSuspedResume->stop();
  powerLog(QStringLiteral("Risparmio energetico Sospensione PC - Apertura Connessioni"));
  try {
    dmshared::ApriConnessioniDB(*DMClt);
  } catch (const std::exception& e) {
    powerLog(QStringLiteral("Risparmio energetico Sospensione PC - Errore Riapertura Connessioni riavvio timer (%1)")
                 .arg(QString::fromUtf8(e.what())));
    ThreadedTimerSuspedResume->start();
  }
}
