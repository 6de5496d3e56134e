// The register commands of the data module and the laboratory week's requests.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "Ipc.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "RegistersContext.h"
#include "RegistersWindows.h"
#include "Session.h"
#include "Window.h"

namespace registers {

namespace {
// Turns null by itself when the strip is destroyed, so it is the test for whether one exists.
QPointer<QWidget> g_labWeek;
// A plain pointer to the same window, which keeps its old value after the widget is gone. Use it
// only after checking g_labWeek.
ILabWeekWindow* g_labWeekIface = nullptr;
}  // namespace

// The table is built on the first call, so the window folder can fill it whatever the order of
// static initialisation. An entry that is still empty throws when called.
TRegistersWindows& RegistersWindows() {
  static TRegistersWindows table;
  return table;
}

// The right to mode 5 is checked first, so a refusal leaves the current patient open.
void ActionRegistroSterilizazioniExecute(TRegistersContext& dm, int tag) {
  if (tag == 5 && !dm.CanOpenSection(14)) return;
  dm.Action(QStringLiteral("ActionChiudiAn"))->trigger();
  if (dm.CurId() > 0) return;  // the patient stayed (the close was refused)
  dm.SetCurId(-1);
  {
    std::unique_ptr<IRegistersWindow> w = RegistersWindows().Registers(dm.DataModule());
    w->SetTipo(tag);
    // custom records: the aesthetic chart's masks while its host shows it
    if (tag == 1) w->SetTag(dm.DocumentWindowTag(dm.DocumentWindowOf(TDocumentWindowKind::ChartHost)) == 7 ? 12 : 20);
    // Resets the code to 0 even when Execute throws. Declared after w, it runs before the window
    // is destroyed and before the report is reactivated.
    struct Restore {
      TRegistersContext& dm;
      ~Restore() { dm.SetCurId(0); }
    } restore{dm};
    w->Execute();
  }
  // The report of the active document window is current again.
  dm.ReactivateDocumentReport();
}

// The lambdas hold dm by reference, so it must outlive the commands.
void BindRegisterCommands(TRegistersContext& dm) {
  dm.BindCommand("ActionRegistroSterilizazioni", [&dm] { ActionRegistroSterilizazioniExecute(dm, 0); });
  dm.BindCommand("ActionRegistroVarie", [&dm] { ActionRegistroSterilizazioniExecute(dm, 1); });
  dm.BindCommand("ActionRegistroQueryLibere", [&dm] { ActionRegistroSterilizazioniExecute(dm, 2); });
  dm.BindCommand("ActionRegistroDocEmessi", [&dm] { ActionRegistroSterilizazioniExecute(dm, 3); });
  dm.BindCommand("ActionRegistraImmaginiTag", [&dm] { ActionRegistroSterilizazioniExecute(dm, 4); });
  dm.BindCommand("ActionRegistroIncassi", [&dm] { ActionRegistroSterilizazioniExecute(dm, 5); });
  ActionRegistroIncassiUpdate(dm);
}

void ActionRegistroIncassiUpdate(TRegistersContext& dm) {
  // visible only while the accounting folder window is open
  dm.Action(QStringLiteral("ActionRegistroIncassi"))->setVisible(dm.DocumentWindowOf(TDocumentWindowKind::PatientAccounts) != nullptr);
}

// Day 0 is 30/12/1899, so 2 gives 1/1/1900 and 45292 gives 1/1/2024.
QDate DateFromWParam(quint64 wParam) { return QDate(1899, 12, 30).addDays(qint64(wParam)); }

ILabWeekWindow* LabWeekWindow() { return g_labWeek ? g_labWeekIface : nullptr; }

// Parent and position are chosen only when the strip is created; a later request reuses it where
// it stands and changes just the filter and the week.
void MsgElencoPrescr(TDMClt& dm, TMessage& m, bool onePatient) {
  if (!g_labWeek) {
    QWidget* dock = nullptr;
    if (ipc::Window* sender = ipc::LocalWindow(ipc::HWND(m.LParam)))
      dock = qobject_cast<QWidget*>(sender->parent());
    // A hidden parent, or one 100 pixels high or less, is not used, and the strip becomes a
    // top-level window.
    const bool docked = dock && dock->isVisible() && dock->height() > 100;
    ILabWeekWindow* w = RegistersWindows().LabWeek(dm, docked ? dock : nullptr);
    QWidget* widget = w->Widget();
    if (docked) {
      widget->setGeometry(0, 0, dock->width(), dock->height());
      widget->setProperty("AnchoredToParent", true);
    } else {
      const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
      // QRect::bottom() is the last row inside, hence the + 1: a screen of 1080 rows from 0 puts
      // the strip at 960.
      widget->setGeometry(screen.left(), screen.bottom() + 1 - 120, screen.width(), 120);
    }
    g_labWeek = widget;
    g_labWeekIface = w;
  }
  // The badge is read from the clipboard at each one-patient request, and the filter is set before
  // the list is filled.
  g_labWeekIface->SetTipoRic(onePatient ? 1 : 0, onePatient ? ipc::ClipboardText() : QString());
  g_labWeek->show();
  g_labWeek->raise();
  g_labWeekIface->CompilaElenco(DateFromWParam(m.WParam));
}

}  // namespace registers
