#include "ImageWindowCommands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "Commands.h"
#include "ImageCommands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "MainFrame.h"
#include "RecOp.h"

namespace images {

namespace {

constexpr unsigned MsgImgArchivio = 2124;

void invoke(QWidget* w, const char* method) {
  if (w && w->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0) QMetaObject::invokeMethod(w, method);
}

}  // namespace

void BindImageWindowCommands(TDMClt& dm) {
  dmshared::BindCommand(dm, cmd::ActionImmagine, [&dm] { ActionImmagineExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionImgSelect, [&dm] { ActionImgSelectExecute(dm); });
  BindImageCommands(dm);
}

void ActionImmagineExecute(TDMClt& dm) {
  if (!dmshared::Command(dm, cmd::ActionImmagine)->isVisible()) return;
  if (!dmshared::IsOpLoggedIn(dm)) return;
  if (dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::noImg)) return;
  if (!dmshared::CanOpenSection(dm, 11)) return;
  QWidget* w = FindDocumentWindow("TMainImgFrm");
  if (!w) {
    w = DMDialogs().MainImg();
    if (!w) return;  // no main window to hold it
  } else {
    QWidget* top = w;
    while (top && !qobject_cast<QMdiSubWindow*>(top)) top = top->parentWidget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(top); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  if (dmshared::nodontoiatria(dm))
    if (QWidget* zone = w->findChild<QWidget*>(QStringLiteral("PZone"))) zone->hide();
  invoke(w, "FormActivate");
  dmshared::UpdateActionStates(dm);
}

void ActionImgSelectExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0) return;
  int autoId = 0;
  if (!DMDialogs().ImgSeleziona(nullptr, autoId, false, false) || autoId == 0) return;
  SendToDocumentWindows(MsgImgArchivio, 3, autoId);
}

}  // namespace images
