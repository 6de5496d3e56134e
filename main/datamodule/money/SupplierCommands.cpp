// The supplier folder seen from the data module (supplier mode of the money concern): "Schede Fornitori" opens or
// brings forward the window, "Elimina Periodo Contabile" opens the period
// deletion while it exists. The windows come from the dialog table
// (DMDialogs().MainContabForn, FornDelPeriodo): no window header here.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "SupplierCommands.h"

#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltMenu.h"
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
  QWidget* w = FindDocumentWindow("TMainContabFornFrm");
  QMdiSubWindow* sub = subWindowOf(w);
  return w && (!sub || sub->isVisible()) ? w : nullptr;
}

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

namespace money {

void WireForn(TDMClt& dm) {
  dmshared::BindCommand(dm, cmd::ActionFornitori, [&dm] { ActionFornitoriExecute(dm); });
  QAction* del = dmshared::Command(dm, cmd::ActionFornDelAll);
  if (del->text().isEmpty()) del->setText(QStringLiteral("Elimina Periodo Contabile"));
  del->setVisible(false);
  dmshared::BindCommand(dm, cmd::ActionFornDelAll, [&dm] { ActionFornDelAllExecute(dm); });
}

void ActionFornitoriExecute(TDMClt& dm) {
  if (!dmshared::Command(dm, cmd::ActionFornitori)->isVisible()) return;
  // 1. the patient and every document window go first
  dmshared::Patient(dm).ActionChiudiAnExecute();
  QApplication::processEvents();
  dmshared::CloseAllChildren(dm, false);
  QApplication::processEvents();
  // 2. log-in, accounting right, section password
  if (!dmshared::IsOpLoggedIn(dm)) return;
  if (dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::noCont)) return;
  if (!dmshared::CanOpenSection(dm, 10)) return;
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
  dmshared::SelezionaConti(dm, 1);
  QWidget* w = DMDialogs().MainContabForn();
  if (!w) return;
  // "Elimina Periodo Contabile" lives as long as supplier mode
  QAction* del = dmshared::Command(dm, cmd::ActionFornDelAll);
  del->setVisible(true);
  QObject::connect(w, &QObject::destroyed, del, [del, &dm] { del->setVisible(dmshared::IsContabForn(dm)); });
  dmshared::UpdateActionStates(dm);
}

void ActionFornDelAllExecute(TDMClt& dm) {
  if (!dmshared::IsContabForn(dm)) return;
  DMDialogs().FornDelPeriodo();
}

void FornWindowCall(const char* method) {
  QWidget* w = fornWindow();  // not on a closed one
  if (w && w->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0) QMetaObject::invokeMethod(w, method);
}

}  // namespace money
