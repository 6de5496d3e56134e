#include "ModuleCommands.h"

#include <QAction>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMMain.h"
#include "ModulesGateway.h"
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
  // The chart host's library modules: orthodontics (2), aesthetic medicine (7), gnathology (3).
  for (auto [name, tag] : {std::pair{cmd::ActionCartellaOrtod, 2}, {cmd::ActionMedEstetica, 7}, {cmd::ActionCartellaGnat, 3}}) {
    dm.Action(name)->setProperty("Tag", tag);
    dm.BindCommand(name, [&dm, tag] { TModulesGateway::Of(dm).AvviaModuloCartella(tag); });
  }
  dm.BindCommand(cmd::ActionProntuario, [&dm] {
    if (dm.Action(cmd::ActionProntuario)->isVisible()) TModulesGateway::Of(dm).ProntuarioPrescrizioni();
  });
  dm.BindCommand(cmd::ActionProntuario1, [&dm] {
    if (dm.Action(cmd::ActionProntuario1)->isVisible()) TModulesGateway::Of(dm).Prontuario();
  });
}

void UpdateModuleCommands(TDMClt& dm) {
  dm.Action(cmd::ActionCartellaPerio)->setEnabled(!dm.IsLoadingData);
  dm.Action(cmd::ActionCartellaImpl)->setEnabled(!dm.IsLoadingData);
  dm.Action(cmd::ActionProntuario)->setEnabled(dm.CurId() > 0 && !dm.IsLoadingData);
}

}  // namespace modules
