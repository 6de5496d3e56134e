// LMMagaz: the stock program. Started by the main program with "1 0"; any other
// number of arguments ends it before any window or connection, saying why on the
// standard error (started by hand, nothing else would tell).
#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QTextStream>
#include <QTimer>

#include "CloseSignals.h"
#include "FbDatabase.h"
#include "MagazMain.h"
#include "MovimentiF.h"
#include "OrdCompilF.h"
#include "ProdottiF.h"
#include "Riepiloghi.h"
#include "Splash.h"
#include "StockDataModules.h"
#include "Translations.h"
#include "UnhandledError.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    QTextStream(stderr) << QStringLiteral(
        "LMMagaz: il magazzino si apre dal programma principale (Magazzino) oppure con due argomenti: LMMagaz 1 0\n");
    return 0;
  }
  ui::HoldCloseSignals();
  db::ensureFirebirdEnvironment();
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LMMagaz"));
  QApplication::setWindowIcon(SuiteIcon());
  ui::LoadQtTranslations();
  // Italian money and dates (decimal comma, euro), whatever the system's own locale.
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  // Loaded before the close handlers go in: the engine puts in handlers of its own.
  db::loadEmbeddedEngine();
  stock::RegisterMasterDataScreens();
  stock::RegisterMovementScreens();
  stock::RegisterSummaryScreens();
  stock::RegisterOrderScreens();
  auto* wnd = new stock::TMagazMain;
  ui::CloseOnSignals(wnd, [wnd](int) { wnd->CloseQuietly(); });
  wnd->showMaximized();
  if (!wnd->Start()) {
    delete wnd;
    stock::FreeStockDataModules();
    return 1;
  }
  qInfo().noquote() << QStringLiteral("LMMagaz: avviato");
  // For scripted runs and tests only: close once the window is up.
  if (qEnvironmentVariableIntValue("LM_QUIT_AFTER_STARTUP") == 1) QTimer::singleShot(0, wnd, &QWidget::close);
  const int rc = app.exec();
  delete wnd;
  stock::FreeStockDataModules();
  return rc;
}
