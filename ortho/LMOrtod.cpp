// The library's entry: the orthodontic chart inside the main program's chart host.
#include <QMenu>
#include <QWidget>
#include <QtGlobal>

#include "DMShared.h"
#include "modules/ModuleHost.h"
#include "OrtoMain.h"

extern "C" Q_DECL_EXPORT QWidget* ShowOrtod(QWidget* parent, QMenu* reportMenu, bool isAreaWeb) {
  // A later call gets the existing window unchanged; its own parent, menu and web flag are
  // ignored.
  if (TOrtoMainFrm::Instance) return TOrtoMainFrm::Instance;
  TOrtoMainFrm::BeingCreated = true;
  TOrtoMainFrm* w = nullptr;
  try {
    w = new TOrtoMainFrm(modulehost::FindDataModule(QStringLiteral("DMClt")), parent);
  } catch (...) {
    // Instance is assigned only after construction succeeds, so lowering the flag here lets a
    // later call start afresh.
    TOrtoMainFrm::BeingCreated = false;
    throw;
  }
  TOrtoMainFrm::Instance = w;
  w->isAreaWeb = isAreaWeb;
  w->TBXComboReport = reportMenu;
  w->setWindowFlags(Qt::Widget);
  w->setParent(parent);
  w->show();
  return w;
}
