#pragma once
// The orthodontic chart as the main program opens it: the library loaded from the
// program's folder into the real chart host, on the data module's patient 12
// (folder 1 dental, folder 2 orthodontic), with the main window's stand-in.
#include <QLibrary>

#include "../../main/chart/forms/tests/ChartWindowFixture.h"
#include "Ipc.h"
#include "OrtoMain.h"

namespace ortotest {

class OrtoChart : public chartwin::ChartWindow {
protected:
  void SetUp() override {
    ChartWindow::SetUp();
    QFile::link(realBin + "/libLMOrtod.so", bin + "/libLMOrtod.so");
  }
  void TearDown() override {
    SetMainWindowPoster(nullptr);
    ChartWindow::TearDown();
  }
  // The program started, patient 12 loaded on its orthodontic folder, the chart opened.
  TOrtoMainFrm* openOrtho() {
    start();
    frame->area->setObjectName("MDIClient");
    main = std::make_unique<chartwin::MainWindowStandIn>(*dm);
    const ipc::HWND mainHandle = main->window.handle();
    SetMainWindowPoster([mainHandle](unsigned msg, quint64 w, qint64 l) { return ipc::PostMessage(mainHandle, msg, w, l); });
    frame->show();
    dm->CaricaPaziente(12);
    dm->IBCart->locate("NUMERO_CARTELLA", 2);
    QCoreApplication::processEvents();
    dm->UpdateActionStates();  // the command follows the current folder's module
    dm->Action("ActionCartellaOrtod")->trigger();
    QCoreApplication::processEvents();
    return TOrtoMainFrm::Instance;
  }
  QStringList diagnosis(int folder) {
    return rows(QString("select B1 || '|' || coalesce(B50, '-') || '|' || coalesce(C1, '-') from DIAGNOSI "
                        "where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = %1")
                    .arg(folder));
  }
  // The user closes the chart host's document window.
  void closeHost() {
    host()->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  int rowOfFolder(int number) {
    for (int r = 0; r < dm->IBCart->recordCount(); ++r)
      if (dm->IBCart->valueAt(r, dm->IBCart->fieldByName("NUMERO_CARTELLA").index()).toInt() == number) return r;
    return -1;
  }
  ipc::LRESULT toHost(unsigned msg, ipc::WPARAM w = 0, ipc::LPARAM l = 0) {
    return ipc::SendMessage(host()->Handle(), msg, w, l);
  }
};

}  // namespace ortotest
