/*
 * Hosts one client form at a time under a row of toolbars inside an MDI document window.
 * NewChartHost makes the host or gives the living one, AttachSubWindow ties it to its document
 * window, and AssegnaClient swaps the form shown. From then on window messages reach the client
 * through WndProc and activation through RunClientEvent. FEventsTaken gates activation: it is off
 * while a client is being changed or closed, so a form on its way out gets no events. The global
 * testMdiFrm names the current host.
 */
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
#include "Named.h"
#include "WindowFront.h"
#include "LMCommon.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Window.h"

TtestMdiFrm* testMdiFrm = nullptr;

namespace {

QAction* command(const char* name) { return dmshared::Command(*DMClt, QString::fromLatin1(name)); }

QToolBar* toolbar(QWidget* parent, const char* name, const char* caption) {
  auto* t = ui::Named<QToolBar>(name, QString::fromUtf8(caption), parent);
  t->setFloatable(false);
  t->setMovable(false);
  t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  t->setProperty(ToolbarCaptionProperty, true);
  return t;
}

// A button of the data module's command with a drop-down of further commands.
QToolButton* dropDown(QToolBar* bar, QAction* main, std::initializer_list<const char*> items, QMenu* extra = nullptr) {
  // Items are command names, with two special entries: a null pointer gives a separator, and "|"
  // marks the place of the extra menu. Without an extra menu "|" would be looked up as a command.
  auto* b = new QToolButton(bar);
  b->setObjectName(QStringLiteral("Btn") + main->objectName());
  b->setDefaultAction(main);
  b->setToolButtonStyle(bar->toolButtonStyle());
  // A tool button added to a toolbar as a widget does not follow the bar's style by itself, so the
  // change is passed on here.
  QObject::connect(bar, &QToolBar::toolButtonStyleChanged, b, &QToolButton::setToolButtonStyle);
  b->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(b);
  for (const char* i : items) {
    if (!i)
      menu->addSeparator();
    else if (QLatin1String(i) == QLatin1String("|") && extra)
      menu->addMenu(extra);
    else
      menu->addAction(command(i));
  }
  b->setMenu(menu);
  bar->addWidget(b);
  return b;
}

// The host's own caption for a command the menus show under another: an action
// of the host that runs the command and follows its state.
QAction* captioned(QWidget* owner, const char* name, const QString& caption) {
  QAction* real = command(name);
  auto* a = new QAction(caption, owner);
  a->setObjectName(QString::fromLatin1(name) + QStringLiteral("Host"));
  // Everything but the text is copied, which is why the host's short caption survives each change
  // of the real command. An empty tooltip falls back to the real command's text, so the full name
  // can still be read there.
  auto sync = [a, real] {
    a->setIcon(real->icon());
    a->setToolTip(real->toolTip().isEmpty() ? real->text() : real->toolTip());
    a->setEnabled(real->isEnabled());
    a->setVisible(real->isVisible());
  };
  sync();
  QObject::connect(real, &QAction::changed, a, sync);
  QObject::connect(a, &QAction::triggered, real, [real] { real->trigger(); });
  return a;
}

}  // namespace

TtestMdiFrm::TtestMdiFrm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TtestMdiFrm"));
  setProperty("Tag", 0);
  SetDocumentWindowKind(this, TDocumentWindowKind::ChartHost);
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
  TBXComboReport = new QMenu(QStringLiteral("Report"), this);
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  TBMdiClient1 = toolbar(TBDock1, "TBMdiClient1", "Anagrafica");
  TBMdiClient3 = toolbar(TBDock1, "TBMdiClient3", "Prestazioni");
  TBMdiClient2 = toolbar(TBDock1, "TBMdiClient2", "Prestazioni");
  // Without the data module there are no commands to show, and the three toolbars stay empty.
  if (DMClt) {
    dropDown(TBMdiClient1, command("ActionSearchAn"), {"ActionSearchBadge"});
    TBMdiClient1->addAction(command("ActionNuovaAn"));
    dropDown(TBMdiClient1, command("ActionAnagr"), {"ActionAnamnesi"});
    TBMdiClient1->addAction(command("ActionChiudiAn"));
    dropDown(TBMdiClient1, captioned(this, "ActionAnLettera", QStringLiteral("Doc.")), {"ActionDocEvidenza"});
    TBMdiClient1->addAction(captioned(this, "ActionPrescrizioni", QStringLiteral("Prescr.")));
    dropDown(TBMdiClient1, command("ActionAgenda"), {"ActionAgendaApp", "ActionAgendaMedico"});

    TBMdiClient3->addAction(command("ActionPreventivo"));
    auto* custom = new QMenu(QStringLiteral("Personalizzazione report"), this);
    custom->setObjectName(QStringLiteral("TBXSubmenuPersReport"));
    for (const char* a : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                          "ActionStampaEsporta", "ActionStampaImport"})
      custom->addAction(command(a));
    QToolButton* print = dropDown(TBMdiClient3, command("ActionStampa"),
                                  {"ActionPreview", nullptr, "|", nullptr, "ActionPdf", "ActionPdfEmail", "ActionStampaPdf",
                                   "ActionStampeImpMemPdf", "ActionStampeFirma", "ActionStampaReportReimport", nullptr},
                                  TBXComboReport);
    // dropDown places one extra menu only, so this second submenu is appended afterwards; the null
    // that ends the item list above has already put a separator before it.
    print->menu()->addMenu(custom);
    for (const char* a : {"ActionCartellaContabile", "ActionImmagine", "ActionCartellaPerio"})
      TBMdiClient3->addAction(command(a));
    for (const char* a : {"ActionNewTer", "ActionModTerapie", "ActionFattoTer", "ActionDelTer", "ActionAddAllegato"})
      TBMdiClient2->addAction(command(a));
  }
  // The order on screen is 1, 3, 2; the stretch after them keeps the bars to the left.
  for (QToolBar* t : {TBMdiClient1, TBMdiClient3, TBMdiClient2}) dock->addWidget(t);
  dock->addStretch(1);
  FLayout->addWidget(TBDock1);
  ApplyToolbarLabels();
  testMdiFrm = this;
}

TtestMdiFrm::~TtestMdiFrm() {
  // Switched off first, so that an activation change during the teardown does not call into the
  // client being deleted.
  FEventsTaken = false;
  delete FcurClient.data();
  if (testMdiFrm == this) testMdiFrm = nullptr;
}

ipc::HWND TtestMdiFrm::Handle() const { return FWindow->handle(); }

void TtestMdiFrm::ApplyToolbarLabels() {
  for (QToolBar* t : {TBMdiClient1, TBMdiClient2, TBMdiClient3}) ::ApplyToolbarLabels(ToolbarLabelsOn(), t);
}

// Looks for a method without parameters, such as "FormActivate()", among the client's invokable
// ones. A client that does not declare it is passed over.
void TtestMdiFrm::RunClientEvent(const char* name) {
  if (FcurClient && FcurClient->metaObject()->indexOfMethod(QByteArray(name) + "()") >= 0)
    QMetaObject::invokeMethod(FcurClient, name);
}

void TtestMdiFrm::AssegnaClient(QWidget* client) {
  // 1.
  if (FcurClient) {
    // The events are stopped and the pointer emptied before the old form closes, so whatever its
    // closing sets off finds no client in the host.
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
  // The stretch of 1 gives the client all the height that the toolbar row leaves free.
  FLayout->addWidget(client, 1);
  // 4.
  if (const int tag = client->property("Tag").toInt(); tag != 0) setProperty("Tag", tag);
  // 5.
  FEventsTaken = true;
  // 6.
  const int tag = client->property("Tag").toInt();
  // With Tag 5, for example, FormActivate runs here; with Tag 4 it first runs when the document
  // window is next activated.
  if (tag != 1 && tag != 4 && tag != 7) RunClientEvent("FormActivate");
}

void TtestMdiFrm::AttachSubWindow(QMdiSubWindow* sub) {
  ui::OnDocumentActivation(sub, this, [this](bool active) {
    // The flag is read at each event and not when connecting, so one connection serves every
    // client the host gets.
    if (FEventsTaken) RunClientEvent(active ? "FormActivate" : "FormDeactivate");
  });
}

ipc::LRESULT TtestMdiFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  // The range is only looked at while a client is present; an empty host gives all messages to the
  // default handling, the label message included.
  if (FcurClient && msg >= 1024 && msg <= 2125) {
    if (msg == MsgModoEtichette) {
      ApplyToolbarLabels();
      return 0;
    }
    // The client's answer goes back to the sender. A client without a window handle answers 0.
    const ipc::HWND client = DocumentWindowHandle(FcurClient);
    return client ? ipc::SendMessage(client, msg, w, l) : 0;
  }
  return ipc::DefWindowProc(h, msg, w, l);
}

void TtestMdiFrm::closeEvent(QCloseEvent* e) {
  // A client that refuses (its pending edits could not be saved) keeps the host open.
  if (FcurClient && !FcurClient->close()) {
    e->ignore();
    return;
  }
  FEventsTaken = false;
  e->accept();
  // The document window is deleted later, not during the close, so the global is cleared here
  // already. The destructor compares before clearing, since by then it may name a newer host.
  if (testMdiFrm == this) testMdiFrm = nullptr;  // closed: the next folder view gets a new host
}

TtestMdiFrm* NewChartHost() {
  if (testMdiFrm) return testMdiFrm;  // one host at a time
  IMainFrame* frame = MainFrame();
  auto* area = frame ? frame->DocumentArea() : nullptr;
  if (!area) return nullptr;
  auto* host = new TtestMdiFrm;
  QMdiSubWindow* sub = area->addSubWindow(host);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Attached before the window is shown, so that its first activation is followed too.
  host->AttachSubWindow(sub);
  sub->showMaximized();
  return host;
}
