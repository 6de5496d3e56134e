// The accounting folder window seen from the data module: the command that opens
// or brings it forward, and the calls the data module makes on it after it
// recomputes a folder or changes its read-only state. The window itself comes
// from the dialog table (DMDialogs().MainContab): no window header here.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "RecOp.h"
#include "DMDialogs.h"
#include "LogFile.h"
#include "money/SupplierCommands.h"

namespace {

QWidget* contabWindow() { return DocumentWindowOf(TDocumentWindowKind::PatientAccounts); }

void invoke(QWidget* w, const char* method) {
  if (w && w->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0) QMetaObject::invokeMethod(w, method);
}

}  // namespace

void TDMClt::WireContab() {
  BindCommand(cmd::ActionCartellaContabile, [this] { ActionCartellaContabileExecute(); });
  money::WireForn(*this);
}

void TDMClt::ActionCartellaContabileExecute() {
  if (!Action(cmd::ActionCartellaContabile)->isVisible()) return;
  if (!IsOpLoggedIn()) return;
  if (OPAv() && FRecOp.State.contains(TOpState::noCont)) return;
  QWidget* w = contabWindow();
  if (!w) {
    w = DMDialogs().MainContab();
    if (!w) return;  // no main window to hold it
  } else {
    QWidget* top = w;
    while (top && !qobject_cast<QMdiSubWindow*>(top)) top = top->parentWidget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(top); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  invoke(w, "FormActivate");
  invoke(w, "CalcolaSaldoTot");
  UpdateActionStates();
}

void TDMClt::ContabWindowCall(const char* method) {
  if (!IsContab) return;
  invoke(contabWindow(), method);
}
