#include "ChartHost.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DocumentWindows.h"
#include "LMCommon.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Window.h"

namespace {

QToolBar* toolbar(QWidget* parent, const char* name, const char* caption, std::initializer_list<const char*> actions) {
  auto* t = new QToolBar(QString::fromUtf8(caption), parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setFloatable(false);
  t->setMovable(false);
  t->setProperty(ToolbarCaptionProperty, true);
  if (DMClt)
    for (const char* a : actions) t->addAction(dmshared::Command(*DMClt, QString::fromLatin1(a)));
  return t;
}

}  // namespace

TtestMdiFrm::TtestMdiFrm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TtestMdiFrm"));
  setProperty("Tag", 0);
  setWindowTitle(QStringLiteral("Attendere. Caricamento modulo in corso..."));
  FWindow = new ipc::Window(QStringLiteral("TtestMdiFrm"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  TBDock1 = new QWidget(this);
  TBDock1->setObjectName(QStringLiteral("TBDock1"));
  auto* dock = new QHBoxLayout(TBDock1);
  dock->setContentsMargins(0, 0, 0, 0);
  TBMdiClient1 = toolbar(TBDock1, "TBMdiClient1", "Anagrafica",
                         {"ActionSearchAn", "ActionNuovaAn", "ActionAnagr", "ActionChiudiAn", "ActionAnLettera",
                          "ActionPrescrizioni", "ActionAgenda"});
  TBMdiClient3 = toolbar(TBDock1, "TBMdiClient3", "Prestazioni",
                         {"ActionPreventivo", "ActionStampa", "ActionCartellaContabile", "ActionImmagine",
                          "ActionCartellaPerio"});
  TBXComboReport = new QMenu(QStringLiteral("Report"), this);
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  TBMdiClient3->addAction(TBXComboReport->menuAction());
  TBMdiClient2 = toolbar(TBDock1, "TBMdiClient2", "Prestazioni",
                         {"ActionNewTer", "ActionModTerapie", "ActionFattoTer", "ActionDelTer", "ActionAddAllegato"});
  for (QToolBar* t : {TBMdiClient1, TBMdiClient3, TBMdiClient2}) dock->addWidget(t);
  dock->addStretch(1);
  FLayout->addWidget(TBDock1);
  ApplyToolbarLabels();
}

TtestMdiFrm::~TtestMdiFrm() {
  FEventsTaken = false;
  delete FcurClient.data();
}

ipc::HWND TtestMdiFrm::Handle() const { return FWindow->handle(); }

void TtestMdiFrm::ApplyToolbarLabels() {
  for (QToolBar* t : {TBMdiClient1, TBMdiClient2, TBMdiClient3}) ::ApplyToolbarLabels(ToolbarLabelsOn(), t);
}

void TtestMdiFrm::RunClientEvent(const char* name) {
  if (FcurClient && FcurClient->metaObject()->indexOfMethod(QByteArray(name) + "()") >= 0)
    QMetaObject::invokeMethod(FcurClient, name);
}

void TtestMdiFrm::AssegnaClient(QWidget* client) {
  // 1.
  if (FcurClient) {
    FEventsTaken = false;
    QWidget* old = FcurClient;
    FcurClient = nullptr;
    old->close();
    delete old;
  }
  // 2.
  for (QAction* a : TBXComboReport->actions()) delete a;
  TBXComboReport->clear();
  TBXComboReport->setTitle(QString());
  // 3.
  FcurClient = client;
  if (!client) {
    setProperty("Tag", 0);
    return;
  }
  client->setParent(this);
  client->setWindowFlags(Qt::Widget);
  FLayout->addWidget(client, 1);
  // 4.
  if (const int tag = client->property("Tag").toInt(); tag != 0) setProperty("Tag", tag);
  // 5.
  FEventsTaken = true;
  // 6.
  const int tag = client->property("Tag").toInt();
  if (tag != 1 && tag != 4 && tag != 7) RunClientEvent("FormActivate");
}

void TtestMdiFrm::AttachSubWindow(QMdiSubWindow* sub) {
  connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    if (!FEventsTaken) return;
    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
      RunClientEvent("FormActivate");
    else if (!now.testFlag(Qt::WindowActive) && before.testFlag(Qt::WindowActive))
      RunClientEvent("FormDeactivate");
  });
}

ipc::LRESULT TtestMdiFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  if (FcurClient && msg >= 1024 && msg <= 2125) {
    if (msg == MsgModoEtichette) {
      ApplyToolbarLabels();
      return 0;
    }
    const ipc::HWND client = DocumentWindowHandle(FcurClient);
    return client ? ipc::SendMessage(client, msg, w, l) : 0;
  }
  return ipc::DefWindowProc(h, msg, w, l);
}

void TtestMdiFrm::closeEvent(QCloseEvent* e) {
  FEventsTaken = false;
  if (FcurClient) FcurClient->close();  // its answer does not keep the host open
  e->accept();
}

TtestMdiFrm* NewChartHost() {
  IMainFrame* frame = MainFrame();
  auto* area = frame ? frame->DocumentArea() : nullptr;
  if (!area) return nullptr;
  auto* host = new TtestMdiFrm;
  QMdiSubWindow* sub = area->addSubWindow(host);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  host->AttachSubWindow(sub);
  sub->showMaximized();
  return host;
}
