// LMFixFormato: the database maintenance program. Checks and upgrades a
// patient data file or the configuration database, runs SQL against a file,
// sends a file to support and fetches one back. It takes no command line.
#include <QApplication>

#include "FixForms.h"
#include "Splash.h"
#include "Translations.h"
#include "UnhandledError.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);  // what a slot throws is logged and shown in Italian
  QApplication::setApplicationName(QStringLiteral("LMFixFormato"));
  QApplication::setApplicationDisplayName(QStringLiteral("Lumetra - Utility verifica file"));
  ui::LoadQtTranslations();
  QApplication::setWindowIcon(SuiteIcon());
  fixformato::TForm1 form;
  form.show();
  return app.exec();
}
