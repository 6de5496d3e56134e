// The other workstation of the lock tests: a data module of its own in another
// process, driven line by line on standard input, telling on standard output
// what it saw.
//
// Arguments: program folder, per-user configuration folder, per-user data
// folder, ipc folder, lock identifier, workstation code.
// Commands: "file FILE", "open FILE CODE", "close", "codes N", "reload", "files",
// "tick N" (N seconds of the forced-close countdown), "quit".
// Output: "ready", "file FILE", "opened CODE ro=0|1", "closed", "code X" ... "done",
// "reloaded", "files N", "alert CAPTION|TEXT" for every alert shown, "event NAME" for
// every event of the configuration database, "countdown TAG" when a forced-close
// countdown starts, "error TEXT". A countdown that ends ends the program.
#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "AlertWindow.h"
#include "DMClt.h"
#include "DMMain.h"
#include "DataSetModel.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "ScriptedPrompter.h"
#include "SmallRegistryDialogs.h"

namespace {

void say(const QString& line) {
  std::cout << line.toStdString() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 7) return 2;
  settings::setProgramFolder(QString::fromLocal8Bit(argv[1]));
  settings::setUserConfigFolder(QString::fromLocal8Bit(argv[2]));
  settings::setUserDataFolder(QString::fromLocal8Bit(argv[3]));
  ipc::SetSessionFolder(QString::fromLocal8Bit(argv[4]));
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  UnitStartup();
  RegisterSmallRegistryDialogs();
  TDMClt::ApplicationTerminate = [] {};
  auto* dm = new TDMClt;
  lmtest::processEventsUntil([&] { return !dm->ConfigThreadRunning(); }, 120000);
  QCoreApplication::processEvents();
  // Another workstation: its own identity in the lock table.
  LockIdentifier = QString::fromLocal8Bit(argv[5]);
  dm->PostazioneSigla = QString::fromLocal8Bit(argv[6]);
  dm->dxAlertWindowManager1->SlideTime = 0;
  if (dm->IBEventsReload)
    QObject::connect(dm->IBEventsReload, &db::EventListener::eventAlert,
                     [](const QString& name, int) { say("event " + name); });

  auto countdown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "Tclient_closeFrm") return w;
    return static_cast<QWidget*>(nullptr);
  };
  QPointer<QWidget> toldCountdown;
  QHash<const void*, int> told;  // alert window -> messages already written
  QTimer alerts;
  alerts.setInterval(20);
  QObject::connect(&alerts, &QTimer::timeout, [&] {
    if (QWidget* w = countdown(); w && w != toldCountdown) {
      toldCountdown = w;
      say(QString("countdown %1").arg(w->property("Tag").toInt()));
    }
    for (ui::AlertWindow* w : dm->dxAlertWindowManager1->Windows())
      for (int i = told.value(w); i < w->MessageCount(); ++i) {
        say("alert " + w->Message(i).caption + "|" + w->Message(i).text);
        told[w] = i + 1;
      }
  });
  alerts.start();

  auto run = [&](const QString& line) {
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty()) return;
    try {
      if (w[0] == "file") {
        dm->SetCurIdFile(w.value(1).toInt());
        say(QString("file %1").arg(dm->CurIdFile()));
      } else if (w[0] == "open") {
        dm->SetCurIdFile(w.value(1).toInt());
        dm->CaricaPaziente(w.value(2).toInt());
        say(QString("opened %1 ro=%2").arg(dm->CurId()).arg(dm->ReadOnly() ? 1 : 0));
      } else if (w[0] == "close") {
        dm->ActionChiudiAnExecute();
        say("closed");
      } else if (w[0] == "codes") {
        for (int i = 0; i < w.value(1).toInt(); ++i) say(QString("code %1").arg(dm->NextProgressiveCode()));
        say("done");
      } else if (w[0] == "reload") {
        db::Query q(dm->IBDatabaseConfig, dm->IBTransactionConfig);
        dm->IBTransactionConfig->startIfNeeded();
        q.setSQL("execute procedure PR_RELOAD");
        q.execute();
        dm->IBTransactionConfig->commitRetaining();
        say("reloaded");
      } else if (w[0] == "files") {
        say(QString("files %1").arg(dm->listDB.size()));
      } else if (w[0] == "tick") {
        for (int i = 0; i < w.value(1).toInt(); ++i)
          if (QWidget* c = countdown()) QMetaObject::invokeMethod(c, "Timer1Timer");
      } else if (w[0] == "quit") {
        say("bye");
        QCoreApplication::quit();
      }
    } catch (const std::exception& e) {
      say("error " + ds::errorText(e));
    }
  };
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      QCoreApplication::quit();
      return;
    }
    run(QString::fromStdString(line).trimmed());
  });
  say("ready");
  const int rc = app.exec();
  delete dm;
  UnitShutdown();
  return rc;
}
