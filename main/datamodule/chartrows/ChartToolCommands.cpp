// The chart tools' commands: "Sostituisci prestazioni", "Visione Tabellare",
// "Aggiungi a casi clinici", "Importa da cartelle tipiche", "Mostra Unione Cartelle".
#include <QAction>

#include "ChartTools.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "NotAvailable.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace chartrows {

void ActionCasoImportaExecute(TDMClt& dm);  // ChartCases.cpp

namespace {

void ActionClinSostPrestExecute(TDMClt& dm) {
  if (dm.CurId() <= 0 || !dm.IBCart->active() || dm.IBCart->isEmpty()) return;
  if (!ChartToolWindows().SostituisciPrest) {
    RefuseNotAvailable(QStringLiteral("Sostituisci prestazioni"));
    return;
  }
  dm.AssegnaPrezziario();
  ChartToolWindows().SostituisciPrest(dm);
}

void ActionTabellaExecute(TDMClt& dm) {
  if (dm.CurId() <= 0 || !dm.IBClin->active()) return;
  if (!ChartToolWindows().Tabellare) {
    RefuseNotAvailable(QStringLiteral("Visione Tabellare"));
    return;
  }
  dm.Salva(false);
  if (ChartToolWindows().Tabellare(dm, !dm.ReadOnly())) {
    if (dm.IBClin->isEditing()) dm.IBClin->post();
    for (ds::SqlDataSet* d : {dm.IBClin, dm.IBSClin}) {
      d->close();
      d->open();
    }
  } else if (dm.IBClin->isEditing()) {
    dm.IBClin->cancel();
  }
}

void ActionCasoAddExecute(TDMClt& dm) {
  if (dm.CurId() <= 0) return;
  QString name;
  if (!ui::inputQuery(LoadLocalizedString(45151), LoadLocalizedString(45152), name)) return;
  if (name.trimmed().isEmpty()) return;
  if (StoreCase(dm, name) > 0) ui::information(QStringLiteral("il caso tipico %1 è stato aggiunto").arg(name.trimmed()));
}

}  // namespace

void BindChartToolCommands(TDMClt& dm) {
  dm.BindCommand(cmd::ActionClinSostPrest, [&dm] { ActionClinSostPrestExecute(dm); });
  dm.BindCommand(cmd::ActionTabella, [&dm] { ActionTabellaExecute(dm); });
  dm.BindCommand(cmd::ActionCasoAdd, [&dm] { ActionCasoAddExecute(dm); });
  dm.BindCommand(cmd::ActionCasoImporta, [&dm] {
    if (!ChartToolWindows().CasoImporta) {
      RefuseNotAvailable(QStringLiteral("Importa da cartelle tipiche"));
      return;
    }
    ActionCasoImportaExecute(dm);
  });
  dm.BindCommand(cmd::ActionMostraUnione, [&dm] { ActionMostraUnioneExecute(dm); });
  QAction* t = dm.Action(cmd::ActionTabella);
  if (t->text().isEmpty()) t->setText(QStringLiteral("Visione Tabellare"));
  QAction* u = dm.Action(cmd::ActionMostraUnione);
  if (u->text().isEmpty()) u->setText(QStringLiteral("Mostra Unione Cartelle"));
  u->setToolTip(QStringLiteral("Visualizza i dati clinici e contabili\ndi tutte le cartelle cliniche"));
  QAction* c = dm.Action(cmd::ActionClinSostPrest);
  if (c->text().isEmpty()) c->setText(QStringLiteral("Sostituisci prestazioni"));
  QAction* add = dm.Action(cmd::ActionCasoAdd);
  if (add->text().isEmpty()) add->setText(QStringLiteral("Aggiungi a casi clinici"));
  QAction* imp = dm.Action(cmd::ActionCasoImporta);
  if (imp->text().isEmpty()) imp->setText(QStringLiteral("Importa da cartelle tipiche"));
}

void UpdateChartToolCommands(TDMClt& dm) { ActionMostraUnioneUpdate(dm); }

}  // namespace chartrows
