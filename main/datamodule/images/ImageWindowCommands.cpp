/*
 * Opens the image archive window and the image picker, and binds both commands along with the
 * other image commands. The archive command checks the operator's rights, then finds or creates
 * the window, calls its FormActivate and updates the action states. The picker sends the chosen
 * AUTOID to the document windows as a message.
 */
#include "ImageWindowCommands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "ImagesContext.h"
#include "ImageCommands.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "MainFrame.h"
#include "RecOp.h"

namespace images {

namespace {

constexpr unsigned MsgImgArchivio = 2124;

// Looks the method up first, so a window without an argument-free method of that name is passed
// over quietly.
void invoke(QWidget* w, const char* method) {
  if (w && w->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0) QMetaObject::invokeMethod(w, method);
}

}  // namespace

void BindImageWindowCommands(TImagesContext& dm) {
  dm.BindCommand("ActionImmagine", [&dm] { ActionImmagineExecute(dm); });
  dm.BindCommand("ActionImgSelect", [&dm] { ActionImgSelectExecute(dm); });
  BindImageCommands(dm);
}

void ActionImmagineExecute(TImagesContext& dm) {
  if (!dm.Action("ActionImmagine")->isVisible()) return;
  if (!dm.IsOpLoggedIn()) return;
  if (dm.OPAv() && dm.RecOpState().State.contains(TOpState::noImg)) return;
  if (!dm.CanOpenSection(11)) return;
  QWidget* w = DocumentWindowOf(TDocumentWindowKind::ImageArchive);
  if (!w) {
    w = DMDialogs().MainImg();
    if (!w) return;  // no main window to hold it
  } else {
    // The archive may be a child inside an MDI subwindow, and only the subwindow can be activated,
    // so the parents are climbed until one is found.
    QWidget* top = w;
    while (top && !qobject_cast<QMdiSubWindow*>(top)) top = top->parentWidget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(top); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  if (dm.NoDentalChart())
    if (QWidget* zone = w->findChild<QWidget*>(QStringLiteral("PZone"))) zone->hide();
  invoke(w, "FormActivate");
  dm.UpdateActionStates();
}

void ActionImgSelectExecute(TImagesContext& dm) {
  if (dm.CurId() <= 0) return;
  int autoId = 0;
  if (!DMDialogs().ImgSeleziona(nullptr, autoId, false, false) || autoId == 0) return;
  SendToDocumentWindows(MsgImgArchivio, 3, autoId);
}

}  // namespace images
