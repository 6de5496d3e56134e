// The chart window seen from the data module: the module commands that open it
// inside its host window, the controls it registers (MsgImpostaControlliClinica)
// and the display settings the dental chart takes from IMP_CLINICA. The windows
// themselves come from the dialog table (DMDialogs().ChartHost / MainClinica):
// the data module includes no window header.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QTimer>

#include "Commands.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "modules/ModulesGateway.h"

namespace {

QWidget* chartHost() { return DocumentWindowOf(TDocumentWindowKind::ChartHost); }
QWidget* chartWindow() { return DocumentWindowOf(TDocumentWindowKind::ClinicalChart); }

const char* hostCaption(int kind) {
  switch (kind) {
    case 6: return "Medicina Estetica";
    case 4: return "Clinica Generale";
    default: return "Clinica Odontoiatrica";
  }
}

// Climbs the parents from w, which may itself be the QMdiSubWindow. For a window that lies in none
// the climb ends on nullptr and nothing is activated.
void bringToFront(QWidget* w) {
  if (!w) return;
  QWidget* top = w;
  while (top && !qobject_cast<QMdiSubWindow*>(top)) top = top->parentWidget();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(top); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

// The host's hosted form is replaced through its own method (nullptr empties it).
void assegnaClient(QWidget* host, QWidget* client) {
  if (host) QMetaObject::invokeMethod(host, "AssegnaClient", Q_ARG(QWidget*, client));
}

}  // namespace

// Each command keeps its kind in the action's Tag, and the handler reads it when the command runs,
// so a Tag changed later takes effect. One that is zero, negative or not a number opens kind 1.
void TDMClt::WireClinica() {
  static const std::pair<const char*, int> kinds[] = {
      {"ActionCartellaClinica", 1}, {"ActionCartellaGen", 4}, {"ActionCartellaEstetica", 6}};
  for (auto [name, kind] : kinds) {
    QAction* a = Action(QString::fromLatin1(name));
    a->setProperty("Tag", kind);
    BindCommand(name, [this, a] {
      const int tag = a->property("Tag").toInt();
      ActionCartellaClinicaExecute(tag > 0 ? tag : 1);
    });
  }
  BindCommand(cmd::ActionSceltaCartella, [this] { ActionSceltaCartellaExecute(); });
}

// Opens the chart of a kind (1, 4 or 6; other values count as 1) or, when a chart window is
// already there, only brings it forward. The checks that can refuse stand before the host or the
// patient's datasets are touched.
void TDMClt::ActionCartellaClinicaExecute(int kind) {
  if (kind != 1 && kind != 4 && kind != 6) kind = 1;
  // 1. the general clinic needs its row among the module definitions
  if (kind == 4 && IBDatabaseConfig->connected()) {
    if (!IBModuliDef->active()) IBModuliDef->open();
    IBModuliDef->first();
    if (FieldInt(IBModuliDef, "MODULO") != 4 && !IBModuliDef->locate(QStringLiteral("MODULO"), 4)) {
      IBModuliDef->append();
      IBModuliDef->fieldByName(QStringLiteral("MODULO")).setValue(4);
      IBModuliDef->fieldByName(QStringLiteral("DESCR")).setValue(QStringLiteral("Clinica generale"));
      IBModuliDef->post();
    }
  }
  // 2.
  const char* actionName = ModuleAction(kind);
  if (!Action(QString::fromLatin1(actionName))->isVisible()) return;
  if (!IsOpLoggedIn()) return;
  if (OPAv() && FRecOp.State.contains(TOpState::noClin)) return;
  if (!CanOpenSection(7)) return;
  // A program without the chart windows (the data module alone) opens none.
  if (!DMDialogs().ChartHost || !DMDialogs().MainClinica) {
    WriteLogLine(QStringLiteral("Cartella clinica: finestra non presente in questo programma"), QStringLiteral("messaggi"));
    return;
  }
  // A host that cannot take the chart window (no AssegnaClient) is left as it is.
  if (QWidget* h = chartHost(); h && h->metaObject()->indexOfMethod("AssegnaClient(QWidget*)") < 0) {
    WriteLogLine(QStringLiteral("Cartella clinica: la finestra ospite non accoglie la cartella"), QStringLiteral("messaggi"));
    return;
  }
  // 3. whatever happens, the operating flag ends with the command
  const bool wasOperating = IsOperating;
  IsOperating = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{IsOperating, wasOperating};
  if (QWidget* forn = DocumentWindowOf(TDocumentWindowKind::SupplierAccounts)) forn->close();

  // 4.
  QWidget* host = chartHost();
  // This comes before the chartWindow() test, which chooses between opening a chart and bringing
  // one forward. With a host tagged 1, kind 6 empties it while kind 1 leaves its chart in place.
  if (host && DocumentWindowTag(host) != kind) assegnaClient(host, nullptr);
  if (kind != 4) CaricaSfondi();

  const bool patient = CurId() > 0;
  if (!chartWindow()) {
    // 5.1
    if (IBDatabaseConfig->connected()) {
      if (!IBModuliDef->active()) IBModuliDef->open();
      // The search stands first in the test, so IBModuliDef moves to the module's row for kind 4
      // too, though only the other kinds take a background from it. An empty GRAFICO keeps the
      // present defSfondo.
      if (IBModuliDef->locate(QStringLiteral("MODULO"), kind) && kind != 4) {
        const QString grafico = FieldText(IBModuliDef, "GRAFICO");
        if (!grafico.isEmpty()) defSfondo = grafico;
      }
    }
    // 5.2
    SelezionaConti(0);
    // The patient's rows stay closed while the window is built and are opened again in 5.7. Kind 4
    // leaves IBSClin alone in both places, so the two conditions must stay alike.
    if (patient) {
      IBClin->close();
      if (kind != 4) IBSClin->close();
    }
    // 5.3
    qApp->setProperty("Tag", kind);
    // The folder number is noted so that IBCart can be put back on that folder once the window is
    // built, wherever its cursor stands by then.
    const bool folders = IBCart->active() && !IBCart->isEmpty();
    const int folderNumber = folders ? FieldInt(IBCart, "NUMERO_CARTELLA") : 0;
    // 5.4 (the reminder timer waits while the chart window opens)
    struct PauseReminders {
      QTimer* t;
      bool was;
      // FTimerRic is null when no reminder interval is set, hence the test. A timer that was not
      // running is not started afterwards; one that was begins its whole interval again, since
      // start() does not resume the remainder.
      explicit PauseReminders(QTimer* timer) : t(timer), was(timer && timer->isActive()) {
        if (was) t->stop();
      }
      ~PauseReminders() {
        if (was && t) t->start();
      }
    } pause(FTimerRic);
    if (host) {
      assegnaClient(host, nullptr);
    } else {
      host = DMDialogs().ChartHost();
      if (!host) return;  // no main window to hold it
    }
    host->setWindowTitle(QString::fromLatin1(hostCaption(kind)));
    host->setProperty("Tag", kind);
    // the chart shows the dock with the patient and the treatment toolbars
    for (const char* bar : {"TBDock1", "TBMdiClient1", "TBMdiClient2"})
      if (QWidget* w = host->findChild<QWidget*>(QString::fromLatin1(bar))) w->show();
    // 5.5
    QWidget* chart = DMDialogs().MainClinica(host, kind);
    // 5.6
    if (folders && IBCart->active()) IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folderNumber);
    ScegliSfondo();
    // 5.7
    if (patient) {
      IBClin->open();
      if (kind != 4) IBSClin->open();
      if (FDentalChart) FDentalChart->Reload();
      if (chart) QMetaObject::invokeMethod(chart, "SetReadOnly");
    }
    // 5.8
    if (ActiveDocumentWindow() && !isChangeFromContab) bringToFront(host);
    UpdateActionStates();
    return;
  }
  // 6.
  if (ActiveDocumentWindow() && !isChangeFromContab && MainFrame())
    for (QMdiSubWindow* s : MainFrame()->DocumentWindows())
      if (DocumentWindowTag(s) == kind) bringToFront(s);
}

// Takes the module from the current folder, else from the open host, else 1: without folders and
// with a host tagged 6 it is 6. The chart is opened by triggering that module's own action, so the
// checks of that command apply here too.
void TDMClt::ActionSceltaCartellaExecute() {
  QAction* self = Action(cmd::ActionSceltaCartella);
  int module = 1;
  if (IBCart->active() && !IBCart->isEmpty())
    module = FieldInt(IBCart, "MODULO");
  else if (const int hostKind = DocumentWindowTag(chartHost()); hostKind > 0)
    module = hostKind;
  const char* name = ModuleAction(TModulesGateway::ChartModule(*this, module));
  if (!name) name = ModuleAction(1);
  const QVariant tag = self->property("Tag");
  self->setProperty("Tag", -1);
  Action(QString::fromLatin1(name))->trigger();
  self->setProperty("Tag", tag);
}

void TDMClt::ApplyChartDisplaySettings() {
  if (!IBDatabaseConfig->connected() || !FDentalChart) return;
  if (!IBIMP_CLIN->active()) IBIMP_CLIN->open();
  FDentalChart->ApplyDisplaySettings(*IBIMP_CLIN);
  // Without a row in IMP_CLINICA the action keeps its present visibility; with one, NO_ANAGRAFICA
  // 0 shows it and any other number hides it.
  if (!IBIMP_CLIN->isEmpty()) Action(cmd::WinAn)->setVisible(FieldInt(IBIMP_CLIN, "NO_ANAGRAFICA") == 0);
}

void TDMClt::CaricaSfondi() {
  if (!IBDatabaseConfig->connected()) return;
  if (!IBSimboliServer->active()) IBSimboliServer->open();
}

// WParam tells which control is meant and LParam carries its address. The casts check nothing, so
// the sender must pass a pointer of exactly the type named here: for 1003 the IDentalChart
// pointer, whose address may differ from that of the object implementing it.
void TDMClt::ImpostaControlliClinicaChart(TMessage& m) {
  switch (m.WParam) {
    case 0:
      RegisterDentalChart(nullptr);
      cxDBTreeListClin = nullptr;
      EditorClin = nullptr;
      return;
    case 1003: {
      auto* chart = reinterpret_cast<IDentalChart*>(m.LParam);
      // The same chart sent twice changes nothing, so its settings are not applied again.
      if (chart == FDentalChart) return;
      RegisterDentalChart(chart);
      if (chart && IBDatabaseConfig->connected() && !IBDSOperatoriClin->active()) IBDSOperatoriClin->open();
      if (chart && cxDBTreeListClin) cxDBTreeListClin->ChartRegistered = true;
      ApplyChartDisplaySettings();
      return;
    }
    case 1004: RegisterClinicalList(reinterpret_cast<TClinList*>(m.LParam)); return;
    case 1005: EditorClin = reinterpret_cast<QTextEdit*>(m.LParam); return;
    default: return;
  }
}
