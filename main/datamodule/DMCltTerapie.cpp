// Therapies: the treatment commands of the chart (new, modify, delete, exclude,
// done, attached rows) and the price list a new treatment is taken from.
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QRegularExpression>
#include <QScopeGuard>

#include "chartrows/StockUnload.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltClinSteps.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PatientUpgrade.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// Carries out the chart's treatment commands on IBClin, whose current row is the unspoken argument
// of the helpers. An action runs through guarded to its Execute method, which checks the right to
// modify, writes rows and brings the totals up to date. Main rows have PROGRESSIVO 0; attached
// rows hold the AUTOID of their main row there. Since writing and searching move the cursor,
// methods remember an AUTOID and locate it again. Marking as done goes from ActionFattoTerExecute
// through ToggleDoneRow to SetRowDoneState, which also keeps the sums in ps and the folder row
// IBCart.
int autoId(const ds::DataSet& d) { return d.findField(QStringLiteral("AUTOID")) ? ColumnText(d, "AUTOID").toInt() : 0; }

// A command's failure is shown as its message; a refusal already shown stays quiet.
void guarded(const std::function<void()>& command) {
  // Qt does not support exceptions that leave a slot, so a command's errors have to end here.
  try {
    command();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

struct TherapyCommand {
  const char* name;
  // Used only when the action has no text yet.
  const char* caption;
  // Null leaves the action's tooltip as it is.
  const char* hint;
  // Handed to the command: the exclude commands write it as the new STATO, and for the done
  // commands 2 means in progress.
  int tag;
  bool category;  // in "Clinica"
};

// The names also steer the dispatch in BindTherapyCommands. A name that none of its tests
// recognises ends in the last branch and opens the list of attached rows, so a new entry needs its
// own test there.
const TherapyCommand kTherapyCommands[] = {
    {"ActionNewTer", "Nuova", "Nuova prestazione", 0, true},
    {"ActionNewTerEstet", "Nuova Terapia", "Nuova Terapia", 0, false},
    {"ActionTerNew", "Nuova", "Nuova Prestazione", 0, true},
    {"ActionModTerapie", "Modifica", "Modifica prestazione", 0, true},
    {"ActionModTerEstet", "Modifica", "Modifica Terapia", 0, false},
    {"ActionDelTer", "Elimina", "Elimina prestazione", 0, true},
    {"ActionTerDel", "Elimina", "Elimina Prestazione", 0, true},
    {"ActionEscludi", "Escludi", "Escludi dal preventivo", 1, true},
    {"ActionTerNonAccettata", "Non Accettata", nullptr, 2, true},
    {"ActionTerEscNonAccet", "Esclusa e Non Accettata", nullptr, 3, true},
    {"ActionTerEscNonVisibile", "Esclusa e Non Visibile", nullptr, 4, true},
    {"ActionFattoTer", "Fatto/Da fare", "Fatto/Da fare", 0, true},
    {"ActionInCorsoTer", "In Lavorazione", "In Lavorazione", 2, true},
    {"ActionTerFatteAll", "Metti tutto in fatto", nullptr, 0, true},
    {"ActionAddAllegato", "Agg. Allegato", "Aggiungi allegato", 0, true},
    {"ActionElencoAllegati", "Allegati", "Elenco allegati", 0, true},
};

}  // namespace

using clinsteps::finally;

void TDMClt::BindTherapyCommands() {
  // A second connection would run a command twice per click, and the toggles would undo
  // themselves.
  if (FTherapyCommandsBound) return;
  FTherapyCommandsBound = true;
  for (const TherapyCommand& c : kTherapyCommands) {
    QAction* a = Action(QString::fromLatin1(c.name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(c.caption));
    if (c.hint) a->setToolTip(QString::fromUtf8(c.hint));
    a->setProperty("Tag", c.tag);
    if (c.category) a->setProperty("Category", QStringLiteral("Clinica"));
    const QString name = QString::fromLatin1(c.name);
    connect(a, &QAction::triggered, this, [this, a, name] {
      // The tag, like the zone below, is read when the action fires, so a value set on the action
      // after binding is the one used.
      const int tag = a->property("Tag").toInt();
      guarded([&] {
        // The prefix tests cover the variants for both kinds of chart: "ActionNewTer" also matches
        // ActionNewTerEstet, and "ActionMod" matches both modify actions.
        if (name.startsWith(QLatin1String("ActionNewTer")) || name == QLatin1String("ActionTerNew"))
          ActionNewTerExecute(a->property("Zona").toString());
        else if (name.startsWith(QLatin1String("ActionMod")))
          ActionModTerapieExecute();
        else if (name == QLatin1String("ActionDelTer") || name == QLatin1String("ActionTerDel"))
          ActionDelTerExecute();
        else if (name == QLatin1String("ActionEscludi") || name.startsWith(QLatin1String("ActionTerEsc")) ||
                 name == QLatin1String("ActionTerNonAccettata"))
          ActionEscludiExecute(tag);
        else if (name == QLatin1String("ActionTerFatteAll"))
          ActionFattoTerExecute(tag, true);
        else if (name == QLatin1String("ActionFattoTer") || name == QLatin1String("ActionInCorsoTer"))
          ActionFattoTerExecute(tag);
        else if (name == QLatin1String("ActionAddAllegato"))
          ActionAddAllegatoExecute();
        else
          ActionElencoAllegatiExecute();
      });
    });
  }
}

// --- price list

void TDMClt::AssegnaPrezziario() {
  QString name;
  // With departments switched on, an operator without the admin state gets the first price list,
  // and the folder, the patient and the module are not consulted.
  const bool departments = OPAv() && FieldText(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") &&
                           !FRecOp.State.contains(TOpState::admin);
  // Moves MemDBCod to its first row; the name is empty while that table is closed.
  auto firstList = [this] {
    if (!MemDBCod->active()) return QString();
    MemDBCod->first();
    return FieldText(MemDBCod, "NOME");
  };
  if (departments) {
    name = firstList();
  } else {
    if (!IBModuliDef->active()) IBModuliDef->open();
    // The locate does double duty: it tells whether the folder's module exists and leaves
    // IBModuliDef on its row, from which the last fallback below reads the price list.
    const bool moduleRow = IBCart->active() && !IBCart->isEmpty() &&
                           IBModuliDef->locate(QStringLiteral("MODULO"), FieldInt(IBCart, "MODULO"));
    // The first name found wins: the folder's own, the patient's, the one of the patient's
    // agreement, and last the one of the folder's module.
    name = FieldText(IBCart, "PREZZIARIO");
    if (name.isEmpty()) name = FieldText(IBAn, "PREZZIARIO");
    const QString agreement = FieldText(IBAn, "CONVENZIONATO");
    if (name.isEmpty() && !agreement.isEmpty()) {
      db::Query q(IBDatabaseConfig, IBTransactionConfig);
      IBTransactionConfig->startIfNeeded();
      q.setSQL(QStringLiteral("select PREZZIARIO from CONVENZIONI where DESCRIZIONE = :DESCRIZIONE"));
      q.bind(QStringLiteral("DESCRIZIONE"), agreement);
      const QString list = q.scalar().toString().trimmed();
      // The agreement's list is accepted only if MemDBCod knows it by name; otherwise the search
      // goes on to the module.
      if (!list.isEmpty() && MemDBCod->active() && MemDBCod->locate(QStringLiteral("NOME"), list)) name = list;
    }
    if (name.isEmpty() && moduleRow) name = FieldText(IBModuliDef, "PREZZIARIO");
  }
  // A name starting with an asterisk is kept only when USE_GDB_COD_EXTERNAL is "1"; in other cases
  // the first list replaces it.
  if (name.startsWith(QLatin1Char('*')) && FieldText(IBIMP_CLIN, "USE_GDB_COD_EXTERNAL") != QLatin1String("1"))
    name = firstList();
  // The post is spared when the list is already the current one. An open MemCurPrezz with an empty
  // name is still written, even if the names compare equal.
  if (name == Prezzario() && (!MemCurPrezz->active() || !FieldText(MemCurPrezz, "Nome").isEmpty())) return;
  if (!MemCurPrezz->active()) MemCurPrezz->open();
  // MemCurPrezz is kept to a single row: appended the first time, overwritten afterwards.
  if (MemCurPrezz->isEmpty())
    MemCurPrezz->append();
  else
    MemCurPrezz->edit();
  MemCurPrezz->fieldByName(QStringLiteral("Nome")).setAsString(name.trimmed());
  MemCurPrezz->post();
}

// --- new and modify

void TDMClt::ActionNewTerExecute(const QString& zone) {
  TClinList* list = cxDBTreeListClin.data();
  // While a registered chart has not finished loading, the command is ignored without a message.
  if (list && list->ChartRegistered && !list->ChartLoaded) return;
  if (ReadOnly()) {
    ui::showMessage(PatientHeldElsewhere
                        ? QStringLiteral("Cartella clinica in uso.\rImpossibile effettuare modifiche")
                        : QStringLiteral("La cartella è stata messa in Ciclo di cure finito.\rNon è possibile aggiungere prestazioni"));
    return;
  }
  if (list) list->BeginUpdate();
  // Ends the update on the way out, also when the form throws; without it the list would stay
  // frozen.
  const auto end = finally([list] {
    if (list) list->EndUpdate();
  });
  ps.SetPrezziCartella(*IBCart);
  // With no zone given, "GL" is used.
  Terapie(zone.isEmpty() ? QStringLiteral("GL") : zone);
}

void TDMClt::Terapie(const QString& zone) {
  // The price list is settled before the form is created, so that the form starts with the right
  // one.
  AssegnaPrezziario();
  std::unique_ptr<ITerapieForm> form = DMDialogs().TerapieFrm();
  if (!zone.isEmpty()) form->SetZona(zone);
  if (OPAv() && (FRecOp.State.contains(TOpState::NoTogliFatto) || FRecOp.State.contains(TOpState::noTerPrez)))
    form->HidePriceRow();
  form->Execute();
  // The form is destroyed before the totals are worked out, so that nothing it does while closing
  // comes after them.
  form.reset();
  RecalcChartTotals();
}

void TDMClt::ActionModTerapieExecute() {
  if (!CanModPrestazione()) return;
  // With no row to modify, or one whose AUTOID is still 0, the command turns into entering a new
  // treatment.
  if (!IBClin->active() || IBClin->isEmpty() || autoId(*IBClin) == 0) {
    ActionNewTerExecute();
    return;
  }
  ModificaTerapia(ColumnText(*IBClin, "PROGRESSIVO").toInt() != 0);
}

void TDMClt::ModificaTerapia(bool attached) {
  // The values that bear on the totals are noted before the dialog opens; comparing them
  // afterwards decides whether a recalculation is needed.
  const QString prezzo = ColumnText(*IBClin, "PREZZO"), prezzoSc = ColumnText(*IBClin, "PREZZOSC"), stato = ColumnText(*IBClin, "STATO"),
                fatto = ColumnText(*IBClin, "FATTO");
  ps.SetPrezziCartella(*IBCart);
  std::unique_ptr<IModTerapieDialog> dlg = DMDialogs().ModTerapie();
  const QString grid = QStringLiteral("cxDBVerticalGrid1");
  // An attached row takes its tooth and therapy from the main row, so the two stay locked.
  if (attached)
    for (const char* f : {"Dente", "TERAPIA"}) dlg->SetRowEditable(grid + QString::fromLatin1(f), false);
  if (OPAv()) {
    const TOpStateSet& s = FRecOp.State;
    // This restriction concerns treatments that are not done and belong to another operator.
    if (s.contains(TOpState::opClinBlocca) && fatto != QLatin1String("1") &&
        ColumnText(*IBClin, "DOTTORE") != FRecOp.Sigla) {
      // In the mask, character 1 set to '1' locks the rows with tag 0, and a '1' further on opens
      // the row of that position again. With "1010" these rows are locked and only the one named
      // by ClinMaskFieldName(3) is reopened. Rows with another tag are left alone.
      const QString& mask = FRecOp.clinCampi;
      if (mask.startsWith(QLatin1Char('1')))
        for (const QString& row : dlg->RowNames())
          if (dlg->RowTag(row) == 0) dlg->SetRowEditable(row, false);
      for (int i = 2; i <= mask.size(); ++i) {
        if (mask.at(i - 1) != QLatin1Char('1')) continue;
        const QString row = grid + ClinMaskFieldName(i);
        if (dlg->RowTag(row) == 0) dlg->SetRowEditable(row, true);
      }
    }
    if (s.contains(TOpState::opClinNoDate))
      for (const char* f : {"Data", "DATAFATTO"}) dlg->SetRowEditable(grid + QString::fromLatin1(f), false);
    // An empty consolidation date, like an empty done date, reads as the day zero of the stored dates.
    const QDate zero(1899, 12, 30);
    ds::Field* consolidated =
        IBImpCont && IBImpCont->active() ? IBImpCont->findField(QStringLiteral("DATA_CONSOLID")) : nullptr;
    const QDate until = consolidated && !consolidated->isNull() ? consolidated->asDate() : zero;
    ds::Field& doneField = IBClin->fieldByName(QStringLiteral("DATAFATTO"));
    const QDate done = doneField.isNull() ? zero : doneField.asDate();
    // A done treatment is closed once the consolidation date reaches its done date: consolidated
    // on 31 January, one done on 15 January is locked and one done on 1 February is not. If both
    // dates are empty, both stand at day zero and the row is locked.
    if (fatto == QLatin1String("1") && !s.contains(TOpState::admin) && until >= done)
      for (const char* f : {"Dottore", "DataFatto", "Prezzo"}) dlg->SetRowEditable(grid + QString::fromLatin1(f), false);
  }
  {
    // The dialog is gone before the row is examined below, also when Execute throws.
    const auto cleanup = finally([&dlg] { dlg.reset(); });
    dlg->Execute();
  }
  // Whatever the dialog left unposted is dropped; for a row appended by ActionAddAllegatoExecute
  // this removes the row itself.
  if (IBClin->isEditing()) IBClin->cancel();
  const bool stateChanged = ColumnText(*IBClin, "STATO") != stato;
  if (ColumnText(*IBClin, "PREZZO") != prezzo || ColumnText(*IBClin, "PREZZOSC") != prezzoSc || stateChanged ||
      ColumnText(*IBClin, "FATTO") != fatto)
    RicalcoloTotali();
  if (stateChanged)
    if (TClinList* list = cxDBTreeListClin.data(); list && list->ChartRegistered) emit list->ChartReloadRequested();
}

// Rereads the chart from the database and returns to the same row by AUTOID, because reopening
// loses the position. On an attached row it does nothing and returns false.
bool TDMClt::RefreshAllegati() {
  if (!IBClin->active() || ColumnText(*IBClin, "PROGRESSIVO").toInt() != 0) return false;
  const int id = autoId(*IBClin);
  IBClin->close();
  IBClin->open();
  IBClin->locate(QStringLiteral("AUTOID"), id);
  return true;
}

// --- delete

void TDMClt::DeleteAttachedRows(int mainId) {
  // PROGRESSIVO 0 marks the main rows, so running the loop with 0 would delete the main therapies
  // themselves. The search starts afresh after each removal because removing moves the cursor.
  if (mainId == 0) return;
  while (IBClin->locate(QStringLiteral("PROGRESSIVO"), mainId)) IBClin->remove();
}

void TDMClt::ActionDelTerExecute() {
  if (!CanModPrestazione()) return;
  if (!IBClin->active() || IBClin->isEmpty()) return;
  TClinList* list = cxDBTreeListClin.data();
  if (list) list->BeginUpdate();
  IBClin->setTag(1);
  // Runs on each exit below, also after a refused confirmation. The order counts: the deletions
  // are committed, the datasets reopened, and only then are the totals taken from the fresh rows
  // and the list released.
  const auto end = finally([this, list] {
    IBClin->setTag(0);
    if (db::Transaction* tr = IBClin->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
    IBClin->close();
    IBClin->open();
    IBSClin->close();
    IBSClin->open();
    RicalcoloTotali();
    if (list) list->EndUpdate();
  });
  if (list && list->SelectionCount() > 1) {
    if (!ui::confirm(QStringLiteral("Cancellare le prestazioni selezionate"))) return;
    // A copy, so that a selection changing while rows disappear does not disturb the loop.
    const QList<int> ids = list->SelectedIds;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
      if (!IBClin->locate(QStringLiteral("AUTOID"), *it)) continue;  // gone with its main row
      IBClin->remove();
      DeleteAttachedRows(*it);
    }
    return;
  }
  if (!ui::confirm(LoadLocalizedString(45002))) return;
  // A treatment tied to a payment or an invoice needs a second confirmation.
  const bool linked = !ColumnText(*IBClin, "IDPAG").isEmpty() || !ColumnText(*IBClin, "IDFATT").isEmpty();
  if (linked && !ui::confirm(LoadLocalizedString(45003))) return;
  // Key and kind are read before the removal, after which the cursor stands elsewhere.
  const int id = autoId(*IBClin);
  const bool main = ColumnText(*IBClin, "PROGRESSIVO").toInt() == 0;
  IBClin->remove();
  // The attached rows go with their main row: left behind they would still count in the totals.
  if (main) DeleteAttachedRows(id);
}

// --- exclude

void TDMClt::ToggleExcludedState(int tag) {
  const QString fatto = ColumnText(*IBClin, "FATTO");
  // A treatment done or in progress cannot be excluded, with the exception of tag 4.
  if (!fatto.isEmpty() && fatto != QLatin1String("0") && tag != 4) {
    ui::showMessage(QStringLiteral("Impossibile escludere la prestazione ") + ColumnText(*IBClin, "TERAPIA") +
                    QStringLiteral(" perchè messa in fatto o in lavorazione"));
    return;
  }
  ps.SetPrezziCartella(*IBCart);
  IBClin->setTag(-1);
  // Takes the tag back also when the edit or the post throws.
  const auto reset = qScopeGuard([this] { IBClin->setTag(0); });
  const int stato = ColumnText(*IBClin, "STATO").toInt();
  IBClin->edit();
  // Any state other than 0 goes back to 0, whichever command was used: with STATO 3, tag 1 first
  // gives 0 and only a second run gives 1.
  SetColumn(*IBClin, "STATO", stato != 0 ? 0 : tag);
  IBClin->post();
}

void TDMClt::ActionEscludiExecute(int tag) {
  if (!CanModPrestazione()) return;
  if (!IBClin->active() || IBClin->isEmpty()) return;
  const int current = autoId(*IBClin);
  TClinList* list = cxDBTreeListClin.data();
  if (list) list->BeginUpdate();
  const auto end = finally([list] {
    if (list) list->EndUpdate();
  });
  // Works on the current row, then on its attached rows, each according to its own STATO. The loop
  // ends at the first row with another PROGRESSIVO, so it counts on attached rows standing next to
  // each other.
  auto withAttached = [this, tag](int mainId) {
    ToggleExcludedState(tag);
    if (!IBClin->locate(QStringLiteral("PROGRESSIVO"), mainId)) return;
    for (; !IBClin->eof() && ColumnText(*IBClin, "PROGRESSIVO").toInt() == mainId; IBClin->next()) ToggleExcludedState(tag);
  };
  if (list && list->SelectionCount() > 1) {
    const QList<int> ids = list->SelectedIds;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
      // Selected attached rows are skipped because they follow their main row; handled twice, they
      // would return to their old state.
      if (!IBClin->locate(QStringLiteral("AUTOID"), *it) || ColumnText(*IBClin, "PROGRESSIVO").toInt() != 0) continue;
      withAttached(*it);
    }
  } else {
    withAttached(current);
  }
  RicalcoloTotali();
  // The loops above moved the cursor; the row that was current at the start becomes current again.
  IBClin->locate(QStringLiteral("AUTOID"), current);
  if (tag == 4 && list && DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) emit list->ChartRebuildRequested();
}

// --- done

void TDMClt::ActionFattoTerExecute(int tag, bool all) {
  if (!CanModPrestazione()) return;
  if (!IBClin->active() || IBClin->isEmpty()) return;
  if (FieldInt(IBImpCont, "BloccaClinNoCF") == 1) {
    static const std::pair<const char*, const char*> required[] = {{"NOME", "Nome"},        {"CF", "Codice Fiscale"},
                                                                   {"CITTA", "Città"},      {"PROVINCIA", "PROVINCIA"},
                                                                   {"CAP", "CAP"},          {"INDIRIZZO", "Indirizzo"}};
    // The first empty field in the order of the table stops the command, and the message names it.
    for (const auto& [column, label] : required)
      if (FieldText(IBAn, column).isEmpty())
        throw lm::Error(QStringLiteral("Dati anagrafici incampleti. Manca il campo ") + QString::fromUtf8(label) +
                        QStringLiteral(". Impossibile eseguire l'operazione"));
  }
  // This is the ninth character of the mask, counting as ModificaTerapia does. A mask shorter than
  // that gives an empty text, which is not "0", so the command goes on.
  if (OPAv() && FRecOp.State.contains(TOpState::opClinBlocca) && FRecOp.clinCampi.mid(8, 1) == QLatin1String("0") &&
      ColumnText(*IBClin, "DOTTORE") != FRecOp.Sigla)
    return;
  TClinList* list = cxDBTreeListClin.data();
  const int selected = SelectedClinRows(list);
  if (!all && selected > 1 && !ui::confirm(QStringLiteral("Vuoi variare Fatto/Da Fare delle prestazioni selezionate?")))
    return;
  const bool inProgress = tag == 2;
  IsFattoToggling = true;
  int remembered = autoId(*IBClin);
  // With the chart open and no multiple selection the list is detached from its data source;
  // otherwise its updates are held. The choice is stored because the closing step must undo the
  // same one.
  const bool detach = list && DocumentWindowOf(TDocumentWindowKind::ClinicalChart) && selected <= 1;
  if (list) {
    if (detach)
      list->SetDataSourceAttached(false);
    else
      list->BeginUpdate();
  }
  const auto end = finally([this, list, detach] {
    if (list) {
      if (detach)
        list->SetDataSourceAttached(true);
      else
        list->EndUpdate();
    }
    IsFattoToggling = false;
  });
  if (all) {
    // The folder's done totals are posted once, after the last row (also on failure):
    // each row's own post still commits at once.
    FFolderPostDeferred = true;
    // The flag is cleared before the folder is posted. Declared ahead of the guard for the
    // controls, this one runs after it, so the controls are live again when the folder is written.
    const auto folder = finally([this] {
      FFolderPostDeferred = false;
      PostFolderEdits();
    });
    IBClin->disableControls();
    const auto enable = qScopeGuard([this] { IBClin->enableControls(); });
    for (IBClin->first(); !IBClin->eof(); IBClin->next()) {
      // Attached rows are left to ToggleDoneRow, and rows already done or with a STATO other than
      // 0 are not touched. A row in progress does qualify and becomes done.
      if (ColumnText(*IBClin, "PROGRESSIVO").toInt() != 0 || ColumnText(*IBClin, "FATTO") == QLatin1String("1") ||
          ColumnText(*IBClin, "STATO").toInt() != 0)
        continue;
      const int id = autoId(*IBClin);
      ToggleDoneRow(false);
      // ToggleDoneRow may end on an attached row; going on from there would make the loop skip or
      // repeat rows.
      IBClin->locate(QStringLiteral("AUTOID"), id);
    }
  } else if (selected > 1) {
    const QList<int> ids = list->SelectedIds;
    // After a multiple change the first selected row becomes the current one.
    remembered = ids.first();
    for (int id : ids)
      if (IBClin->locate(QStringLiteral("AUTOID"), id) && ColumnText(*IBClin, "PROGRESSIVO").toInt() == 0)
        ToggleDoneRow(inProgress);
  } else {
    ToggleDoneRow(inProgress);
  }
  IBClin->locate(QStringLiteral("AUTOID"), remembered);
  const int mainId = ColumnText(*IBClin, "PROGRESSIVO").toInt();
  const QString fatto = ColumnText(*IBClin, "FATTO");
  // An attached row that is done or in progress pulls along a main row still at "0": with main row
  // 10 at "0" and its attached row 11 just set to "1", row 10 becomes "2".
  if (mainId != 0 && (fatto == QLatin1String("1") || fatto == QLatin1String("2")) &&
      IBClin->locate(QStringLiteral("AUTOID"), mainId) && ColumnText(*IBClin, "FATTO") == QLatin1String("0")) {
    MarkMainRowInProgress();
    IBClin->locate(QStringLiteral("AUTOID"), remembered);
  }
  ds::Field* prevConv = IBCart->active() ? IBCart->findField(QStringLiteral("PREVCONV")) : nullptr;
  // In the other cases the sums that SetRowDoneState kept up to date stand without a full
  // recalculation.
  if (OPAv() || (prevConv && !prevConv->asCurrency().isZero())) RicalcoloTotali();
}

void TDMClt::MarkMainRowInProgress() {
  // The main row follows its attached row; the propagation trigger must not send
  // "2" back down to the other attached rows. The switch lives in the transaction,
  // which commit retaining keeps: it is cleared before the commit, also on failure.
  db::Transaction* tr = IBClin->transaction();
  // The switch belongs to one transaction, so that transaction must be running before it is set,
  // and the post below has to use the same one.
  tr->startIfNeeded();
  auto context = [this, tr](bool on) {
    db::Query q(IBClin->database(), tr);
    q.setSQL(on ? QStringLiteral("select rdb$set_context('USER_TRANSACTION', :N, '1') from rdb$database")
                : QStringLiteral("select rdb$set_context('USER_TRANSACTION', :N, null) from rdb$database"));
    q.bind(QStringLiteral("N"), QString::fromLatin1(dbcheck::NoDonePropagationVariable));
    q.scalar();
  };
  context(true);
  {
    // Takes the tag back and drops a half-made edit before the switch is cleared. The block around
    // it ends before the commit, which puts the clearing in the right place.
    const auto reset = qScopeGuard([&] {
      IBClin->setTag(0);
      if (IBClin->isEditing()) IBClin->cancel();
      try {
        context(false);
      } catch (const std::exception& e) {
        // The switch cannot be trusted to be off: drop the transaction's work rather than keep it on.
        WriteLogLine(QStringLiteral("Propagazione del fatto non ripristinata: %1").arg(ds::errorText(e)),
                     QStringLiteral("messaggi"));
        tr->rollback();
      }
    });
    IBClin->setTag(-100);
    IBClin->edit();
    SetColumn(*IBClin, "FATTO", QStringLiteral("2"));
    IBClin->post();
  }
  // The rollback above may have ended the transaction, in which case there is nothing to commit.
  if (tr->inTransaction()) tr->commitRetaining();
}

void TDMClt::ToggleDoneRow(bool inProgress) {
  // An operator with this state may mark a treatment as done but not take that back.
  if (OPAv() && FRecOp.State.contains(TOpState::NoTogliFatto) && ColumnText(*IBClin, "FATTO") == QLatin1String("1")) {
    QApplication::beep();
    return;
  }
  ps.SetPrezziCartella(*IBCart);
  const int id = autoId(*IBClin);
  // The empty filter means that the row is changed whatever its present value.
  SetRowDoneState(QString(), inProgress);
  IBClin->locate(QStringLiteral("AUTOID"), id);
  const QString fatto = ColumnText(*IBClin, "FATTO");
  if (fatto == QLatin1String("1")) {
    // Marking a treatment as done reopens a folder that was set inactive, unless
    // STATO_CLINICA_AUTO is other than 0.
    if (FieldInt(IBIMP_CLIN, "STATO_CLINICA_AUTO") == 0 && FieldText(IBCart, "DISATTIVA") != QLatin1String("0")) {
      IBCart->setTag(-1);
      const auto reset = qScopeGuard([this] { IBCart->setTag(0); });
      IBCart->edit();
      SetColumn(*IBCart, "DISATTIVA", QStringLiteral("0"));
      IBCart->post();
      ui::showMessage(QStringLiteral(
          "La Cartella Clinica è stata messa in Ciclo di Cure Aperto, perchè una prestazione è stata messa in fatto"));
    }
    const int progressivo = ColumnText(*IBClin, "PROGRESSIVO").toInt();
    // For an attached row the phase is the distance between the two keys: row 103 attached to 100
    // gives 3. A main row gives 0.
    ScaricaMagazzino(ColumnText(*IBClin, "TERAPIA"), ColumnText(*IBClin, "DOTTORE"), progressivo != 0 ? id - progressivo : 0);
    if (FieldText(IBIMP_CLIN, "PRESTAZIONI_DOCF") == QLatin1String("1"))
      TrovaDocumento(ColumnText(*IBClin, "TERAPIA"), QStringLiteral("ID_DOC2"));
  }
  if (!IBClin->locate(QStringLiteral("PROGRESSIVO"), id)) return;
  for (; !IBClin->eof() && ColumnText(*IBClin, "PROGRESSIVO").toInt() == id; IBClin->next()) {
    const int attached = autoId(*IBClin);
    // The main row's new value serves as filter: an attached row that already has it is left
    // alone, where a plain toggle would turn a "1" back into "0".
    SetRowDoneState(fatto, inProgress);
    // Changing the row may move the cursor, and next() has to start from the row just handled.
    IBClin->locate(QStringLiteral("AUTOID"), attached);
  }
}

void TDMClt::SetRowDoneState(const QString& filter, bool inProgress) {
  const QString fatto = ColumnText(*IBClin, "FATTO");
  if (!filter.isEmpty() && fatto == filter) return;
  const QDate start = ps.datainit.isValid() ? ps.datainit.date() : QDate();
  const QDate data = IBClin->fieldByName(QStringLiteral("DATA")).asDate();
  // If either date is missing, the treatment counts as belonging to the current quote.
  const bool beforeQuote = start.isValid() && data.isValid() && data < start;
  if (beforeQuote)
    ui::showMessage(QStringLiteral("Si sta variando il Fatto di una prestazione precedente\r\nalla data di inizio del "
                                   "preventivo.\r\n\rL'importo del saldo non viene variato"));
  const int stato = ColumnText(*IBClin, "STATO").toInt();
  // States 2 and 3 cannot be marked, except when the row follows a main row that is now done. The
  // check comes before the edit, so a refusal leaves the row unchanged.
  if (filter != QLatin1String("1") && (stato == 2 || stato == 3))
    throw lm::Error(QStringLiteral("la prestazione ") + ColumnText(*IBClin, "TERAPIA") +
                    QStringLiteral(" non può essere messa in fatto perchè non accettata"));
  IBClin->edit();
  // The in-progress command writes "2" whatever was there; the other one turns "1" into "0", and
  // "0", "2" or empty into "1".
  const QString next = inProgress ? QStringLiteral("2") : fatto == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
  SetColumn(*IBClin, "FATTO", next);
  if (stato == 0 && !beforeQuote) {
    const bool wasDone = fatto == QLatin1String("1"), isDone = next == QLatin1String("1");
    // Only entering or leaving "1" changes the sums. With PREZZO 100 and PREZZOSC 80, going from
    // "0" to "1" adds 80 to CureFatteSC and 100 to CureFattenosc, going back takes them off, and
    // "0" to "2" changes neither.
    if (wasDone != isDone) {
      const Currency sc = IBClin->fieldByName(QStringLiteral("PREZZOSC")).asCurrency();
      const Currency list = IBClin->fieldByName(QStringLiteral("PREZZO")).asCurrency();
      if (isDone) {
        ps.CureFatteSC += sc;
        ps.CureFattenosc += list;
      } else {
        ps.CureFatteSC -= sc;
        ps.CureFattenosc -= list;
      }
    }
    // The folder's figures are skipped only when a row that was not done goes to "2"; from "1" to
    // "2" the sums have just dropped and must be written.
    if (!(fatto != QLatin1String("1") && next == QLatin1String("2"))) {
      if (!IBCart->isEditing()) IBCart->edit();
      IBCart->fieldByName(QStringLiteral("CUREFATTE")).setAsCurrency(ps.CureFattenosc);
      IBCart->fieldByName(QStringLiteral("CUREMATURATE")).setAsCurrency(ps.CureMaturate());
    }
    if (FieldText(IBCart, "CLIN_SCAD") == QLatin1String("0")) {
      if (!IBCart->isEditing()) IBCart->edit();
      // The matured amount less the payments on account: 80 matured and 50 paid give 30.
      IBCart->fieldByName(QStringLiteral("SALDOPARZIALE"))
          .setAsCurrency(ps.CureMaturate() - IBCart->fieldByName(QStringLiteral("ACCONTI")).asCurrency());
    }
  }
  // When the whole chart is marked as done, the folder stays in edit and ActionFattoTerExecute
  // posts it once at the end.
  if (!FFolderPostDeferred) PostFolderEdits();
  if (IBClin->isEditing()) IBClin->post();
}

void TDMClt::PostFolderEdits() {
  // The casts give the three pointers one common type, which the braced list needs. Datasets that
  // are closed or not being edited are passed over.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBCart), static_cast<ds::DataSet*>(IBCartNote),
                         static_cast<ds::DataSet*>(IBCartNoteCont)})
    if (d->active() && d->isEditing()) d->post();
}

// --- attached rows

void TDMClt::ActionAddAllegatoExecute() {
  if (!CanModPrestazione()) return;
  if (!IBClin->active() || IBClin->isEmpty()) return;
  if (OPAv() && !FRecOp.State.contains(TOpState::noClinico) && FRecOp.State.contains(TOpState::opClinBlocca) &&
      ColumnText(*IBClin, "DOTTORE") != FRecOp.Sigla)
    throw lm::Error(QStringLiteral("Utente non abilitato all'operazione"));
  // These values are read before the append, which makes a new, blank row the current one.
  const int id = autoId(*IBClin);
  const QString tooth = ColumnText(*IBClin, "DENTE"), therapy = ColumnText(*IBClin, "TERAPIA");
  IBClin->append();
  // Holding the main row's key here is what makes the new row an attached one.
  SetColumn(*IBClin, "PROGRESSIVO", id);
  SetColumn(*IBClin, "DENTE", tooth);
  SetColumn(*IBClin, "TERAPIA", therapy);
  // The row is still unposted at this point; if the dialog does not post it, ModificaTerapia
  // cancels it.
  ModificaTerapia(true);
}

void TDMClt::ActionElencoAllegatiExecute() {
  if (!IBClin->active() || IBClin->isEmpty()) return;
  // Closed before the parameters change, so that the opening below runs the query with the new
  // patient, folder and main row.
  IBClinAll->close();
  IBClinAll->setParam(QStringLiteral("CODICE_CLIENTE"), IBClin->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  IBClinAll->setParam(QStringLiteral("NUMERO_CARTELLA"), IBClin->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  IBClinAll->setParam(QStringLiteral("PROGRESSIVO"), autoId(*IBClin));
  IBClinAll->open();
  // Declared before the dialog and therefore run after the dialog is destroyed, so the dialog does
  // not lose its dataset while it is alive.
  const auto close = finally([this] { IBClinAll->close(); });
  std::unique_ptr<ITerAllegateDialog> dlg = DMDialogs().TerAllegate();
  // An operator who may not take back a done treatment may not delete attached rows from this list
  // either.
  dlg->SetDeleteEnabled(!(OPAv() && FRecOp.State.contains(TOpState::NoTogliFatto)));
  dlg->SetFattoEnabled(!ReadOnly());
  dlg->Execute();
}

// --- services of later subsystems

void TDMClt::ScaricaMagazzino(const QString& therapy, const QString& op, int phase) {
  // Stock is unloaded only when the setting is exactly 1; with other values the call from
  // ToggleDoneRow has no effect.
  if (FieldInt(IBIMP_CLIN, "MAGAZ_AUTO") != 1) return;
  chartrows::ScaricaMagazzinoTerapia(quintptr(IBDatabaseConfig), FieldText(IBAn, "ALL_COG"), therapy, op, phase);
}

