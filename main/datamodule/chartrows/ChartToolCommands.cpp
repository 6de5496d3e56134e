// The chart tools' commands: "Sostituisci prestazioni", "Visione Tabellare",
// "Aggiungi a casi clinici", "Importa da cartelle tipiche", "Mostra Unione Cartelle".
#include <QAction>

#include "ChartTools.h"
#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace chartrows {

void ActionCasoImportaExecute(TDMClt& dm);  // ChartCases.cpp

namespace {

void ActionClinSostPrestExecute(TDMClt& dm) {
  ds::SqlDataSet* folders = dmshared::IBCart(dm);
  if (dmshared::Patient(dm).CurId() <= 0 || !folders->active() || folders->isEmpty()) return;
  dmshared::AssegnaPrezziario(dm);
  ChartToolWindows().SostituisciPrest(dm);
}

void ActionTabellaExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0 || !dmshared::IBClin(dm)->active()) return;
  dmshared::Patient(dm).Salva(false);
  if (ChartToolWindows().Tabellare(dm, !dmshared::ReadOnly(dm))) {
    if (dmshared::IBClin(dm)->isEditing()) dmshared::IBClin(dm)->post();
    for (ds::SqlDataSet* d : {dmshared::IBClin(dm), dmshared::IBSClin(dm)}) {
      d->close();
      d->open();
    }
  } else if (dmshared::IBClin(dm)->isEditing()) {
    dmshared::IBClin(dm)->cancel();
  }
}

void ActionCasoAddExecute(TDMClt& dm) {
  if (dmshared::Patient(dm).CurId() <= 0) return;
  QString name;
  if (!ui::inputQuery(LoadLocalizedString(45151), LoadLocalizedString(45152), name)) return;
  if (name.trimmed().isEmpty()) return;
  if (StoreCase(dm, name) > 0) ui::information(QStringLiteral("il caso tipico %1 è stato aggiunto").arg(name.trimmed()));
}

}  // namespace

void BindChartToolCommands(TDMClt& dm) {
  dmshared::BindCommand(dm, cmd::ActionClinSostPrest, [&dm] { ActionClinSostPrestExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionTabella, [&dm] { ActionTabellaExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionCasoAdd, [&dm] { ActionCasoAddExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionCasoImporta, [&dm] { ActionCasoImportaExecute(dm); });
  dmshared::BindCommand(dm, cmd::ActionMostraUnione, [&dm] { ActionMostraUnioneExecute(dm); });
  QAction* t = dmshared::Command(dm, cmd::ActionTabella);
  if (t->text().isEmpty()) t->setText(QStringLiteral("Visione Tabellare"));
  QAction* u = dmshared::Command(dm, cmd::ActionMostraUnione);
  if (u->text().isEmpty()) u->setText(QStringLiteral("Mostra Unione Cartelle"));
  u->setToolTip(QStringLiteral("Visualizza i dati clinici e contabili\ndi tutte le cartelle cliniche"));
  QAction* c = dmshared::Command(dm, cmd::ActionClinSostPrest);
  if (c->text().isEmpty()) c->setText(QStringLiteral("Sostituisci prestazioni"));
  QAction* add = dmshared::Command(dm, cmd::ActionCasoAdd);
  if (add->text().isEmpty()) add->setText(QStringLiteral("Aggiungi a casi clinici"));
  QAction* imp = dmshared::Command(dm, cmd::ActionCasoImporta);
  if (imp->text().isEmpty()) imp->setText(QStringLiteral("Importa da cartelle tipiche"));
}

void UpdateChartToolCommands(TDMClt& dm) { ActionMostraUnioneUpdate(dm); }

}  // namespace chartrows
