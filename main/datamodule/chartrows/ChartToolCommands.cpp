// The chart tools' commands: "Sostituisci prestazioni", "Visione Tabellare",
// "Aggiungi a casi clinici", "Importa da cartelle tipiche", "Mostra Unione Cartelle".
#include <QAction>

#include "ChartTools.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace chartrows {

// ChartTools.h does not declare this overload, so the signature must be kept equal to the one in
// ChartCases.cpp by hand; inside the unnamed namespace below it would name a different function.
void ActionCasoImportaExecute(TChartRowsContext& dm);  // ChartCases.cpp

namespace {

// The data module's commands these bind.
constexpr char kClinSostPrest[] = "ActionClinSostPrest";
constexpr char kTabella[] = "ActionTabella";
constexpr char kCasoAdd[] = "ActionCasoAdd";
constexpr char kCasoImporta[] = "ActionCasoImporta";
constexpr char kMostraUnione[] = "ActionMostraUnione";

void ActionClinSostPrestExecute(TChartRowsContext& dm) {
  ds::SqlDataSet* folders = dm.Folder();
  if (dm.CurId() <= 0 || !folders->active() || folders->isEmpty()) return;
  // The folder's own price list must be the one in use before the window opens.
  dm.AssegnaPrezziario();
  dm.SostituisciPrest();
}

void ActionTabellaExecute(TChartRowsContext& dm) {
  ds::SqlDataSet* clin = dm.ChartRows();
  if (dm.CurId() <= 0 || !clin->active()) return;
  // Pending edits are stored before the table opens on the same rows.
  dm.SalvaPaziente();
  // OK posts a row still in edit, then rereads rows and symbols; cancel drops only the row still
  // in edit.
  if (dm.Tabellare(!dm.ReadOnly())) {
    if (clin->isEditing()) clin->post();
    for (ds::SqlDataSet* d : {clin, dm.ChartSymbols()}) {
      d->close();
      d->open();
    }
  } else if (clin->isEditing()) {
    clin->cancel();
  }
}

void ActionCasoAddExecute(TChartRowsContext& dm) {
  if (dm.CurId() <= 0) return;
  QString name;
  if (!ui::inputQuery(LoadLocalizedString(45151), LoadLocalizedString(45152), name)) return;
  if (name.trimmed().isEmpty()) return;
  // StoreCase returns 0 when it stored nothing, and then no notice appears; a database failure
  // throws instead.
  if (StoreCase(dm, name) > 0) ui::information(QStringLiteral("il caso tipico %1 è stato aggiunto").arg(name.trimmed()));
}

}  // namespace

// The handlers keep a reference to dm, which must outlive the commands. Captions are set only
// where empty, so one given earlier stays, while the tooltip of the combined view is always
// written.
void BindChartToolCommands(TChartRowsContext& dm) {
  dm.BindCommand(kClinSostPrest, [&dm] { ActionClinSostPrestExecute(dm); });
  dm.BindCommand(kTabella, [&dm] { ActionTabellaExecute(dm); });
  dm.BindCommand(kCasoAdd, [&dm] { ActionCasoAddExecute(dm); });
  dm.BindCommand(kCasoImporta, [&dm] { ActionCasoImportaExecute(dm); });
  dm.BindCommand(kMostraUnione, [&dm] { ActionMostraUnioneExecute(dm); });
  QAction* t = dm.Action(kTabella);
  if (t->text().isEmpty()) t->setText(QStringLiteral("Visione Tabellare"));
  QAction* u = dm.Action(kMostraUnione);
  if (u->text().isEmpty()) u->setText(QStringLiteral("Mostra Unione Cartelle"));
  u->setToolTip(QStringLiteral("Visualizza i dati clinici e contabili\ndi tutte le cartelle cliniche"));
  QAction* c = dm.Action(kClinSostPrest);
  if (c->text().isEmpty()) c->setText(QStringLiteral("Sostituisci prestazioni"));
  QAction* add = dm.Action(kCasoAdd);
  if (add->text().isEmpty()) add->setText(QStringLiteral("Aggiungi a casi clinici"));
  QAction* imp = dm.Action(kCasoImporta);
  if (imp->text().isEmpty()) imp->setText(QStringLiteral("Importa da cartelle tipiche"));
}

}  // namespace chartrows
