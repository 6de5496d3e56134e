// SIGTERM (a desktop logout, a service manager, kill) and SIGINT (Ctrl+C) close
// the program the way File > Esci does: pending edits posted, the window's state
// saved, then the data module releases its locks and closes its connections.
// The mechanism is the suite's one (platform/ui CloseSignals.h).

#include <QApplication>
#include <QTimer>

#include "CloseSignals.h"
#include "FbDatabase.h"
#include "LumetraeWnd.h"

void TLumetraeWnd::HoldCloseSignals() { ui::HoldCloseSignals(); }

void TLumetraeWnd::LoadDatabaseEngine() {
  // A file that cannot exist, asked of the embedded engine alone: the attempt
  // loads the engine and fails harmlessly, without a log-in to a server here.
  db::loadEmbeddedEngine();
}

void TLumetraeWnd::CloseOnSignals() {
  QString why;
  if (!ui::CloseOnSignals(this, [this](int sig) { CloseBySignal(sig); }, &why))
    WriteLogLine(QStringLiteral("Chiusura da segnale non disponibile: %1").arg(why), QStringLiteral("lumetra"));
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
  ui::DismissModalWidgets();
  QTimer::singleShot(0, this, [this] {
    close();
    // The program ends with its last window, also when start-up left it hidden.
    QCoreApplication::quit();
  });
}
