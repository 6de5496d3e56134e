#include "ModuleCommands.h"

#include <QAction>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMMain.h"
#include "SqlDataSet.h"

namespace {
// The supplier folder goes before a chart library opens on the patient's datasets.
void closeSupplierFolder(TDMClt& dm) {
  if (!dm.IsContabForn) return;
  for (QWidget* w = FindDocumentWindow("TMainContabFrm"); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      sub->close();
      return;
    }
}
}  // namespace

namespace modules {

void BindModuleCommands(TDMClt& dm) {
  dm.BindCommand(cmd::ActionCartellaPerio, [&dm] {
    if (!dm.Action(cmd::ActionCartellaPerio)->isVisible()) return;
    closeSupplierFolder(dm);
    reinterpret_cast<void (*)()>(DelayLoadEntry(QStringLiteral("libLMPerio.so"), "ShowPerioFrm"))();
  });
  dm.BindCommand(cmd::ActionCartellaImpl, [&dm] {
    if (!dm.Action(cmd::ActionCartellaImpl)->isVisible()) return;
    closeSupplierFolder(dm);
    if (dm.CurId() > 0 && dm.IBImmagini && !dm.IBImmagini->active()) dm.IBImmagini->open();
    reinterpret_cast<void (*)()>(DelayLoadEntry(QStringLiteral("libLMImplant.so"), "ShowImplantFrm"))();
  });
}

void UpdateModuleCommands(TDMClt& dm) {
  dm.Action(cmd::ActionCartellaPerio)->setEnabled(!dm.IsLoadingData);
  dm.Action(cmd::ActionCartellaImpl)->setEnabled(!dm.IsLoadingData);
}

}  // namespace modules
