// LMAgGoogleApp: the tray program that synchronises the agendas of GoggleSync.cpd
// with Google Calendar every TimerSync minutes. SIGTERM and SIGINT end it as "Esci".
#include <QApplication>

#include "CloseSignals.h"
#include "FbDatabase.h"
#include "GoogleAppFrm.h"
#include "Translations.h"
#include "UnhandledError.h"

int main(int argc, char** argv) {
  ui::HoldCloseSignals();
  db::ensureFirebirdEnvironment();
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LMAgGoogleApp"));
  QApplication::setApplicationDisplayName(QStringLiteral("Lumetra Zirc - Applicazione Sincronia con Lumetra"));
  QApplication::setQuitOnLastWindowClosed(false);
  ui::LoadQtTranslations();
  // Loaded before the close handlers go in: the engine puts in handlers of its own.
  db::loadEmbeddedEngine();
  TGoogleAppFrm frm;
  QObject::connect(&frm, &TGoogleAppFrm::fine, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  ui::CloseOnSignals(&frm, [&frm](int) { frm.Esci(); });
  return app.exec();
}
