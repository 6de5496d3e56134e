// The library's entry: the implant chart as a document window of the main window.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <QtGlobal>

#include "DMImpl.h"
#include "MainFrame.h"
#include "MainImplant.h"
#include "WindowFront.h"
#include "modules/ModuleHost.h"

namespace {
// The main window's document area: the frame's, else the area named "MDIClient".
QMdiArea* documentArea() {
  if (IMainFrame* frame = MainFrame())
    if (QMdiArea* a = frame->DocumentArea()) return a;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* a = top->findChild<QMdiArea*>(QStringLiteral("MDIClient"))) return a;
  return nullptr;
}
}  // namespace

extern "C" Q_DECL_EXPORT void ShowImplantFrm() {
  QMdiArea* area = documentArea();
  if (TFormImplant::Instance) {
    // Every implant chart of the area comes forward, from the last to the first.
    if (area) {
      const QList<QMdiSubWindow*> subs = area->subWindowList();
      for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (qobject_cast<TFormImplant*>((*it)->widget())) area->setActiveSubWindow(*it);
    }
    return;
  }
  TDMClt* dm = modulehost::FindDataModule(QStringLiteral("DMClt"));
  auto* data = new TDMImpl(dm);
  auto* w = new TFormImplant(dm, data);
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    ui::OnDocumentActivation(sub, w, [w](bool active) {
      if (TFormImplant::Instance == w) w->SetActive(active);
    });
    sub->showMaximized();
  } else {
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->showMaximized();
  }
}
