// The supplier folder seen from the data module (supplier mode of the money concern): "Schede Fornitori" opens or
// brings forward the window, "Elimina Periodo Contabile" opens the period
// deletion while it exists. The windows come from the dialog table
// (DMDialogs().MainContabForn, FornDelPeriodo): no window header here.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "SupplierCommands.h"

#include "DocumentWindows.h"
#include "MoneyContext.h"
#include "DMDialogs.h"
#include "MainFrame.h"
#include "RecOp.h"

namespace {

QMdiSubWindow* subWindowOf(QWidget* w) {
  while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  return qobject_cast<QMdiSubWindow*>(w);
}

// The open folder; one closed a moment ago (waiting to be freed) counts as none.
QWidget* fornWindow() {
  QWidget* w = DocumentWindowOf(TDocumentWindowKind::SupplierAccounts);
  QMdiSubWindow* sub = subWindowOf(w);
  return w && (!sub || sub->isVisible()) ? w : nullptr;
}

// The facade refuses a command name it does not list (lm::Error).
constexpr const char* kFornitori = "ActionFornitori";
constexpr const char* kFornDelAll = "ActionFornDelAll";

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

namespace money {

void WireForn(TMoneyContext& dm) {
  dm.BindCommand(kFornitori, [&dm] { ActionFornitoriExecute(dm); });
  QAction* del = dm.Action(kFornDelAll);
  if (del->text().isEmpty()) del->setText(QStringLiteral("Elimina Periodo Contabile"));
  del->setVisible(false);
  dm.BindCommand(kFornDelAll, [&dm] { ActionFornDelAllExecute(dm); });
}

void ActionFornitoriExecute(TMoneyContext& dm) {
  if (!dm.Action(kFornitori)->isVisible()) return;
  // 1. the patient and every document window go first
  dm.ActionChiudiAnExecute();
  QApplication::processEvents();
  dm.CloseAllChildren(false);
  QApplication::processEvents();
  // 2. log-in, accounting right, section password
  if (!dm.IsOpLoggedIn()) return;
  if (dm.OPAv() && dm.RecOpState().State.contains(TOpState::noCont)) return;
  if (!dm.CanOpenSection(10)) return;
  // 3.
  if (IMainFrame* f = MainFrame()) {
    if (QWidget* w = f->PriceBar()) w->hide();
    if (QWidget* w = f->PrivacyIcon()) w->hide();
  }
  WaitCursor wait;
  // 4.
  if (QWidget* w = fornWindow()) {
    if (QMdiSubWindow* sub = subWindowOf(w); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    return;
  }
  dm.SelezionaConti(1);
  QWidget* w = DMDialogs().MainContabForn();
  if (!w) return;
  // "Elimina Periodo Contabile" lives as long as supplier mode
  QAction* del = dm.Action(kFornDelAll);
  del->setVisible(true);
  QObject::connect(w, &QObject::destroyed, del, [del, &dm] { del->setVisible(dm.SupplierSide()); });
  dm.UpdateActionStates();
}

void ActionFornDelAllExecute(TMoneyContext& dm) {
  if (!dm.SupplierSide()) return;
  DMDialogs().FornDelPeriodo();
}

void FornWindowCall(const char* method) {
  QWidget* w = fornWindow();  // not on a closed one
  if (w && w->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0) QMetaObject::invokeMethod(w, method);
}

}  // namespace money
