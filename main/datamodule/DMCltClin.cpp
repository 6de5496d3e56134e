// Chart rows: the rules every edit of a CLINICA row passes, whoever makes it
// (defaults, operator, right to change, discounted price, done date, diary line,
// automatic operator assignment, reload after a deletion).
#include <QApplication>
#include <QDate>
#include <QScopeGuard>
#include <QTextEdit>

#include "CloudLink.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltClinSteps.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DiaryLine.h"
#include "DocumentWindows.h"
#include "DMTableSql.h"
#include "MemDataSet.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "Window.h"

namespace {

// The folder modules whose chart rows the main program's own chart shows.
bool mainChartModule(int module) { return module == 1 || module == 4 || module == 7; }

// Commits but keeps the transaction going, so the open datasets can go on using it. Nothing
// happens while commits are held or when no transaction is active.
void commitRetaining(ds::SqlDataSet* d) {
  if (clinsteps::commitsHeld(*d)) return;  // the treatment's last row commits them all
  if (db::Transaction* tr = d->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace

void TDMClt::WireClin() {
  IBClinAll->setSelectSQL(QStringLiteral(
      "select * from CLINICA where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA AND "
      "PROGRESSIVO = :PROGRESSIVO"));
  MakeTableWritable(*IBClinAll, QStringLiteral("CLINICA"));
  // With the dataset's own commit off, IBClinAfterPost does the commit, and that path respects a
  // commit held until a treatment's last row.
  IBClinAll->setCommitOnPost(false);
  for (ds::SqlDataSet* d : {IBClin, IBClinAll}) {
    d->onNewRecord = [this](ds::DataSet& row) { IBClinNewRecord(row); };
    d->afterPost = [this](ds::DataSet& row) { IBClinAfterPost(row); };
    d->afterDelete = [this](ds::DataSet& row) { IBClinAfterDelete(row); };
    d->beforeDelete = [this](ds::DataSet& row) { IBClinBeforeDelete(row); };
  }
  // Only IBClin gets the edit and before-post rules; IBClinAll shares just the handlers bound in
  // the loop above.
  IBClin->beforeEdit = [this](ds::DataSet& row) { IBClinBeforeEdit(row); };
  IBClin->afterEdit = [this](ds::DataSet& row) { IBClinAfterEdit(row); };
  IBClin->beforePost = [this](ds::DataSet& row) { IBClinBeforePost(row); };
  // The prepared identity statement never outlives the rows' file: a file change closes them first.
  IBClin->afterClose = [this](ds::DataSet&) { FClinIdQuery.reset(); };
  // The registry shares this handler for the check on the right to delete; the handler returns
  // before the chart-row rules when the dataset is IBAn.
  IBAn->beforeDelete = [this](ds::DataSet& row) { IBClinBeforeDelete(row); };
  // The price list in use: its one row's Nome sets Prezzario.
  MemCurPrezz->addField(QStringLiteral("Nome"), ds::FieldType::String, 40);
  MemCurPrezz->setFieldChangeHandler(QStringLiteral("Nome"), [this](ds::Field& f) { SetPrezzario(f.asString()); });
  BindTherapyCommands();
  BindChartRowCommands();
}

// --- events

void TDMClt::IBClinNewRecord(ds::DataSet& row) {
  // The row joins the folder IBCart stands on, so IBCart must be open on the right folder before a
  // row is added.
  SetColumn(row, "CODICE_CLIENTE", IBCart->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  SetColumn(row, "NUMERO_CARTELLA", IBCart->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  // No trigger numbers chart rows: the row takes its identity when it is made.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&row); s && s->database() && s->database()->connected())
    SetColumn(row, "AUTOID", s == IBClin ? NextClinId(*s)
                                         : db::generatorValue(s->database(), s->transaction(),
                                                              QStringLiteral("COD_CLIN_GEN"), 1));
  SetColumn(row, "DATA", QDate::currentDate());
  // Zero marks a main row; an attached row carries the AUTOID of its main row here, which is what
  // HasAttachedRows looks for.
  SetColumn(row, "PROGRESSIVO", 0);
  SetColumn(row, "FATTO", QStringLiteral("0"));
  SetColumn(row, "STATO", 0);
  SetColumn(row, "CONVENZIONE", QStringLiteral("0"));
  // The counter moves before it is used: after 7 the new row gets 8. IBClinBeforeDelete takes the
  // step back when the row with the last number is deleted.
  ps.lastViewId += 1;
  SetColumn(row, "VIEWID", ps.lastViewId);
  AssegnaOpNewTer(row);
  if (OPAv()) SetColumn(row, "INSERITA_DA", FRecOp.Sigla);
}

// Picks the operator of a new row. The current operator wins when OPAv() holds, noClinico is not
// set and OP_NEWTER is 1; otherwise it is the folder's DOTTORE. If the choice is empty, OP_PRINC
// is used, so a folder without a doctor still gives the row that default.
void TDMClt::AssegnaOpNewTer(ds::DataSet& row) {
  const QString folderOp = FieldText(IBCart, "DOTTORE");
  QString op = folderOp;
  if (OPAv() && !FRecOp.State.contains(TOpState::noClinico) && FieldInt(IBIMP_CLIN, "OP_NEWTER") == 1)
    op = FRecOp.Sigla;
  if (op.isEmpty()) op = FieldText(IBIMP_CLIN, "OP_PRINC");
  SetColumn(row, "DOTTORE", op);
}

// The statement is built once and reused for the following rows. A generator step is not undone by
// a cancel or rollback, so gaps in AUTOID are normal.
int TDMClt::NextClinId(ds::SqlDataSet& rows) {
  if (!FClinIdQuery) {
    FClinIdQuery = std::make_unique<db::Query>(rows.database(), rows.transaction());
    FClinIdQuery->setSQL(QStringLiteral("SELECT GEN_ID(COD_CLIN_GEN, 1) FROM RDB$DATABASE"));
  }
  return FClinIdQuery->scalar().toInt();
}

bool TDMClt::CanModPrestazione() { return CanModPrestazione(*IBClin); }

// True means the change may go on. Only a done row (FATTO "1") of another operator is refused, and
// only for an operator with noModPrest outside a FATTO toggle. The message is shown here, so
// callers just stop.
bool TDMClt::CanModPrestazione(ds::DataSet& row) {
  if (!OPAv() || !FRecOp.State.contains(TOpState::noModPrest) || IsFattoToggling) return true;
  if (!row.active() || (row.isEmpty() && row.state() != ds::State::Insert) ||
      ColumnText(row, "FATTO") != QLatin1String("1"))
    return true;
  // The operator the row had before this edit (a change of operator inside the edit
  // does not count): the one remembered when the edit began, else the stored one.
  QString rowOp = ColumnText(row, "DOTTORE");
  if (row.state() == ds::State::Edit) {
    // An internal edit has set EditingTer_Id to 0, so it does not match the row and the stored
    // value from oldValue decides.
    if (&row == IBClin && EditingTer_Id == FieldInt(&row, "AUTOID")) rowOp = EditingTer_Op;
    else if (const ds::Field* f = row.findField(QStringLiteral("DOTTORE"))) rowOp = f->oldValue().toString().trimmed();
  }
  if (rowOp == FRecOp.Sigla) return true;
  ui::messageDlg(LoadLocalizedString(45031), ui::Kind::Information, {ui::Button::Ok}, ui::Button::Ok,
                 QStringLiteral("Errore"));
  return false;
}

void TDMClt::IBClinBeforeEdit(ds::DataSet& row) {
  if (row.tag() < 0) {
    EditingTer_Id = 0;  // an internal edit: the rules judge the row itself
    return;
  }
  // These values describe the row before the edit: IBClinBeforePost compares FATTO with them to
  // detect a change, and CanModPrestazione judges by the former operator.
  EditingTer_IsFatto = ColumnText(row, "FATTO");
  EditingTer_Op = ColumnText(row, "DOTTORE");
  EditingTer_Id = FieldInt(&row, "AUTOID");
}

// Takes back an edit that has just begun on a consolidated row. It applies only with a chart list
// present, OPAv() true and an operator who is not admin.
void TDMClt::IBClinAfterEdit(ds::DataSet& row) {
  TClinList* list = cxDBTreeListClin.data();
  if (!list || row.state() != ds::State::Edit || !OPAv() || FRecOp.State.contains(TOpState::admin)) return;
  ds::Field* consolidated = IBImpCont && IBImpCont->active() ? IBImpCont->findField(QStringLiteral("DATA_CONSOLID")) : nullptr;
  if (!consolidated || consolidated->isNull() || ColumnText(row, "FATTO") != QLatin1String("1")) return;
  ds::Field* done = row.findField(QStringLiteral("DATAFATTO"));
  // The consolidation day itself is locked: with DATA_CONSOLID on 31 March, a row done on 31 March
  // is refused and one done on 1 April can be edited.
  if (!done || done->isNull() || done->asDate() > consolidated->asDate()) return;
  emit list->CancelEditRequested();
  row.cancel();
  ui::showMessage(QStringLiteral("Il record è consolidato"));
}

void TDMClt::IBClinBeforePost(ds::DataSet& row) {
  // This check precedes the tag test, so internal edits pass it too. The cancel drops the pending
  // values, and the exception then stops the post.
  if (!CanModPrestazione(row)) {
    row.cancel();
    throw ds::Abort();
  }
  // A negative tag marks an internal edit, such as the one in AssegnaOpATerAll: price, state and
  // date are left exactly as the caller set them.
  if (row.tag() < 0) return;
  const bool inserting = row.state() == ds::State::Insert;
  const bool editing = row.state() == ds::State::Edit;
  ds::Field& prezzo = row.fieldByName(QStringLiteral("PREZZO"));
  ds::Field& prezzoSc = row.fieldByName(QStringLiteral("PREZZOSC"));
  // A zero PREZZOSC beside a non-zero PREZZO counts as not yet calculated. With PREZZO 100 and
  // CONVENZIONE "1" it becomes 100; otherwise the discount rule works it out. Edits are left alone
  // when ModCalcCureFatte is 2.
  if (prezzoSc.asCurrency().isZero() && !prezzo.asCurrency().isZero() && !(editing && ps.ModCalcCureFatte == 2)) {
    // The estimate grows by the full price, and before the discount is worked out, so ps already
    // includes the new row when ScontaSingoloImporto2 runs.
    if (inserting) ps.Preventivo += prezzo.asCurrency();
    prezzoSc.setAsCurrency(ColumnText(row, "CONVENZIONE") == QLatin1String("1")
                               ? prezzo.asCurrency()
                               : ps.ScontaSingoloImporto2(prezzo.asCurrency(), prezzo.asCurrency()));
  }
  const QString fatto = ColumnText(row, "FATTO");
  if (editing && fatto != EditingTer_IsFatto) {
    const QString before = EditingTer_IsFatto;
    // "2" is not a FATTO value but a mark for IBClinAfterPost that this post changed FATTO. The
    // former value is copied first because the tests below still need it.
    EditingTer_IsFatto = QStringLiteral("2");
    ds::Field* pagOp = row.findField(QStringLiteral("PAG_OP"));
    // A row that goes from done to not done with PAG_OP filled gets STATO 4. This must come before
    // the date step, which reads STATO and keeps DATAFATTO for such a row.
    if (pagOp && !pagOp->isNull() && before == QLatin1String("1") && fatto == QLatin1String("0")) SetColumn(row, "STATO", 4);
    ds::Field& done = row.fieldByName(QStringLiteral("DATAFATTO"));
    if (fatto == QLatin1String("1")) {
      // A done date already entered is kept; today only fills a missing one.
      if (done.isNull()) done.setValue(QDate::currentDate());
    } else if (ColumnText(row, "STATO") != QLatin1String("4")) {
      done.clear();
    }
  }
  if (editing) {
    // A done date in the future brings a warning only; the post goes on.
    ds::Field& done = row.fieldByName(QStringLiteral("DATAFATTO"));
    if (!done.isNull() && done.asDate() > QDate::currentDate())
      ui::showMessage(QStringLiteral("Attenzione. La Data Fatto della prestazione ") + ColumnText(row, "TERAPIA") +
                      QStringLiteral(" è avanti nel tempo."));
  }
  if (inserting)
    if (IClinicaAnalisiPrevDialog* analysis = ClinicaAnalisiPrevOpen()) analysis->Aggiungi();
}

void TDMClt::IBClinAfterPost(ds::DataSet& row) {
  // The tag decides how much follows a post: -100 nothing at all, any other non-zero value just
  // the commit, and 0 the whole follow-up below.
  if (row.tag() == -100) return;
  auto* rows = qobject_cast<ds::SqlDataSet*>(&row);
  // A dataset that commits its posts has committed this one already.
  if (rows && !rows->commitOnPost()) commitRetaining(rows);
  if (row.tag() != 0) return;
  // For folder modules other than 1, 4 and 7 the rows are read again and the totals recalculated,
  // and the method ends there without operator assignment or diary line.
  if (!mainChartModule(FieldInt(IBCart, "MODULO"))) {
    if (rows) commitRetaining(rows);
    IBClin->close();
    IBClin->open();
    RicalcoloTotali();
    return;
  }
  // Goes on only when IBClinBeforePost left its "2" mark. A post that changes just the price, for
  // example, ends here.
  if (&row != IBClin || EditingTer_IsFatto != QLatin1String("2")) return;
  // The guard clears the remembered values on every way out, exceptions included, so the mark
  // cannot be taken for that of a later post.
  const auto clear = qScopeGuard([this] {
    EditingTer_IsFatto.clear();
    EditingTer_Op.clear();
  });
  const int fatto = ColumnText(row, "FATTO").toInt();
  if (fatto == 1 && OPAv() && !FRecOp.State.contains(TOpState::noClinico)) {
    const int id = row.fieldByName(QStringLiteral("AUTOID")).asInteger();
    AssegnaOpATerAll(FRecOp.Sigla, ColumnText(row, "DOTTORE"), id);
    // The assignment may have posted the row again, so the cursor is put back on it before the
    // code below reads its columns.
    IBClin->locate(QStringLiteral("AUTOID"), id);
  } else if (!(fatto == 1 && OPAv()) && HasAttachedRows(row.fieldByName(QStringLiteral("AUTOID")).asInteger())) {
    // The posted row was read back by its post; only rows the propagation trigger
    // changed need the rows read again.
    IBClin->refresh();
  }
  // Just one receiver is served: with the clinical chart window open the diary is written
  // directly, else the chart host gets the message, and the main window only when neither exists.
  if (DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) {
    AggiornaNoteCliniche(*IBClin, fatto);
  } else if (QWidget* host = DocumentWindowOf(TDocumentWindowKind::ChartHost)) {
    SendToDocumentWindow(host, MsgFattoCambiato, ipc::WPARAM(fatto), 0);
  } else if (MainWindowHandle) {
    ipc::SendMessage(MainWindowHandle, MsgFattoCambiato, ipc::WPARAM(fatto), 0);
  }
}

bool TDMClt::HasAttachedRows(int mainId) {
  // Main rows hold 0 in PROGRESSIVO, so searching for 0 would match each of them and report
  // attachments that do not exist.
  if (mainId == 0 || !IBClin->active()) return false;
  ds::Field* progressivo = IBClin->findField(QStringLiteral("PROGRESSIVO"));
  if (!progressivo) return false;
  // The search reads by position, which needs all rows fetched but leaves the cursor on the posted
  // row.
  IBClin->fetchAll();
  for (int i = 0, n = IBClin->fetchedCount(); i < n; ++i)
    if (IBClin->valueAt(i, progressivo->index()).toInt() == mainId) return true;
  return false;
}

// True means refused, with the message already shown. The stricter noCanc is tested first, so an
// operator with both restrictions sees one message.
bool TDMClt::DeletionRefused() {
  if (!OPAv()) return false;
  if (FRecOp.State.contains(TOpState::noCanc)) {
    ui::showMessage(QStringLiteral("Cancellazioni non consentite"));
    return true;
  }
  if (FRecOp.State.contains(TOpState::noModPrest)) {
    ui::showMessage(QStringLiteral("Modifiche e cancellazioni non consentite"));
    return true;
  }
  return false;
}

void TDMClt::IBClinBeforeDelete(ds::DataSet& d) {
  // The exception stops the deletion before anything else is touched, and DeletionRefused has
  // already told the user why.
  if (DeletionRefused()) throw ds::Abort();
  if (&d == IBAn && IsAreaWeb) CloudLink().AggiornaAn(1);
  // Every chart-row list (the orthodontic plan and diary too) keeps the consolidation guard.
  if (&d == IBAn || &d == IBSClin) return;
  // Same bound as for edits: a done row dated on or before DATA_CONSOLID cannot be deleted except
  // by an admin. Without a valid date on both sides there is no lock.
  if (OPAv() && !FRecOp.State.contains(TOpState::admin)) {
    const QDate consolid = IBImpCont->active() ? IBImpCont->fieldByName(QStringLiteral("DATA_CONSOLID")).asDate() : QDate();
    const QDate done = d.fieldByName(QStringLiteral("DATAFATTO")).asDate();
    if (consolid.isValid() && FieldText(&d, "FATTO") == QLatin1String("1") && done.isValid() && done <= consolid) {
      ui::showMessage(QStringLiteral("Il record è consolidato. Impossibile cancellare"));
      throw ds::Abort();
    }
  }
  // Only the last number is given back: with lastViewId 8, deleting row 8 makes it 7, while
  // deleting row 5 leaves 8 and a gap.
  if (FieldInt(&d, "VIEWID") == ps.lastViewId) ps.lastViewId = ps.lastViewId - 1;
  // The graphic item is found through the row's AUTOID, so this happens while the row can still be
  // read.
  if (IBSClin->active() && IBSClin->locate(QStringLiteral("ID_CLINICA"), FieldInt(&d, "AUTOID"))) IBSClin->remove();
}

void TDMClt::IBClinAfterDelete(ds::DataSet& row) {
  // The discount message comes before the tag test, so it also appears after internal deletions.
  if (IBCart->active()) {
    ds::Field* discount = IBCart->findField(QStringLiteral("SCONTOIMPORTO"));
    if (discount && !discount->asCurrency().isZero()) ui::showMessage(LoadLocalizedString(54082));
  }
  if (row.tag() != 0) return;
  if (auto* rows = qobject_cast<ds::SqlDataSet*>(&row)) commitRetaining(rows);
  // Keeps bound controls still while both datasets are closed and reopened. The guard enables them
  // again even if a reopen throws.
  IBClin->disableControls();
  IBSClin->disableControls();
  const auto enable = qScopeGuard([this] {
    IBSClin->enableControls();
    IBClin->enableControls();
  });
  IBClin->close();
  IBClin->open();
  IBSClin->close();
  IBSClin->open();
  // The totals come last, after the remaining rows have been read again.
  RicalcoloTotali();
}

// --- operator assignment and diary

void TDMClt::AssegnaOpATerAll(const QString& op, const QString& previousOp, int rowId) {
  if (!OPAv()) return;
  // COMMIT_ALWAYS overrides the operator passed in: the folder's DOTTORE is used, then the
  // patient's, and op only if both are empty. Without it op itself is assigned, provided
  // CAMBIO_OP_FATTE is 1; with neither setting the row stays as it is.
  const bool always = FieldInt(IBIMP_CLIN, "COMMIT_ALWAYS") == 1;
  if (!always && FieldInt(IBIMP_CLIN, "CAMBIO_OP_FATTE") != 1) return;
  QString newOp = op;
  if (always) {
    newOp = FieldText(IBCart, "DOTTORE");
    if (newOp.isEmpty()) newOp = FieldText(IBAn, "DOTTORE");
    if (newOp.isEmpty()) newOp = op;
  }
  if (!IBClin->active()) return;
  // The cursor is moved only when it is not already on the row; if the row is no longer in the
  // list, nothing is assigned.
  if (IBClin->fieldByName(QStringLiteral("AUTOID")).asInteger() != rowId &&
      !IBClin->locate(QStringLiteral("AUTOID"), rowId))
    return;
  if (FieldInt(IBIMP_CLIN, "CONF_CAMBIO_OP") == 1) {
    if (previousOp == newOp) return;
    const QString question =
        FieldInt(IBClin, "PROGRESSIVO") != 0
            ? QStringLiteral("Assegnare l'allegato ") + ColumnText(*IBClin, "DESCRIZIONE") + QStringLiteral(" all'operatore ") +
                  newOp
            : LoadLocalizedString(45004).arg(ColumnText(*IBClin, "TERAPIA"), previousOp, newOp);
    if (!ui::confirm(question)) return;
  }
  // This post runs inside the follow-up of another one. A negative tag keeps IBClinBeforeEdit from
  // overwriting the remembered FATTO and skips repricing, while the commit in IBClinAfterPost
  // still takes place.
  IBClin->setTag(-1);
  const auto reset = qScopeGuard([this] { IBClin->setTag(0); });
  IBClin->edit();
  SetColumn(*IBClin, "DOTTORE", newOp);
  IBClin->post();
}

// Adds a line to the diary for a treatment just done; it does nothing without an editor, for any
// fatto other than 1, or with RIP_FATTE_DIARIO at 0.
void TDMClt::AggiornaNoteCliniche(ds::DataSet& rows, int fatto) {
  if (!EditorClin || fatto != 1) return;
  const int mode = FieldInt(IBIMP_CLIN, "RIP_FATTE_DIARIO");
  if (mode == 0) return;
  QString line = mode == 1 ? ColumnText(rows, "TERAPIA") : ColumnText(rows, "DESCRIZIONE");
  const QString zone = ColumnText(rows, "DENTE");
  // Zone GL is left out of the text. With TERAPIA "Otturazione", DENTE "36", DOTTORE "AB" and
  // RIP_OP_DIARIO "1", the line is "Otturazione su 36", a tab and "(AB)".
  if (zone != QLatin1String("GL")) line += QStringLiteral(" su ") + zone;
  if (FieldText(IBIMP_CLIN, "RIP_OP_DIARIO") == QLatin1String("1"))
    line += QStringLiteral("\t(") + ColumnText(rows, "DOTTORE") + QLatin1Char(')');
  if (DocumentWindowOf(TDocumentWindowKind::ClinicalChart) && NoteChangeToClinicalNotes) {
    if (!IBNoteClinGen->active()) IBNoteClinGen->open();
    if (IBNoteClinGen->isEmpty()) {
      IBNoteClinGen->append();
      SetColumn(*IBNoteClinGen, "ID_NOTE", db::generatorValue(IBNoteClinGen->database(), IBNoteClinGen->transaction(),
                                                        QStringLiteral("COD_ID_NOTE"), 1));
      SetColumn(*IBNoteClinGen, "CODICE_CLIENTE", CurId());
      SetColumn(*IBNoteClinGen, "VIS_CLINICA", QStringLiteral("1"));
      SetColumn(*IBNoteClinGen, "DATA", QDate::currentDate());
    } else {
      // An existing note is reused by editing the first row; a new one is made only when the
      // patient has none.
      IBNoteClinGen->first();
      IBNoteClinGen->edit();
    }
    const QDate noteDate = IBNoteClinGen->fieldByName(QStringLiteral("DATA")).asDate();
    const QDate doneDate = rows.fieldByName(QStringLiteral("DATAFATTO")).asDate();
    if (noteDate != doneDate) {
      const ui::Button b = ui::messageDlg(
          QStringLiteral("Utilizzare la nota del ") + noteDate.toString(QStringLiteral("dd/MM/yyyy")) +
              QStringLiteral(" per segnare la prestazione ") + doneDate.toString(QStringLiteral("dd/MM/yyyy")) +
              QLatin1Char('?'),
          ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::No, ui::Button::Abort});
      // No and Abort act alike: the pending edit or new note is dropped and no line is written.
      if (b != ui::Button::Yes) {
        IBNoteClinGen->cancel();
        return;
      }
    }
  } else if (IBCartNote->active() && IBCartNote->state() == ds::State::Browse) {
    // The note must be in edit before the text changes. One already being edited does not get here
    // and keeps its pending changes.
    IBCartNote->edit();
  }
  AppendDiaryLine(EditorClin, line, true);
}

void TDMClt::AggiornaNoteClinicheOrtod(TMessage& m) {
  // The module library hands its own chart-row dataset in lParam.
  auto* rows = reinterpret_cast<ds::DataSet*>(m.LParam);
  if (!rows || !rows->active()) return;
  // The row's own FATTO is passed on, so a row that is not done adds nothing.
  AggiornaNoteCliniche(*rows, ColumnText(*rows, "FATTO").toInt());
}
