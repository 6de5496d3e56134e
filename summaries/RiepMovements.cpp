/*
 * Opens the movement and payment dialogs on records of a chosen data file, using datasets that
 * belong to the period form. Each edit follows one path: get the file's connection, point the
 * shared dataset at it, start the file's default transaction, run the dialog, call the caller's
 * callback and commit. A scoped guard closes the dataset, rolls back whatever was not committed
 * and lifts the account filter on each way out. Because the datasets are shared, one edit must end
 * before another of the same kind starts.
 */
#include "RiepMovements.h"

#include <QChartView>
#include <QComboBox>
#include <QPushButton>

#include "CashRules.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "RiepPagContDlg.h"
#include "SqlDataSet.h"

// The position in the result is the file number, so unticked files keep their place: with files 0
// and 2 of three ticked, entry 1 is nullptr. Callers have to test each entry.
std::vector<db::Database*> TickedFiles(TDatiGenForm& form) {
  std::vector<db::Database*> out;
  for (int i = 0; i < form.FileCount(); ++i) out.push_back(form.FileTicked(i) ? form.OpenDataFile(i) : nullptr);
  return out;
}

// With the archive chosen, the single entry is no longer indexed by file number; archive tells the
// two cases apart and stays true even when the archive can't be opened and the result is empty.
std::vector<db::Database*> FilesOfChoice(TDatiGenForm& form, bool& archive) {
  archive = form.ComboBoxFile->currentIndex() != 0;
  if (!archive) return TickedFiles(form);
  try {
    return {&form.ArchiveDatabase()};
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Archivio contabilità non disponibile:\n") + QString::fromUtf8(e.what()));
    return {};
  }
}

void FilterAccounts(TDatiGenForm& form, int tag) {
  ds::SqlDataSet* c = form.IBConti;
  c->setTag(tag);
  if (tag == 0) {
    c->setFiltered(false);
    c->onFilterRecord = nullptr;
    return;
  }
  // Tag 1 keeps the rows whose trimmed TIPO is "R"; another non-zero tag keeps all the rest, a
  // blank TIPO included.
  const bool revenue = tag == 1;
  c->onFilterRecord = [revenue](ds::DataSet& d) {
    const bool r = d.fieldByName(QStringLiteral("TIPO")).asString().trimmed() == QLatin1String("R");
    return r == revenue;
  };
  if (!c->active()) c->open();
  c->setFiltered(true);
  // The list may already be filtered for the other kind, so the rows are tested again with the new
  // handler before the cursor goes to the first one.
  c->refilter();
  c->first();
}

TRegMovLookups RiepRegMovLookups(TDatiGenForm& form) {
  TRegMovLookups l;
  l.DSImpCont = form.IBImpCont;
  l.DSIntest = form.IBIntestazioni;
  l.DSCasse = form.IBCassaBanche;
  l.DSOp = form.IBDSOperatori;
  l.DSConti = form.IBConti;
  l.DSTipoPag = form.IBTipoPag;
  l.DSStudiSettore = form.IBStudiSettore;
  try {
    if (!form.IBStudiSettore->active()) form.IBStudiSettore->open();
  } catch (const std::exception&) {
    // a list that cannot be read stays empty; the movement keeps its code
  }
  // The callback holds a plain pointer, so the form must outlive the returned lookups. Kind "R"
  // selects revenue accounts, any other text the cost accounts.
  TDatiGenForm* f = &form;
  l.ContiDelTipo = [f](const QString& kind) { FilterAccounts(*f, kind == QLatin1String("R") ? 1 : 2); };
  return l;
}

namespace {

// The period form's single-movement dataset on a file, its transaction started.
struct MovementOn {
  TDatiGenForm& form;
  ds::SqlDataSet& mov;
  db::Transaction* tr;
  std::function<void(ds::DataSet&)> keptNewRecord;
  MovementOn(TDatiGenForm& f, db::Database* file) : form(f), mov(*f.IBContabMov), tr(file->defaultTransaction()) {
    // The handler is saved before the dialog gets the dataset and put back by the destructor, so
    // one installed during the edit doesn't stay on the shared dataset.
    keptNewRecord = mov.onNewRecord;
    form.SetPaymentDatabase(file);
    // The dataset is closed before it moves to another connection, and the connection is open
    // before its transaction starts.
    mov.close();
    mov.setDatabase(file);
    mov.setTransaction(tr);
    if (!file->connected()) file->open();
    tr->startIfNeeded();
  }
  // A pending edit is cancelled before the close. After a commit the transaction is no longer
  // active and the rollback is skipped; in other cases it undoes the edit.
  ~MovementOn() {
    if (mov.isEditing()) mov.cancel();
    mov.close();
    mov.onNewRecord = keptNewRecord;
    if (tr->inTransaction()) tr->rollback();
    FilterAccounts(form, 0);
  }
  // Each listed file gets an entry, with null pointers where it has no database, so that current
  // and the positions in the dialog's list remain file numbers.
  void files(TRegMovDlg& dlg, int current) {
    std::vector<std::pair<db::Database*, db::Transaction*>> list;
    QStringList names;
    for (int i = 0; i < form.FileCount(); ++i) {
      db::Database* d = form.FileDatabase(i);
      list.emplace_back(d, d ? d->defaultTransaction() : nullptr);
      names << form.FileCaption(i);
    }
    dlg.SetFiles(list, names, current);
  }
};

// A number outside the list gives nullptr, like a file that can't be opened; the edit functions
// report both as NotFound and RegisterGiroIn as false.
db::Database* fileOf(TDatiGenForm& form, int file) {
  return file >= 0 && file < form.FileCount() ? form.OpenDataFile(file) : nullptr;
}

}  // namespace

EditOutcome EditGeneralMovementIn(TDatiGenForm& form, QWidget* parent, int file, int id, int codice,
                                  const std::function<void(ds::DataSet&)>& onConfirmed) {
  db::Database* d = fileOf(form, file);
  if (!d) return EditOutcome::NotFound;
  // Declared before the dialog and so destroyed after it: the dialog is gone when the dataset is
  // closed.
  MovementOn on(form, d);
  on.mov.paramByName(QStringLiteral("AUTOID")).setValue(id);
  on.mov.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(codice);
  on.mov.open();
  if (on.mov.isEmpty()) return EditOutcome::NotFound;
  TRegMovDlg dlg(on.mov, RiepRegMovLookups(form), parent);
  on.files(dlg, file);
  dlg.cbFile->setEnabled(false);
  if (dlg.exec() != QDialog::Accepted) return EditOutcome::Cancelled;
  // Changes the callback makes in this transaction are committed with the movement, and if it
  // throws, the guard rolls back both.
  if (onConfirmed) onConfirmed(on.mov);
  if (on.tr->inTransaction()) on.tr->commit();
  return EditOutcome::Confirmed;
}

namespace {

// Leaves the payment table closed, its transaction rolled back (after a commit: nothing
// to undo) and the accounts unfiltered, whichever way a payment edit ends.
struct PaymentEditGuard {
  TDatiGenForm& form;
  ds::SqlDataSet& pag;
  db::Transaction* tr;
  ~PaymentEditGuard() {
    if (pag.isEditing()) pag.cancel();
    pag.close();
    if (tr->inTransaction()) tr->rollback();
    FilterAccounts(form, 0);
  }
};

}  // namespace

// The query reads the payments of the whole folder, and locate then picks the one with the given
// id. A missing row and a failed read both end as NotFound, without a message.
EditOutcome EditPaymentIn(TDatiGenForm& form, QWidget* parent, int file, int codice, int cartella, int id,
                          bool customer, const std::function<void(ds::DataSet&)>& onConfirmed) {
  db::Database* d = fileOf(form, file);
  if (!d) return EditOutcome::NotFound;
  form.SetPaymentDatabase(d);
  ds::SqlDataSet& pag = *form.IBContabPag;
  db::Transaction* tr = d->defaultTransaction();
  const PaymentEditGuard guard{form, pag, tr};
  try {
    tr->startIfNeeded();
    pag.close();
    pag.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(codice);
    pag.paramByName(QStringLiteral("NUMERO_CARTELLA")).setValue(cartella);
    pag.open();
    if (!pag.locate(QStringLiteral("AUTOID"), id)) return EditOutcome::NotFound;
  } catch (const std::exception&) {
    return EditOutcome::NotFound;
  }
  if (!form.IBIva->active()) form.IBIva->open();
  FilterAccounts(form, customer ? 1 : 2);
  TRiepPagContDlg dlg(&pag, RiepRegPagLookups(form), parent);
  dlg.FrameRegPag->isCliente = customer;
  if (dlg.exec() != QDialog::Accepted) return EditOutcome::Cancelled;
  // Posted before the callback runs, so the callback sees the payment as stored, still ahead of
  // the commit.
  if (pag.isEditing()) pag.post();
  if (onConfirmed) onConfirmed(pag);
  if (tr->inTransaction()) tr->commit();
  return EditOutcome::Confirmed;
}

// Zero and false count as given and are written; an invalid, null or empty-text value leaves the
// column untouched.
void SetIfGiven(ds::DataSet& d, const char* column, const QVariant& value) {
  if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) return;
  d.fieldByName(QString::fromLatin1(column)).setValue(value);
}

// Both callbacks are called without a test, so they must be set. An exception from filling,
// posting or settling is shown and returned as Cancelled, so the caller can't tell it from a
// cancel by the user.
EditOutcome NewSupplierPaymentIn(TDatiGenForm& form, QWidget* parent, int file, int codice, int cartella,
                                 const std::function<bool(ds::DataSet& pag)>& fill,
                                 const std::function<void(ds::DataSet& pag)>& settle) {
  db::Database* d = fileOf(form, file);
  if (!d) return EditOutcome::NotFound;
  form.SetPaymentDatabase(d);
  ds::SqlDataSet& pag = *form.IBContabPag;
  db::Transaction* tr = d->defaultTransaction();
  // Stands outside the try block, so it also covers the catch branch: the rollback comes when the
  // function returns, after the message was closed.
  const PaymentEditGuard guard{form, pag, tr};
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    pag.close();
    pag.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(codice);
    pag.paramByName(QStringLiteral("NUMERO_CARTELLA")).setValue(cartella);
    pag.open();
    if (!fill(pag)) return EditOutcome::NotFound;
    if (!form.IBIva->active()) form.IBIva->open();
    FilterAccounts(form, 2);
    TRiepPagContDlg dlg(&pag, RiepRegPagLookups(form), parent);
    dlg.FrameRegPag->isCliente = false;
    if (dlg.exec() != QDialog::Accepted) return EditOutcome::Cancelled;
    if (pag.isEditing()) pag.post();
    // Runs on the posted payment and before the commit, so payment and settlement are stored
    // together or not at all.
    settle(pag);
    tr->commit();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return EditOutcome::Cancelled;
  }
  return EditOutcome::Confirmed;
}

bool RegisterGiroIn(TDatiGenForm& form, QWidget* parent, int file, const QString& refs, Currency amount,
                    const QString& cb, const QStringList& deskCodes) {
  db::Database* d = fileOf(form, file);
  if (!d) return false;
  MovementOn on(form, d);
  // The dataset is opened here only to receive a new row; AppendRecord supplies it, so an empty
  // result is no error as it is in EditGeneralMovementIn.
  on.mov.paramByName(QStringLiteral("AUTOID")).setValue(-1);
  on.mov.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(0);
  on.mov.open();
  TRegMovDlg dlg(on.mov, RiepRegMovLookups(form), parent);
  on.files(dlg, file);
  dlg.cbFile->setEnabled(false);
  // The kind is set before AppendRecord, and the fields are filled after it because they belong to
  // the appended row.
  dlg.initTipo = cash::Giro;
  dlg.AppendRecord();
  on.mov.fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
  on.mov.fieldByName(QStringLiteral("CASSA_BANCA")).setAsString(cb);
  on.mov.fieldByName(QStringLiteral("BANCA_DI_GIRO")).setAsString(cash::NextCashDesk(deskCodes, cb));
  dlg.TipoClick(cash::Giro);
  dlg.GiroScelto();
  dlg.cbGiro->setProperty("Tag", 1);
  dlg.PanelStudi->hide();
  dlg.BtnSalvaContinua->hide();
  // Without a description from refs, the field keeps what the steps above left in it.
  const QString described = cash::GiroReferenceDescription(refs);
  if (!described.isEmpty()) on.mov.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(described);
  if (dlg.exec() != QDialog::Accepted) return false;
  if (on.tr->inTransaction()) on.tr->commit();
  return true;
}

