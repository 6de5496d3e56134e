// LMRiep: the summaries program. Started by the main program with "1 0" (accounts,
// "/scad" for the due-date schedule) or "0 1" (patient registry) and the operator's
// code; fewer than two arguments end it before any window, saying why on the
// standard error.
#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QTextStream>
#include <QTimer>

#include "AccountScreens.h"
#include "PatientScreens.h"
#include "CashScreens.h"
#include "ChartScreens.h"
#include "ClinicalScreens.h"
#include "CompensationScreens.h"
#include "Fatture.h"
#include "FolderScreens.h"
#include "Scadenziario.h"
#include "CloseSignals.h"
#include "DatiGenForm.h"
#include "FatClie.h"
#include "FiscalScreens.h"
#include "ImpEmailDlg.h"
#include "SqlDataSet.h"
#include "FbDatabase.h"
#include "LMRiepMain.h"
#include "QsLocale.h"
#include "RiepArgs.h"
#include "SistemaTSFrm.h"
#include "Translations.h"
#include "UnhandledError.h"

int main(int argc, char** argv) {
  ui::HoldCloseSignals();
  db::ensureFirebirdEnvironment();
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const TRiepArgs a = ParseRiepArgs(args);
  if (!a.start) {
    QTextStream(stderr) << QStringLiteral(
        "LMRiep: i riepiloghi si aprono dal programma principale (Riepiloghi) oppure con due argomenti: "
        "LMRiep 1 0 (contabili) o LMRiep 0 1 (pazienti)\n");
    return 0;
  }
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("LMRiep"));
  ui::LoadQtTranslations();
  // Italian dates, euro and decimal comma, as the main program.
  if (LoadLanguageDll(QStringLiteral("LMRiep")) == 0) QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  // Loaded before the close handlers go in: the engine puts in handlers of its own.
  db::loadEmbeddedEngine();
  // "Scelta Invio" composes its message in the suite's e-mail dialog.
  RegisterEmail();
  RegisterCashScreens();
  RegisterInvoiceScreens();
  RegisterScheduleScreen();
  RegisterSistemaTSScreen();
  RegisterAccountScreens();
  RegisterClinicalScreens();
  RegisterFolderScreens();
  RegisterFiscalScreens();
  RegisterCompensationScreens();
  RegisterPatientScreens();
  RegisterChartScreens();
  auto* wnd = new TLMRiepMain(a);
  auto* form = new TDatiGenForm(a, wnd);
  wnd->SetDatiGenForm(form);
  QString why;
  if (!form->FormCreate(&why)) {
    QTextStream(stderr) << "LMRiep: " << why << "\n";
    delete wnd;
    return 1;
  }
  // The health-expense screen's "Visualizza Fattura": the customer invoice view, card alone.
  SistemaTSInvoiceDialog() = [form](QWidget* parent, db::Database& file, int codice, int autoid, int cartella) {
    return EditCustomerInvoice(&file, codice, cartella, autoid, form->IBIntestazioni, form->IBTipoPag, parent, true) ==
           EditOutcome::Confirmed;
  };
  ui::CloseOnSignals(wnd, [wnd](int) { wnd->CloseQuietly(); });
  wnd->showMaximized();
  wnd->Start();
  qInfo().noquote() << QStringLiteral("LMRiep: avviato");
  // For scripted runs and tests only: close once the window is up.
  if (qEnvironmentVariableIntValue("LM_QUIT_AFTER_STARTUP") == 1)
    QTimer::singleShot(0, wnd, &QWidget::close);
  const int rc = app.exec();
  delete wnd;
  return rc;
}
