#include "ModuleCommands.h"

#include <QKeySequence>

#include <QAction>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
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
    const int module = tag;  // clang 14 cannot capture a structured binding
    dm.BindCommand(name, [&dm, module] { TModulesGateway::Of(dm).AvviaModuloCartella(module); });
  }
  // The prescriptions module: the patient's (operator located first) and all files' issued ones.
  dm.BindCommand(cmd::ActionModule, [&dm] {
    QAction* a = dm.Action(cmd::ActionModule);
    if (!a->isVisible() || !a->isEnabled()) return;
    bool located = false;
    if (dm.IBDatabaseConfig->connected()) {
      if (!dm.IBDSOperatori->active()) dm.IBDSOperatori->open();
      located = dm.IBDSOperatori->locate(QStringLiteral("SIGLA"), TModulesGateway::OperatorCode(dm));
    }
    reinterpret_cast<void (*)(bool)>(DelayLoadEntry(QStringLiteral("libLMModule.so"), "ShowModule"))(located);
    RefreshReports(dm);
  });
  dm.BindCommand(cmd::ActionModuleElenco, [&dm] {
    dm.MakeFirstFileCurrent();
    using Fn = void (*)(decltype(dm.listDB)*);
    reinterpret_cast<Fn>(DelayLoadEntry(QStringLiteral("libLMModule.so"), "ShowModuleElenco"))(&dm.listDB);
    RefreshReports(dm);
  });
  for (auto [name, caption] : {std::pair{cmd::ActionModule, "Prescrizioni del paziente"}, {cmd::ActionModuleElenco, "Prescrizioni emesse"}}) {
    QAction* a = dm.Action(name);
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
  }
  if (dm.Action(cmd::ActionModule)->shortcut().isEmpty())
    dm.Action(cmd::ActionModule)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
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
  dm.Action(cmd::ActionModule)->setEnabled(dm.CurId() > 0 && !dm.IsLoadingData);
}

}  // namespace modules
