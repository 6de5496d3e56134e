// A workstation that saves one new invoice of patient 12 and, when told a moment
// of the save, dies there (SIGKILL, as a crash or a `kill -9` would).
//
// Arguments: program folder, per-user configuration folder, per-user data folder,
// ipc folder, moment ("numero confermato", "fattura salvata" or empty).
// Prints "numero N" when the invoice was saved. Exit 0 when saved, 2 on an error
// (message on stderr), 3 when the moment to die never came.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "DMClt.h"
#include "DMMain.h"
#include "DataSetModel.h"
#include "Folders.h"
#include "InvoiceCounter.h"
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
  if (!moment.isEmpty())
    SetInvoiceSaveHook([moment](const QString& m) {
      if (m != moment) return;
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
    QElapsedTimer t;
    t.start();
    while (dm.ConfigThreadRunning() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    try {
      dm.SetCurIdFile(0);
      auto* w = new QWidget;
      w->setObjectName("TtestMdiFrm");
      w->setProperty("Tag", 1);
      frame.area->addSubWindow(w)->show();
      dm.CaricaPaziente(12);
      dm.IBContabFat->append();
      dm.IBContabFat->post();
      std::printf("numero %s\n", qUtf8Printable(dm.IBContabFat->fieldByName("NUMERO").asString()));
      rc = moment.isEmpty() ? 0 : 3;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(ds::errorText(e)));
      rc = 2;
    }
  }
  UnitShutdown();
  return rc;
}
