// A workstation that saves new invoices of patient 12 through the data module's
// own save path and, when told a moment of the save, dies there (SIGKILL, as a
// crash or a `kill -9` would).
//
// Arguments: program folder, per-user configuration folder, per-user data folder,
// ipc folder, moment ("numero confermato", "fattura salvata" or empty), and
// optionally how many invoices (default 1; the moment is then the last one's).
// Prints "numero N" for each invoice saved, then "recuperati R" (numbers taken
// back from gaps) and "mancanti M" (gaps reported). Exit 0 when all were saved, 2
// on an error (message on stderr), 3 when the moment to die never came.
#include <QApplication>
#include <QMdiSubWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "DMClt.h"
#include "DMMain.h"
#include "DataSetModel.h"
#include "EventWait.h"
#include "Folders.h"
#include "InvoiceCounter.h"
#include "money/InvoiceNumbers.h"
#include "Ipc.h"
#include "ScriptedPrompter.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 6) return 2;
  settings::setProgramFolder(QString::fromLocal8Bit(argv[1]));
  settings::setUserConfigFolder(QString::fromLocal8Bit(argv[2]));
  settings::setUserDataFolder(QString::fromLocal8Bit(argv[3]));
  ipc::SetSessionFolder(QString::fromLocal8Bit(argv[4]));
  const QString moment = QString::fromLocal8Bit(argv[5]);
  const int count = argc > 6 ? QString::fromLocal8Bit(argv[6]).toInt() : 1;
  int saved = 0;
  if (!moment.isEmpty())
    SetInvoiceSaveHook([moment, count, &saved](const QString& m) {
      if (m != moment || saved < count - 1) return;
      std::fflush(stdout);
      std::raise(SIGKILL);
      std::abort();
    });
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  UnitStartup();
  TDMClt::ApplicationTerminate = [] {};
  int rc = 0;
  {
    TDMClt dm;
    dmtest::TestFrame frame(dm);
    lmtest::processEventsUntil([&] { return !dm.ConfigThreadRunning(); }, 120000);
    QCoreApplication::processEvents();
    try {
      dm.SetCurIdFile(0);
      frame.AddDocumentWindow(TDocumentWindowKind::ChartHost, 1);
      dm.CaricaPaziente(12);
      for (; saved < count; ++saved) {
        dm.IBContabFat->append();
        money::SalvaNuovaFattura(dm.Money(), *dm.IBContabFat);
        std::printf("numero %s\n", qUtf8Printable(dm.IBContabFat->fieldByName("NUMERO").asString()));
        std::fflush(stdout);
      }
      int recovered = 0, missing = 0;
      for (const QString& text : prompter.texts()) {
        if (text.contains("è stato recuperato")) ++recovered;
        if (text.contains("è mancante")) ++missing;
      }
      std::printf("recuperati %d\nmancanti %d\n", recovered, missing);
      rc = moment.isEmpty() ? 0 : 3;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(ds::errorText(e)));
      rc = 2;
    }
  }
  UnitShutdown();
  return rc;
}
