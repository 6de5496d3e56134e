// Agreements and agreement bodies: the patient's agreement ("Convenzione"), the
// agreements dialog for the settings, the bodies' numbering.
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

void openIfClosed(ds::DataSet* d) {
  if (d && !d->active()) d->open();
}

}  // namespace

// Numbers a body that has no positive code yet; a code already given is kept, so editing a body
// does not renumber it. The generator is read through the configuration transaction, which is
// therefore started first, and a number once drawn is not given back if the post fails.
void TDMClt::IBConvAnEnteBeforePost(ds::DataSet& d) {
  ds::Field& code = d.fieldByName(QStringLiteral("CODICE_ENTE"));
  if (code.isNull() || code.asInteger() <= 0) {
    IBTransactionConfig->startIfNeeded();
    code.setValue(db::generatorValue(IBDatabaseConfig, IBTransactionConfig, QStringLiteral("CODICE_ENTE_GEN"), 1));
  }
}

bool TDMClt::ConvenzioniAN(int page) {
  openIfClosed(IBConvAnEnte);
  openIfClosed(IBConv);
  const std::unique_ptr<IConvenzioniANDialog> dlg = DMDialogs().ConvenzioniAN();
  dlg->SetPage(page);
  return dlg->Execute();
}

void TDMClt::ActionAnConvExecute() {
  if (CurId() <= 0 || !IBAn->active() || IBAn->isEmpty()) return;
  openIfClosed(IBConvAnEnte);
  openIfClosed(IBConv);
  const std::unique_ptr<IConvenzioniANDialog> dlg = DMDialogs().ConvenzioniAN();
  const QString current = FieldText(IBAn, "CONVENZIONATO");
  // The search puts IBConv on the patient's present agreement before the dialog runs; after
  // Execute, the row then current is taken as the choice.
  if (!current.isEmpty()) IBConv->locate(QStringLiteral("DESCRIZIONE"), current);
  dlg->DisabilitaModifiche();
  dlg->SetPage(1);
  if (!dlg->Execute()) return;
  QVariant agreement;  // null: no agreement
  if (!dlg->NonPiuConvenzionato()) {
    if (!IBConv->active() || IBConv->isEmpty()) return;
    if (FieldText(IBConv, "DISATTIVA") == QLatin1String("1")) {
      ui::showMessage(QStringLiteral("La Convenzione scelta è disattiva. Operazione non eseguita"));
      return;
    }
    agreement = FieldText(IBConv, "DESCRIZIONE");
  }
  // A row already being edited stays in edit after a refused post, so changes made before the
  // command are not thrown away with it.
  const bool started = !IBAn->isEditing();
  if (started) IBAn->edit();
  try {
    IBAn->fieldByName(QStringLiteral("CONVENZIONATO")).setValue(agreement);
    IBAn->post();
  } catch (...) {
    // A refused post leaves the row as it was before the command.
    if (started && IBAn->isEditing()) IBAn->cancel();
    throw;
  }
  ShowPatientStatusText();
}
