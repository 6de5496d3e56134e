// Operator fees on a patient payment, the folder's cost dialog, the change of a chart
// row's operator (with the reversal between operators) and the relinking commands.
#include <QAction>
#include <QPointer>

#include "Money.h"
#include "MoneyContext.h"
#include "DMCltMenu.h"
#include "DMCltMoney.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "DMTableSql.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"

using namespace money;

// Proposes a fee from the current payment's amount and description and the folder's operator, then
// adds it as a cost row of that folder. EditPayment also runs it after a new payment when the
// folder's COMPENSI_OP is 1.
void TMoney::ActionContabCompensiOpExecute() {
  if (!IBContabPag->active() || IBContabPag->isEmpty() || !dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  auto dlg = DMDialogs().CompensoOp();
  dlg->SetPagPaz(Amount(IBContabPag, "IMPORTO"));
  dlg->SetDescrizione(FieldText(IBContabPag, "DESCRIZIONE"));
  dlg->SetOperatore(FieldText(dm.Folder(), "DOTTORE"));
  if (!dlg->Execute()) return;
  // The open cost dialog's rows, else the folder's cost rows read for this purpose.
  std::unique_ptr<ds::SqlDataSet> own;
  ds::DataSet* costs = FCostiOpen ? &FCostiOpen->IBContabCosti() : nullptr;
  if (!costs) {
    own = std::make_unique<ds::SqlDataSet>(IBContabPag->database(), IBContabPag->transaction());
    own->setSelectSQL(QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                                     ":NUMERO_CARTELLA and Tipo = 11 order by data"));
    MakeTableWritable(*own, QStringLiteral("CONTAB"));
    own->setCommitOnPost(false);
    own->setParam(QStringLiteral("CODICE_CLIENTE"), dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    own->setParam(QStringLiteral("NUMERO_CARTELLA"), dm.Folder()->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    own->open();
    costs = own.get();
  }
  costs->append();
  // A key is drawn from the generator only when the append left AUTOID at zero, so a number
  // already assigned is kept.
  if (FieldInt(costs, "AUTOID") == 0)
    if (auto* s = qobject_cast<ds::SqlDataSet*>(costs); s && s->database())
      SetColumn(*costs, "AUTOID", db::generatorValue(s->database(), s->transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
  if (FieldInt(costs, "CODICE_CLIENTE") == 0) {
    SetColumn(*costs, "CODICE_CLIENTE", dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    SetColumn(*costs, "NUMERO_CARTELLA", dm.Folder()->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  }
  // 11 is the type the select above filters on, so the new row is found again among the folder's
  // costs.
  SetColumn(*costs, "TIPO", 11);
  SetColumn(*costs, "INSCADENZA", QStringLiteral("1"));
  SetColumn(*costs, "DESCRIZIONE", dlg->Descrizione());
  SetDate(*costs, "DATA", dlg->Data());
  SetAmount(*costs, "IMPORTO", dlg->Importo());
  SetColumn(*costs, "DOTTORE", dlg->Operatore());
  SetColumn(*costs, "PAGATO", dlg->PagatoOperatore() ? QStringLiteral("1") : QStringLiteral("0"));
  PostOrCancel(*costs);
  CommitRetaining(costs);
}

// Publishes the dialog in FCostiOpen while it runs, so that a fee registered meanwhile is appended
// to the dialog's own rows.
void TMoney::ActionContCostiClinicaExecute() {
  if (!dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  auto dlg = DMDialogs().CostiCartella();
  FCostiOpen = dlg.get();
  // FCostiOpen does not own the dialog. Declared after dlg, this guard is destroyed first and
  // clears the pointer before the dialog goes, on an exception too.
  struct Gone {
    TMoney* dm;
    ~Gone() { dm->FCostiOpen = nullptr; }
  } gone{this};
  dlg->Execute();
}

// Without a reversal the row just changes operator. With one the original stays and two rows are
// added: 100 done by A and moved to B becomes A 100, A -100, B 100, which leaves A at 0 and B at
// 100.
void TMoney::ActionStornoOpExecute() {
  if (!dm.ChartRows()->active() || dm.ChartRows()->isEmpty() || dm.ReadOnly()) return;
  const QString previous = FieldText(dm.ChartRows(), "DOTTORE");
  const int rowId = FieldInt(dm.ChartRows(), "AUTOID");
  // Closing and reopening reads the settings again, so that the consolidation date tested below is
  // the stored one.
  if (dm.AccountSettings()->active()) {
    dm.AccountSettings()->close();
    dm.AccountSettings()->open();
  }
  const QDate consolid = DateOf(dm.AccountSettings(), "DATA_CONSOLID");
  // The dialog edits a one-row copy of the chart row.
  ds::MemDataSet copy;
  for (ds::FieldDef def : dm.ChartRows()->fieldDefs()) {
    if (def.calculated) continue;
    // The flags are dropped so that any value, null included, can be written into the copy.
    def.readOnly = def.required = false;
    copy.addFieldDef(def);
  }
  copy.open();
  copy.append();
  for (int i = 0; i < copy.fieldCount(); ++i)
    copy.field(i).setValue(dm.ChartRows()->fieldByName(copy.field(i).fieldName()).value());
  copy.post();

  const bool done = FieldText(dm.ChartRows(), "FATTO") == QLatin1String("1");
  const QDate doneOn = DateOf(dm.ChartRows(), "DATAFATTO");
  const QDate today = QDate::currentDate();
  // Without a consolidation date the reversal is offered, unlocked, for work done in another
  // month: today 10 March, done 28 February. With one it is offered, locked, for work done up to
  // that date: with 31 January, work of 31 January qualifies and work of 1 February does not.
  bool shown, locked;
  if (!consolid.isValid()) {
    shown = done && doneOn.isValid() && (doneOn.year() != today.year() || doneOn.month() != today.month());
    locked = false;
  } else {
    shown = done && doneOn.isValid() && doneOn <= consolid;
    locked = true;
  }
  auto dlg = DMDialogs().StornoOp(copy);
  dlg->SetDataConsolid(consolid);
  dlg->SetStorno(shown, locked);
  if (!dlg->Execute()) return;
  if (copy.isEditing()) copy.post();
  const QString chosen = ColumnText(copy, "DOTTORE");
  // Thrown before the chart is written, so the row keeps its operator.
  if (chosen == previous) throw lm::Error(QStringLiteral("Selezionare un operatore diverso"));
  const QDate when = dlg->DataCambio().isValid() ? dlg->DataCambio() : today;

  TagScope internal(dm.ChartRows(), -1);  // rows written by the data module itself: no price or edit rules
  if (dlg->Storno()) {
    // The reversal and the new attribution are one unit: both stored or neither.
    TagScope held(dm.ChartRows(), -100);
    // Posting must not commit by itself here, or the reversal could be stored without its
    // counterpart. The previous setting is restored on success and on failure.
    const bool commits = dm.ChartRows()->commitOnPost();
    dm.ChartRows()->setCommitOnPost(false);
    db::Transaction* tr = dm.ChartRows()->transaction();
    try {
    // Pass 0 writes the reversal for the previous operator, pass 1 the same work for the chosen
    // one.
    for (int pass = 0; pass < 2; ++pass) {
      dm.ChartRows()->append();
      for (int i = 0; i < copy.fieldCount(); ++i) {
        const QString name = copy.field(i).fieldName();
        // The key is not copied, since the new row must not take the original's AUTOID.
        if (name.compare(QLatin1String("AUTOID"), Qt::CaseInsensitive) == 0) continue;
        if (ds::Field* f = dm.ChartRows()->findField(name)) f->setValue(copy.field(i).value());
      }
      // Both new rows carry the original row's AUTOID here, which ties them to it.
      SetColumn(*dm.ChartRows(), "PROGRESSIVO", rowId);
      if (pass == 0) {
        // Prices change sign, 80.00 to -80.00, while a null price stays null instead of becoming
        // zero.
        for (const char* c : {"PREZZO", "PREZZOSC", "PREZZO_CONV"})
          if (ds::Field* f = dm.ChartRows()->findField(QString::fromLatin1(c)); f && !f->isNull()) f->setAsCurrency(-f->asCurrency());
        SetColumn(*dm.ChartRows(), "DOTTORE", previous);
      } else {
        SetColumn(*dm.ChartRows(), "DOTTORE", chosen);
      }
      SetColumn(*dm.ChartRows(), "STATO", QStringLiteral("4"));
      SetDate(*dm.ChartRows(), "DATA", when);
      SetDate(*dm.ChartRows(), "DATAFATTO", when);
      PostOrCancel(*dm.ChartRows());
    }
    if (tr && tr->inTransaction()) tr->commitRetaining();
    } catch (...) {
      // The pending edit is cancelled before the rollback. Reopening then discards rows that were
      // posted in memory but are no longer in the database, and the original row is made current
      // again.
      if (dm.ChartRows()->isEditing()) dm.ChartRows()->cancel();
      if (tr && tr->inTransaction()) tr->rollbackRetaining();
      dm.ChartRows()->setCommitOnPost(commits);
      dm.ChartRows()->close();
      dm.ChartRows()->open();
      dm.ChartRows()->locate(QStringLiteral("AUTOID"), rowId);
      throw;
    }
    dm.ChartRows()->setCommitOnPost(commits);
    dm.ChartRows()->locate(QStringLiteral("AUTOID"), rowId);
  } else {
    // Only the operator is written in this branch; the date of change serves the reversal rows
    // alone.
    dm.ChartRows()->edit();
    SetColumn(*dm.ChartRows(), "DOTTORE", chosen);
    PostOrCancel(*dm.ChartRows());
  }
  dm.RebuildChartList();
}

// The dialog receives the folder's key rather than the open data sets, so the patient is reloaded
// when it returns true.
void TMoney::ActionContRelinkExecute() {
  if (!dm.Folder()->active() || dm.Folder()->isEmpty()) return;
  dm.Salva(false);
  if (DMDialogs().RelinkClinCont(FieldInt(dm.Folder(), "CODICE_CLIENTE"), FieldInt(dm.Folder(), "NUMERO_CARTELLA"), dm.ReadOnly()))
    dm.ReloadPaziente();
}

// Sets the cost command as well: both are hidden on the supplier side and need a current record.
void TMoney::ActionContRelinkUpdate() {
  for (const char* name : {"ActionContRelink", "ActionContCostiClinica"}) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    a->setVisible(!dm.SupplierSide());
    a->setEnabled(dm.CurId() > 0);
  }
}

void TMoney::ActionContRelinkContoExecute() {
  DMDialogs().RelinkConti();
}
