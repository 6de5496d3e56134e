// Payments of the folder: new, modify, delete, the payment routine around the payment
// dialog and what follows an accepted payment, compensation payments, the chart rows a
// payment pays, the receipts list, the money commands' enabling; the wiring of every
// money flow and the after-open rule of the payments.
#include <QAction>
#include <QMdiSubWindow>

#include "CloudLink.h"
#include "Money.h"
#include "MoneyContext.h"
#include "RecOp.h"
#include "DMCltMoney.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "PaymentCheck.h"
#include "Prompter.h"
#include "QsLocale.h"

using namespace money;

// Set when the next payment is to be stored first and then shown in the dialog. It is static, so
// it outlives a single call: EditPayment clears it once the dialog has returned or failed.
bool TMoney::EditNextInvoicePayment = false;

namespace {

constexpr unsigned MsgStampaRicevuta = 1190;

bool folderOpen(ds::DataSet* cart) { return cart->active() && !cart->isEmpty(); }

// Reaches each open document window with tag 10. Without a main frame or such a window the message
// is simply not sent.
void sendToAccountWindow(unsigned msg, quint64 wParam) {
  if (IMainFrame* frame = MainFrame())
    for (QWidget* w : frame->DocumentWindows())
      if (DocumentWindowTag(w) == 10) SendToDocumentWindow(w, msg, wParam, 0);
}

bool accountWindowOpen() {
  if (IMainFrame* frame = MainFrame())
    for (QWidget* w : frame->DocumentWindows())
      if (DocumentWindowTag(w) == 10) return true;
  return false;
}

}  // namespace

// --- wiring

void TMoney::WireMoneyFlows() {
  // The compensation rows: a patient-file dataset of its own, re-pointed with the others.
  IBDetPagCompensati = dm.MakeDataSet("IBDetPagCompensati",
                               QStringLiteral("select CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID,Data,Descrizione,Importo,"
                                              "Parentela,TIPO from CONTAB\nwhere CODICE_CLIENTE = :CODICE_CLIENTE\n"
                                              "and NUMERO_CARTELLA = :NUMERO_CARTELLA\nand TIPO = 102"),
                               dm.PatientDatabase());
  // The row is found by its key values from before the edit. TIPO is not among the written
  // columns, so an edited row remains a compensation.
  IBDetPagCompensati->setModifySQL(QStringLiteral(
      "update CONTAB set DATA = :DATA, DESCRIZIONE = :DESCRIZIONE, IMPORTO = :IMPORTO, PARENTELA = :PARENTELA "
      "where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA and AUTOID = :OLD_AUTOID"));
  IBDetPagCompensati->setDeleteSQL(QStringLiteral(
      "delete from CONTAB where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA "
      "and AUTOID = :OLD_AUTOID"));
  IBDetPagCompensati->setCommitOnPost(false);
  // Posting does not commit on this data set, so these two handlers make each change permanent
  // while keeping the transaction open.
  IBDetPagCompensati->afterPost = [](ds::DataSet& d) { CommitRetaining(&d); };
  IBDetPagCompensati->afterDelete = [](ds::DataSet& d) { CommitRetaining(&d); };
  // The scan runs from the end and takes the last free slot, which is how this data set is
  // re-pointed with the others; if no slot is free it is not registered.
  for (auto it = dm.PatientFileSets().rbegin(); it != dm.PatientFileSets().rend(); ++it)
    if (!*it) {
      *it = IBDetPagCompensati;
      break;
    }
  // The payment's split over revenue accounts.
  IBDetPag->setSelectSQL(QStringLiteral("select * from DETTAGLIOFAT\nwhere CODICE_CLIENTE = :CODICE_CLIENTE \n"
                                        "and NUMERO_CARTELLA = :NUMERO_CARTELLA \nand AUTOID = :AUTOID"));
  // The payments are the master, so the split rows follow the current payment through the three
  // key parameters.
  IBDetPag->setMasterSource(IBContabPag);

  IBContabPag->beforeDelete = [this](ds::DataSet& d) { IBContabPagBeforeDelete(d); };
  IBContabPag->afterOpen = [this](ds::DataSet& d) { IBContabPagAfterOpen(d); };
  IBContabFat->beforeDelete = [this](ds::DataSet& d) { IBContabFatBeforeDelete(d); };
  IBContabFat->beforeInsert = [this](ds::DataSet& d) { IBContabFatBeforeInsert(d); };
  IBContabFat->onFilterRecord = [this](ds::DataSet& d) { return IBContabFatFilterRecord(d); };
  IBContabScad->beforeDelete = [this](ds::DataSet& d) { IBContabScadBeforeDelete(d); };
  IBContabDep->beforeDelete = [this](ds::DataSet& d) { IBContabDepBeforeDelete(d); };

  // The assignments above are repeated on each call and replace the earlier ones. What follows
  // must happen once.
  if (FMoneyFlowsBound) return;
  FMoneyFlowsBound = true;
  // The split editor and the split from invoice lines write the split rows (once: the
  // statements are made at the first open).
  MakeTableWritable(*IBDetPag, QStringLiteral("DETTAGLIOFAT"));
  // Finds the action by name, gives it caption and category and attaches the code to run. A tag of
  // 0 leaves the Tag property alone. Captions are read as UTF-8 because some contain accented
  // letters.
  auto bind = [this](const char* name, const char* caption, const char* category, int tag, std::function<void()> fn) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    a->setText(QString::fromUtf8(caption));
    a->setProperty("Category", QString::fromLatin1(category));
    if (tag) a->setProperty("Tag", tag);
    dm.BindCommand(name, std::move(fn));
  };
  const char* cc = "ContabClienti";
  bind("ActionPagNew", "Nuovo Pagamento", cc, 0, [this] { ActionPagNewExecute(0); });
  dm.Action(QStringLiteral("ActionPagNew"))
      ->setToolTip(QStringLiteral("Registra un nuovo movimento finanziario\r\n(incasso o pagamento)"));
  // The number passed on becomes the TIPO of the new row: 101 is a free compensation, 102 one tied
  // to the current payment.
  bind("ActionPagCompensNew", "Nuovo Pagamento di compensazione", cc, 101, [this] { ActionPagNewExecute(101); });
  bind("ActionPagCompensCollegatoNew", "Nuovo pag.  compensazione bollo", cc, 102, [this] { ActionPagNewExecute(102); });
  bind("ActionPagMod", "Modifica Pagamento", cc, 0, [this] { ActionPagModExecute(0); });
  bind("ActionPagDel", "Elimina pagamento", cc, 0, [this] { ActionPagDelExecute(0); });
  // The four document commands share one method and differ only by the argument: 0 invoice, 1 pro
  // forma, 2 credit note, 3 credit note made from an invoice.
  bind("ActionFatNew", "Nuova Fattura", cc, 0, [this] { ActionFatNewExecute(0); });
  dm.Action(QStringLiteral("ActionFatNew"))->setToolTip(QStringLiteral("Registra una nuova fattura"));
  bind("ActionFatAV", "Nuova Ft ProForma", cc, 0, [this] { ActionFatNewExecute(1); });
  dm.Action(QStringLiteral("ActionFatAV"))->setToolTip(QStringLiteral("Emetti una nuova Fattura ProForma"));
  bind("ActionNotaCredito", "Nuova Nota di Credito", cc, 0, [this] { ActionFatNewExecute(2); });
  bind("ActionNotaCreditoDaFatt", "Nuova Nota di Credito da Fattura", cc, 0, [this] { ActionFatNewExecute(3); });
  bind("ActionFatMod", "Modifica", cc, 0, [this] { ActionFatModExecute(); });
  bind("ActionFatDel", "Elimina", cc, 0, [this] { ActionFatDelExecute(); });
  bind("ActionFatElencoPag", "Seleziona Pagamento di Saldo", cc, 0, [this] { ActionFatElencoPagExecute(); });
  bind("ActionFatturaPagamento", "Fattura Pagamento", cc, 0, [this] { ActionFatturaPagamentoExecute(); });
  bind("ActionFatturaScadenza", "Fattura Scadenza", cc, 0, [this] { ActionFatturaScadenzaExecute(); });
  bind("ActionPagaFattura", "Paga Fattura", cc, 0, [this] { ActionPagaFatturaExecute(); });
  bind("ActionPagaFatturaImmediata", "Pagamento automatico", cc, 0, [this] { ActionPagaFatturaImmediataExecute(); });
  bind("ActionScadNew", "Nuova scadenza", cc, 0, [this] { ActionScadNewExecute(); });
  dm.Action(QStringLiteral("ActionScadNew"))->setToolTip(QStringLiteral("Imposta delle scadenze di pagamento"));
  bind("ActionScadMod", "Modifica scadenza", cc, 0, [this] { ActionScadModExecute(); });
  bind("ActionScadDel", "Elimina scadenza", cc, 0, [this] { ActionScadDelExecute(); });
  bind("ActionScadFat", "Crea scadenza da fattura", cc, 0, [this] { ActionScadFatExecute(); });
  bind("ActionPagaScadenza", "Paga scadenza", cc, 0, [this] { ActionPagaScadenzaExecute(); });
  bind("ActionScadPianifica", "Pianifica scadenze di pagamento", cc, 0, [this] { ActionScadPianificaExecute(); });
  bind("ActionScadenzeAvvio", "Scadenze", cc, 0, [this] { ActionScadenzeAvvioExecute(); });
  bind("ActionScadenzeRicorda", "Ricorda Scadenze all'avvio", cc, 0, [this] { ActionScadenzeRicordaExecute(); });
  dm.Action(QStringLiteral("ActionScadenzeRicorda"))->setCheckable(true);
  // Both deposit commands run the same method.
  bind("ActionContabDeposito", "Pagamento in Deposito", cc, 0, [this] { ActionContabDepositoExecute(); });
  bind("ActionContabDepositoScala", "Deposito Scala", cc, 0, [this] { ActionContabDepositoExecute(); });
  bind("ActionContabCompensiOp", "Nuovo Compenso Operatore", cc, 0, [this] { ActionContabCompensiOpExecute(); });
  bind("ActionContCostiClinica", "Compenso Op e Costi Sostenuti", cc, 0, [this] { ActionContCostiClinicaExecute(); });
  bind("ActionStornoOp", "Cambio Operatore", "Clinica", 0, [this] { ActionStornoOpExecute(); });
  bind("ActionContRelink", "Riassocia clinica/contabilità", cc, 0, [this] { ActionContRelinkExecute(); });
  bind("ActionContRelinkConto", "Riassocia Conto ai pagamenti", cc, 0, [this] { ActionContRelinkContoExecute(); });
}

// --- shared refusals and lookups

bool TMoney::MoneyReadOnlyRefused(int text) {
  // True means that the caller must stop; the user has then already been told, with the localized
  // string of the given number.
  if (!dm.ReadOnly()) return false;
  ui::showMessage(LoadLocalizedString(text));
  return true;
}

// The entries in State are restrictions, not permissions: finding one there means that the action
// is refused. Without OPAv nothing is refused here.
bool TMoney::MoneyRightRefused(TOpState right) { return dm.OPAv() && dm.RecOpState().State.contains(right); }

bool TMoney::NoContOld() { return MoneyRightRefused(TOpState::noContOld); }

// Refuses by exception, so the return value is only ever false. A new row passes whatever its
// date; an existing one dated yesterday is refused for an operator with noContOld, one dated today
// is not.
bool TMoney::PastMovementRefused(ds::DataSet& d) {
  if (!dm.OPAv() || !dm.RecOpState().State.contains(TOpState::noContOld) || d.state() == ds::State::Insert || d.isEmpty())
    return false;
  const QDate date = DateOf(&d);
  if (!date.isValid() || date >= QDate::currentDate()) return false;
  throw lm::Error(PastMovementText());
}

void TMoney::MoneyTotals() { RecalcAccountTotals(); }

// Numbers can recur from year to year, so the date decides: an invoice of the same year wins, else
// the latest one before the date. With number 5 issued on 10/03/2022 and 01/02/2023, a payment of
// June 2023 or January 2024 finds the second, one of January 2022 the first. Returns 0 when
// nothing matches.
int TMoney::FolderInvoiceOf(const QString& numero, const QString& heading, const QString& apice, const QDate& date) {
  if (numero.trimmed().isEmpty() || !IBContabFat->active()) return 0;
  // Only one document type counts, 7 on the supplier side and 1 otherwise; rows of another type
  // with the same number are passed over.
  const int kind = dm.SupplierSide() ? 7 : 1;
  // The loop stops at fetchedCount, so without this an invoice not yet fetched would be missed.
  IBContabFat->fetchAll();
  auto col = [](ds::DataSet* d, const char* c) {
    ds::Field* f = d->findField(QString::fromLatin1(c));
    return f ? f->index() : -1;
  };
  const int cNum = col(IBContabFat, "NUMERO"), cTipo = col(IBContabFat, "TIPO"), cInt = col(IBContabFat, "INTESTAZIONE"),
            cApice = col(IBContabFat, "APICE"), cData = col(IBContabFat, "DATA"), cId = col(IBContabFat, "AUTOID");
  auto text = [&](int pos, int c) { return c < 0 ? QString() : IBContabFat->valueAt(pos, c).toString().trimmed(); };
  int sameYear = 0, before = 0;
  QDate beforeDate;
  for (int i = 0; i < IBContabFat->fetchedCount(); ++i) {
    if (text(i, cNum) != numero.trimmed() || text(i, cTipo).toInt() != kind) continue;
    // A record without a heading (older rows) matches any; a suffix is always compared.
    if (!heading.trimmed().isEmpty() && text(i, cInt) != heading.trimmed()) continue;
    if (text(i, cApice) != apice.trimmed()) continue;
    const QVariant v = IBContabFat->valueAt(i, cData);
    // The column may deliver a date or a date with time; both are reduced to the date before
    // comparing.
    const QDate d = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    const int id = IBContabFat->valueAt(i, cId).toInt();
    // Without a valid date the year cannot decide, and the first matching invoice is taken.
    if (!date.isValid() || (d.isValid() && d.year() == date.year())) {
      if (!sameYear) sameYear = id;
    } else if (d.isValid() && d <= date && (!beforeDate.isValid() || d > beforeDate)) {
      before = id;
      beforeDate = d;
    }
  }
  return sameYear ? sameYear : before;
}

// The opposite lookup to FolderInvoiceOf: collects the keys of the rows that carry the invoice's
// number, heading and suffix. The date plays no part, and a row without a heading is accepted.
QList<int> TMoney::RowsOfInvoice(ds::SqlDataSet* rows, ds::DataSet& invoice) {
  QList<int> ids;
  const QString numero = ColumnText(invoice, "NUMERO");
  // An empty number must stop here, otherwise it would match the rows that have no number.
  if (numero.isEmpty() || !rows->active()) return ids;
  const QString heading = ColumnText(invoice, "INTESTAZIONE"), apice = ColumnText(invoice, "APICE");
  rows->fetchAll();
  const int cNum = rows->fieldByName(QStringLiteral("NUMERO")).index(),
            cInt = rows->fieldByName(QStringLiteral("INTESTAZIONE")).index(),
            cApice = rows->fieldByName(QStringLiteral("APICE")).index(),
            cTipo = rows->fieldByName(QStringLiteral("TIPO")).index(),
            cId = rows->fieldByName(QStringLiteral("AUTOID")).index();
  for (int i = 0; i < rows->fetchedCount(); ++i) {
    if (rows->valueAt(i, cNum).toString().trimmed() != numero) continue;
    const int tipo = rows->valueAt(i, cTipo).toInt();
    if (tipo == 101 || tipo == 102) continue;  // compensations belong to no invoice
    const QString h = rows->valueAt(i, cInt).toString().trimmed();
    if (!h.isEmpty() && h != heading) continue;
    if (rows->valueAt(i, cApice).toString().trimmed() != apice) continue;
    ids << rows->valueAt(i, cId).toInt();
  }
  return ids;
}

// --- payments

void TMoney::ActionPagNewExecute(int tag) {
  // Merged folders raise an error the user sees, whereas the conditions after it end the command
  // silently.
  if (dm.MergedFolders()) throw lm::Error(QStringLiteral("Uscire dalla modalità unione cartelle per emettere un nuovo pagameto"));
  if (!dm.Action(QStringLiteral("ActionCartellaContabile"))->isVisible()) return;
  // The command is disabled for an operator without new payments; called anyway, it does nothing.
  if (MoneyRightRefused(TOpState::noPagScad)) return;
  if (!folderOpen(dm.Folder()) || !IBContabPag->active()) return;
  dm.Salva(false);
  if (MoneyReadOnlyRefused(45044)) return;
  int compensated = 0;
  QString numero;
  // The payment's key and number are read before the append, which makes the new empty row the
  // current one.
  if (tag == 102) {
    if (IBContabPag->isEmpty()) return;
    compensated = FieldInt(IBContabPag, "AUTOID");
    numero = FieldText(IBContabPag, "NUMERO");
  }
  IBContabPag->append();
  if (tag == 101 || tag == 102) {
    SetColumn(*IBContabPag, "TIPO", tag);
    SetColumn(*IBContabPag, "CASSA_BANCA", QVariant());
    SetColumn(*IBContabPag, "CONTO", QVariant());
    // The folder's partial balance is the starting amount for 101; for 102 it is replaced below by
    // the BOLLO amount from the settings.
    SetAmount(*IBContabPag, "IMPORTO", Amount(dm.Folder(), "SALDOPARZIALE"));
    SetColumn(*IBContabPag, "DESCRIZIONE", QStringLiteral("importo di compensazione"));
    if (tag == 102) {
      SetAmount(*IBContabPag, "IMPORTO", Amount(dm.AccountSettings(), "BOLLO"));
      SetColumn(*IBContabPag, "DESCRIZIONE", QStringLiteral("compensazione bollo ft ") + numero);
      // On a compensation PARENTELA holds the AUTOID of the payment it belongs to.
      // IBContabPagBeforeDelete compares it to find the rows to delete along with that payment.
      SetColumn(*IBContabPag, "PARENTELA", QString::number(compensated));
    }
    if (!EditCompensation(IBContabPag) || tag != 102) return;
    // The compensated payment is marked once its compensation is stored (marked
    // before, a cancelled compensation left it marked with nothing to delete with it).
    TagScope t(IBContabPag, -1);
    if (IBContabPag->locate(QStringLiteral("AUTOID"), compensated)) {
      IBContabPag->edit();
      // On the payment itself PARENTELA is just the mark "1", which tells the delete handler to
      // look for compensations.
      SetColumn(*IBContabPag, "PARENTELA", QStringLiteral("1"));
      PostOrCancel(*IBContabPag);
    }
    return;
  }
  // The appended row is still in insert state here; EditPayment stores it or drops it.
  EditPayment(true, 0);
}

// Works on the row being inserted or the current one. On cancel or error the pending edit is
// dropped, so that no half-filled row stays behind; true means that the dialog was accepted.
bool TMoney::EditCompensation(ds::DataSet* dataset) {
  auto dlg = DMDialogs().RegPagCompensazione(dataset);
  dlg->SetDateEnabled(!MoneyRightRefused(TOpState::noData));
  bool ok = false;
  try {
    ok = dlg->Execute();
  } catch (...) {
    DropEdit(*dataset);
    throw;
  }
  if (!ok) {
    DropEdit(*dataset);
    return false;
  }
  // Payments and compensations can both show the same CONTAB row, so the data set that was not
  // edited is reopened and put back on its row.
  ds::SqlDataSet* other = dataset == IBContabPag ? IBDetPagCompensati : IBContabPag;
  if (other->active()) {
    const int here = FieldInt(other, "AUTOID");
    other->close();
    other->open();
    other->locate(QStringLiteral("AUTOID"), here);
  }
  MoneyTotals();
  if (!dm.SupplierSide()) dm.ProponiChiusuraCartella();
  return true;
}

// Tag 1000 means the current row of the compensation list, any other tag the current payment. A
// payment row of type 101 or 102 still goes to the compensation dialog, not to the payment one.
void TMoney::ActionPagModExecute(int tag) {
  if (!dm.SupplierSide() && MoneyRightRefused(TOpState::noModCont)) return;
  dm.Salva(false);
  if (tag == 1000) {
    if (IBDetPagCompensati->active() && !IBDetPagCompensati->isEmpty()) EditCompensation(IBDetPagCompensati);
    return;
  }
  if (!IBContabPag->active() || IBContabPag->isEmpty()) return;
  const int tipo = FieldInt(IBContabPag, "TIPO");
  if (tipo == 101 || tipo == 102) EditCompensation(IBContabPag);
  else EditPayment(true, 0);
}

// Stores the current payment, with the dialog or silently, then carries out what depends on it.
// With show false the dialog still opens if EditNextInvoicePayment is set or the payment is
// incomplete. A nonzero fromInvoice ties it to the current row of IBContabFat. Returns whether the
// payment was accepted.
bool TMoney::EditPayment(bool show, int fromInvoice) {
  // Read at the start, because once the row is posted it can no longer be told from an existing
  // one.
  const bool inserting = IBContabPag->state() == ds::State::Insert;
  // Clears the flag on each way out, exceptions included, so that the next payment is not taken
  // for one made from an invoice. The test at the end of the method still sees the caller's value.
  struct Clear {
    TMoneyContext* dm;
    ~Clear() { dm->PaymentFromInvoice() = false; }
  } clearFlag{&dm};
  try {
    PastMovementRefused(*IBContabPag);
  } catch (...) {
    DropEdit(*IBContabPag);
    throw;
  }
  if (!dm.VatRates()->active() && dm.ConfigurationDatabase()->connected()) dm.VatRates()->open();
  dm.ContiDelTipo(dm.SupplierSide() ? QStringLiteral("C") : QStringLiteral("R"));
  // Kept from before the dialog, to detect afterwards that the payment date was changed.
  const QDate oldDate = DateOf(IBContabPag);
  const bool patient = !dm.SupplierSide();
  const bool folder = folderOpen(dm.Folder());
  // A payment stored without its dialog passes the dialog's checks; one that does not
  // (no cash desk or bank, no payment type where one is required ...) is completed
  // in the dialog, never stored incomplete.
  CheckFailure incomplete;
  if (IBContabPag->isEditing())
    incomplete = CheckPayment(PaymentCheckOf(*IBContabPag, FieldText(dm.AccountSettings(), "MOD_PAG_NEED") == QLatin1String("1"),
                                             MoneyRightRefused(TOpState::noContOld)));
  // A new payment the split over the invoice's accounts stored before the dialog:
  // withdrawn when the dialog does not end with it accepted.
  const int newPayment = inserting ? FieldInt(IBContabPag, "AUTOID") : 0;

  bool accepted = false;
  // There are three courses: post without a dialog, post and then show the dialog, or let the
  // dialog decide. An incomplete payment takes the last one whatever the caller asked.
  if (!show && !EditNextInvoicePayment && !incomplete.failed()) {
    if (IBContabPag->isEditing()) PostOrCancel(*IBContabPag);
    accepted = true;
  } else {
    const bool prePosted = EditNextInvoicePayment && !incomplete.failed();
    std::unique_ptr<IRegPagDialog> dlg = DMDialogs().RegPag(IBContabPag);
    dlg->SetReadOnly(dm.ReadOnly());
    dlg->SetNavigatorVisible(!dm.ReadOnly() && !inserting && folder);
    dlg->SetObbligaModPag(FieldText(dm.AccountSettings(), "MOD_PAG_NEED") == QLatin1String("1"));
    // The deposit label appears for a new payment only, and only if the folder's deposit is above
    // zero.
    dlg->SetLabelDepositoVisible(inserting && Currency() < Amount(dm.Folder(), "DEPOSITO_IMPORTO"));
    dlg->SetDateEnabled(!MoneyRightRefused(TOpState::noData));
    dlg->SetIsCliente(patient);
    const int idle = FieldInt(dm.ChartSettings(), "IDLE_TIMER");
    dlg->SetServicesTag(idle);
    // IDLE_TIMER is used here as a mode for the chart rows: below 1 the dialog starts with no
    // association, otherwise VericaPrestazioni prepares them, with the invoice's key when the
    // payment comes from one.
    if (idle < 1) {
      dlg->SetNonAssociare(true);
      dlg->SetPrestazioniVisible(true);
    } else {
      dlg->VericaPrestazioni(!patient, fromInvoice ? FieldInt(IBContabFat, "AUTOID") : 0);
    }
    if (!patient) dlg->SetPrestazioniVisible(false);
    // Printing is offered only with an account window open, since that window receives the print
    // message.
    const bool stampa = patient && accountWindowOpen();
    try {
      // The split over accounts needs a patient's payment, an invoice with its detail rows open,
      // and NO_SUDDCONTI not set to 1.
      if (fromInvoice && patient && FieldText(dm.AccountSettings(), "NO_SUDDCONTI") != QLatin1String("1") && IBDetFat->active()) {
        IBDetFat->first();
        dlg->SuddividiConti(*IBDetFat);
      }
      if (!show && incomplete.failed()) ui::showMessage(QStringLiteral("Pagamento da completare: ") + incomplete.message);
      if (prePosted) {
        // Posted before the dialog opens, which is why its answer is not consulted below.
        if (IBContabPag->isEditing()) PostOrCancel(*IBContabPag);
        if (FRegFat) FRegFat->HideEditor();
        dlg->SetStampaVisible(stampa);
        dlg->Execute();
        accepted = true;  // already stored: whatever the dialog's answer
        EditNextInvoicePayment = false;
        if (dlg->StampaDeposito()) sendToAccountWindow(MsgStampaRicevuta, 2);
      } else {
        // With OP_NEWPAG at 1 or 2 the operator field is locked for anyone without the admin
        // entry.
        const int opMode = FieldInt(dm.ChartSettings(), "OP_NEWPAG");
        if (patient && dm.OPAv() && !dm.RecOpState().State.contains(TOpState::admin) && (opMode == 1 || opMode == 2))
          dlg->SetOperatorLocked(true);
        dlg->SetStampaVisible(stampa);
        accepted = dlg->Execute();
        EditNextInvoicePayment = false;
        if (accepted && dlg->StampaDeposito()) sendToAccountWindow(MsgStampaRicevuta, 2);
      }
      // The pending edit is dropped first, then a payment already stored along the way is deleted.
      if (!accepted) {
        DropEdit(*IBContabPag);
        WithdrawNewPayment(newPayment);
      }
      // Chart rows are linked only after acceptance, so a cancelled payment leaves no links. Rows
      // that fail to link are listed to the user, and the payment stands.
      if (accepted && patient && folder && !dlg->NonAssociare()) {
        const QList<int> unlinked = MettiPagatoClin(FieldInt(IBContabPag, "AUTOID"), dlg->MemClin(), DateOf(IBContabPag));
        if (!unlinked.isEmpty()) TellUnlinkedTreatments(*dlg->MemClin(), unlinked);
      }
    } catch (...) {
      // Left set, the flag would make the next payment be stored before its dialog.
      EditNextInvoicePayment = false;
      DropEdit(*IBContabPag);
      // Once accepted, the payment is kept even if a later step, such as linking the chart rows,
      // throws.
      if (!accepted) WithdrawNewPayment(newPayment);
      throw;
    }
  }

  // What follows an accepted payment.
  if (accepted && folder && IBContabPag->state() == ds::State::Browse) {
    // The steps below may move or reopen the payments, so the key is kept to find the row again
    // after the totals.
    const int id = FieldInt(IBContabPag, "AUTOID");
    // Runs while the new payment is still the current row, because the fee is proposed from its
    // amount and description.
    if (inserting && FieldInt(dm.Folder(), "COMPENSI_OP") == 1) ActionContabCompensiOpExecute();
    const QDate newDate = DateOf(IBContabPag);
    const QString numero = FieldText(IBContabPag, "NUMERO");
    // Moves the invoice's settlement date along with the payment, but only forward and within the
    // invoice's year. Settled on 10 May, a payment moved to 20 May takes the invoice with it;
    // moved to 3 May, the invoice stays as it is and the user is asked to adjust it.
    if (patient && !inserting && newDate != oldDate && !numero.isEmpty()) {
      const int invoice = FolderInvoiceOf(numero, FieldText(IBContabPag, "INTESTAZIONE"),
                                          FieldText(IBContabPag, "APICE"), newDate);
      bool moved = false;
      if (invoice && IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) {
        const QDate saldo = DateOf(IBContabFat, "DATASCAD");
        if (DateOf(IBContabFat).year() == newDate.year() && saldo.isValid() && saldo < newDate) {
          IBContabFat->edit();
          SetDate(*IBContabFat, "DATASCAD", newDate);
          PostOrCancel(*IBContabFat);
          moved = true;
        }
      }
      if (!moved)
        ui::showMessage(QStringLiteral("Attenzione. E' stata variata la data del pagamento.\r\nVariare nella "
                                       "corrispondente fattura la \"Data Saldo\" della fattura n. ") +
                        numero);
    }
    MoneyTotals();
    IBContabPag->locate(QStringLiteral("AUTOID"), id);
    // A new payment in a folder that holds a deposit leads straight on to the deposit command.
    if (inserting && !Amount(dm.Folder(), "DEPOSITO_IMPORTO").isZero()) {
      if (FRegFat) FRegFat->HideEditor();
      ActionContabDepositoExecute();
    }
    if (patient && !dm.PaymentFromInvoice()) dm.ProponiChiusuraCartella();
  }
  return accepted;
}

// Deletes by direct SQL, so the payments' delete handler and its questions do not run. A failure
// is not thrown: it is rolled back, logged and shown, with the request to delete the payment by
// hand.
void TMoney::WithdrawNewPayment(int id) {
  if (id <= 0 || !IBContabPag->active() || !IBContabPag->locate(QStringLiteral("AUTOID"), id)) return;  // never stored
  // The payment and its split rows go as one; the folder's totals follow.
  db::Database* file = IBContabPag->database();
  db::Transaction* tr = IBContabPag->transaction();
  try {
    // Called while the data set still stands on the payment, since the row itself is handed over.
    if (dm.WebArea()) CloudLink().AggiornaPag(*IBContabPag, 1, false);
    const QVariant code = IBContabPag->fieldByName(QStringLiteral("CODICE_CLIENTE")).value();
    const QVariant folder = IBContabPag->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
    if (IBDetPag->active()) IBDetPag->close();
    // Split rows go first, then the payment, in one transaction with a single commit.
    for (const char* table : {"DETTAGLIOFAT", "CONTAB"}) {
      db::Query q(file, tr);
      q.setSQL(QStringLiteral("delete from %1 where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and AUTOID = :A")
                   .arg(QLatin1String(table)));
      q.bind(QStringLiteral("C"), code);
      q.bind(QStringLiteral("N"), folder);
      q.bind(QStringLiteral("A"), id);
      q.execute();
    }
    tr->commitRetaining();
  } catch (const std::exception& e) {
    if (tr->inTransaction()) tr->rollbackRetaining();
    WriteLogLine(QStringLiteral("Pagamento %1 non ritirato: %2").arg(id).arg(ds::errorText(e)), QStringLiteral("messaggi"));
    ui::error(QStringLiteral("Il pagamento non è stato completato ma è rimasto registrato: eliminarlo dalla cartella "
                             "contabile.\r\n") +
              ds::errorText(e));
    return;
  }
  // The data set knows nothing of the direct delete; reopening removes the row from it before the
  // totals are computed.
  IBContabPag->close();
  IBContabPag->open();
  MoneyTotals();
}

// Goes through the whole list, not just the ticked rows: a ticked row gets the payment's key and
// date, an unticked one gets IDPAG 0 and no date, losing whatever link it had. Returns the keys of
// the rows that could not be written.
QList<int> TMoney::MettiPagatoClin(int idPag, ds::DataSet* Source, const QDate& date) {
  QList<int> failed;
  if (!Source || !Source->active()) return failed;
  db::Database* file = IBContabPag->database();
  const QVariant code = dm.Folder()->fieldByName(QStringLiteral("CODICE_CLIENTE")).value();
  const QVariant folder = dm.Folder()->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
  Source->fetchAll();
  const int cId = Source->fieldByName(QStringLiteral("AutoId")).index();
  const int cIn = Source->fieldByName(QStringLiteral("Includi")).index();
  for (int i = 0; i < Source->fetchedCount(); ++i) {
    const bool include = Source->valueAt(i, cIn).toBool();
    // Each row has its own transaction, so that one failure undoes that row alone.
    db::Transaction tr(file);
    try {
      tr.start();
      db::Query q(file, &tr);
      q.setSQL(QStringLiteral("update Clinica set IDPAG = :IDPAG, DATA_PAGATO = :DATA_PAGATO where CODICE_CLIENTE = "
                              ":OLD_CODICE_CLIENTE AND NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA AND AUTOID = :OLD_AUTOID"));
      q.bind(QStringLiteral("IDPAG"), include ? idPag : 0);
      // An invalid date is stored as null, while the link to the payment is still made.
      q.bind(QStringLiteral("DATA_PAGATO"), include && date.isValid() ? QVariant(date) : QVariant());
      q.bind(QStringLiteral("OLD_CODICE_CLIENTE"), code);
      q.bind(QStringLiteral("OLD_NUMERO_CARTELLA"), folder);
      q.bind(QStringLiteral("OLD_AUTOID"), Source->valueAt(i, cId));
      q.execute();
      tr.commit();
    } catch (const std::exception& e) {
      // This row keeps its previous link; the others are written and the caller says which stayed.
      if (tr.inTransaction()) tr.rollback();
      failed << Source->valueAt(i, cId).toInt();
      WriteLogLine(QStringLiteral("Collegamento prestazione al pagamento %1: %2").arg(idPag).arg(ds::errorText(e)),
                   QStringLiteral("messaggi"));
    }
  }
  // The updates went past the open chart data sets, which are reopened to show the new links.
  for (ds::SqlDataSet* d : {dm.ChartRows(), dm.ChartSummary()})
    if (d->active()) {
      d->close();
      d->open();
    }
  return failed;
}

// Names each row by zone and description, such as "24 Otturazione"; with both empty it falls back
// on the key, such as "n. 317". It counts on the list having been fetched completely, as
// MettiPagatoClin does.
void TMoney::TellUnlinkedTreatments(ds::DataSet& list, const QList<int>& autoIds) {
  QStringList names;
  const ds::Field* zone = list.findField(QStringLiteral("Dente"));
  const ds::Field* text = list.findField(QStringLiteral("Descrizione"));
  const int cId = list.fieldByName(QStringLiteral("AutoId")).index();
  for (int i = 0; i < list.fetchedCount(); ++i) {
    const int id = list.valueAt(i, cId).toInt();
    if (!autoIds.contains(id)) continue;
    QString name = text ? list.valueAt(i, text->index()).toString().trimmed() : QString();
    if (zone && !list.valueAt(i, zone->index()).toString().trimmed().isEmpty())
      name = list.valueAt(i, zone->index()).toString().trimmed() + QStringLiteral(" ") + name;
    names << (name.trimmed().isEmpty() ? QStringLiteral("n. %1").arg(id) : name.trimmed());
  }
  ui::warning(QStringLiteral("Il pagamento è stato registrato, ma queste prestazioni non sono state associate al "
                             "pagamento e restano come erano:\n") +
              names.join(QStringLiteral("\n")));
}

// A tag of 0 or less deletes the current payment. The row goes through remove(), so for a payment
// the beforeDelete handler first releases what depends on it.
void TMoney::ActionPagDelExecute(int tag) {
  // A positive tag names a payment; not among the payments, the current compensation row goes.
  const bool payment = tag <= 0 || (IBContabPag->active() && IBContabPag->locate(QStringLiteral("AUTOID"), tag));
  ds::SqlDataSet* rows = payment ? IBContabPag : IBDetPagCompensati;
  if (!DeleteConfirmed(dm.RecOpState(), dm.ReadOnly(), rows, 45012)) return;
  rows->remove();
  if (tag <= 0) return;
  ds::SqlDataSet* other = payment ? IBDetPagCompensati : IBContabPag;
  // Deleting a payment can take compensations with it, and a compensation can also be listed among
  // the payments, so the other list is read again.
  if (other->active()) {
    other->close();
    other->open();
  }
  if (!payment) MoneyTotals();
}

// Runs while the row still exists, because each step takes the key, number or amount from it.
void TMoney::IBContabPagBeforeDelete(ds::DataSet& d) {
  // Stands first, so that a refused deletion leaves invoice, chart rows and split lines untouched.
  RefuseDeletion(dm.RecOpState());
  Hourglass wait;
  const int id = FieldInt(&d, "AUTOID");
  const QString numero = FieldText(&d, "NUMERO");
  // 3. the invoice it settled becomes unpaid
  if (const int invoice = FolderInvoiceOf(numero, FieldText(&d, "INTESTAZIONE"), FieldText(&d, "APICE"), DateOf(&d));
      invoice && invoice != FDeletingInvoice && IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) {
    // A payment of 100 on an invoice of 100 reopens the invoice without asking. With 40 on 100 the
    // user is asked, and only if the invoice is marked paid. The invoice in FDeletingInvoice is
    // skipped by the test above.
    bool unpay = Amount(&d, "IMPORTO") == Amount(IBContabFat, "IMPORTO");
    if (!unpay && FieldText(IBContabFat, "PAGATO") == QLatin1String("1"))
      unpay = ui::confirm(QStringLiteral("Vuoi mettere le fattura ") + numero + QStringLiteral(" del ") +
                          DateOf(IBContabFat).toString(QStringLiteral("dd/MM/yyyy")) +
                          QStringLiteral(" come da pagare?"));
    if (unpay) {
      // The settlement date is emptied together with the paid mark, so that the two do not
      // contradict each other.
      IBContabFat->edit();
      SetColumn(*IBContabFat, "PAGATO", QStringLiteral("0"));
      SetColumn(*IBContabFat, "DATASCAD", QVariant());
      PostOrCancel(*IBContabFat);
    }
  }
  // 4. the chart rows it paid
  if (!dm.SupplierSide()) {
    // Chart links belong to patients only; the supplier side skips this step and the web update.
    ClearChartLinks(dm.ChartRows(), "IDPAG", "DATA_PAGATO", id);
    if (dm.WebArea()) CloudLink().AggiornaPag(d, 1, false);
  }
  // 5. its split lines
  if (IBDetPag->active()) IBDetPag->close();
  // The delete uses the payment's own database and transaction. If the data set is not an SQL one
  // with a database, there is nothing to address and the step is skipped.
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d); s && s->database()) {
    db::Query q(s->database(), s->transaction());
    q.setSQL(QStringLiteral("delete from DETTAGLIOFAT where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N and AUTOID = :A"));
    q.bind(QStringLiteral("C"), d.fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    q.bind(QStringLiteral("N"), d.fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
    q.bind(QStringLiteral("A"), id);
    q.execute();
  }
  // 6. its stamp-duty compensations go with it
  if (FieldText(&d, "PARENTELA") == QLatin1String("1") && IBDetPagCompensati->active()) {
    // After a removal the following row becomes the current one, so next() is called only when
    // nothing was removed; otherwise a row would be skipped.
    for (IBDetPagCompensati->first(); !IBDetPagCompensati->eof();) {
      if (FieldText(IBDetPagCompensati, "PARENTELA") == QString::number(id)) IBDetPagCompensati->remove();
      else IBDetPagCompensati->next();
    }
    d.setTag(10000);
  }
}

// Keeps the compensations on the same folder as the payments: each time those open, these are
// re-read.
void TMoney::IBContabPagAfterOpen(ds::DataSet&) {
  // The data set is closed before it is moved to another database or transaction.
  if (IBDetPagCompensati->database() != IBContabPag->database() ||
      IBDetPagCompensati->transaction() != IBContabPag->transaction()) {
    IBDetPagCompensati->close();
    IBDetPagCompensati->setDatabase(IBContabPag->database());
    IBDetPagCompensati->setTransaction(IBContabPag->transaction());
  }
  // The keys come from the parameters the payments were opened with, not from the current folder,
  // so they are right for PagamentoDaIncassi too, which sets them itself.
  IBDetPagCompensati->setParam(QStringLiteral("CODICE_CLIENTE"), IBContabPag->paramByName(QStringLiteral("CODICE_CLIENTE")).value());
  IBDetPagCompensati->setParam(QStringLiteral("NUMERO_CARTELLA"), IBContabPag->paramByName(QStringLiteral("NUMERO_CARTELLA")).value());
  IBDetPagCompensati->close();
  IBDetPagCompensati->open();
}

// Opens the one folder's payments or, for type 12, its deposits, edits the requested row and
// closes again. False covers both a row that was not found and a dialog that was not accepted.
bool TMoney::PagamentoDaIncassi(int autoid, int idpaz, int idfile, int idTipo, int numCart) {
  if (idfile != dm.CurIdFile()) dm.SetCurIdFile(idfile);
  dm.ActionChiudiAnExecute();
  const bool wasReadOnly = dm.ReadOnly();
  // Puts the read-only flag back on each way out, including an exception from the dialog.
  struct Restore {
    TMoneyContext* dm;
    bool ro;
    ~Restore() { dm->SetReadOnlyFlag(ro); }
  } restore{&dm, wasReadOnly};
  dm.SetReadOnlyFlag(false);  // the receipts list edits the row whatever the folder's state
  bool result = false;
  ds::SqlDataSet* d = idTipo == 12 ? IBContabDep : IBContabPag;
  d->close();
  d->setParam(QStringLiteral("CODICE_CLIENTE"), idpaz);
  d->setParam(QStringLiteral("NUMERO_CARTELLA"), numCart);
  // Only the payments' query is given the document type; the deposits are selected by patient and
  // folder.
  if (idTipo != 12) d->setParam(QStringLiteral("TipoDoc"), idTipo);
  try {
    // Payments are opened and edited under tag -1, while deposits keep the tag they have.
    TagScope t(d, idTipo == 12 ? d->tag() : -1);
    d->open();
    if (d->locate(QStringLiteral("AUTOID"), autoid)) result = idTipo == 12 ? EditDepositRow(Currency()) : EditPayment(true, 0);
  } catch (...) {
    // Closed on failure as on success, so the data set does not stay on the rows of the folder
    // asked for here.
    d->close();
    throw;
  }
  d->close();
  return result;
}

void TMoney::UpdateMoneyCommands() {
  ActionPagNewUpdate();
  ActionFatturaPagamentoUpdate();
  ActionPagaFatturaUpdate();
  ActionScadNewUpdate();
  ActionScadFatUpdate();
  ActionPagaScadenzaUpdate();
  ActionContRelinkUpdate();
}

// Starts from the general condition; each later test can only switch a command off. With
// noModCont, ActionPagDel is off even when a payment is current.
void TMoney::ActionPagNewUpdate() {
  const bool enabled = dm.CurId() > 0 && !dm.ReadOnly() && !dm.LoadingData();
  const bool noModCont = !dm.SupplierSide() && MoneyRightRefused(TOpState::noModCont);
  // A row counts only with a key above zero, which leaves out one that has not received its
  // AUTOID.
  auto hasRow = [](ds::DataSet* d) { return d->active() && !d->isEmpty() && FieldInt(d, "AUTOID") > 0; };
  // Each command is paired with the data set whose current row it needs; nullptr marks those that
  // need none.
  const std::pair<const char*, ds::DataSet*> actions[] = {
      {"ActionPagNew", nullptr},      {"ActionPagMod", IBContabPag},      {"ActionFatNew", nullptr},
      {"ActionFatAV", nullptr},       {"ActionFatMod", IBContabFat},      {"ActionFatDel", IBContabFat},
      {"ActionPagDel", IBContabPag},  {"ActionScadMod", IBContabScad},    {"ActionScadDel", IBContabScad},
      {"ActionScadPianifica", nullptr}, {"ActionPagCompensNew", nullptr}, {"ActionPagCompensCollegatoNew", nullptr},
      {"ActionDepNew", nullptr},      {"ActionDepMod", IBContabDep},      {"ActionDepDel", IBContabDep},
      {"ActionFatCambiaNumero", nullptr}, {"ActionFatElencoPag", nullptr}, {"ActionContabCompensiOp", nullptr},
      {"ActionNotaCredito", nullptr}};
  // The commands withheld by noModCont. Those that create payments and invoices are not among them
  // and stay available.
  static const QStringList lockedByNoModCont{"ActionPagMod", "ActionPagDel", "ActionFatMod", "ActionFatDel",
                                             "ActionScadMod", "ActionScadDel", "ActionDepMod", "ActionDepDel",
                                             "ActionContabCompensiOp"};
  for (const auto& [name, rows] : actions) {
    bool on = enabled;
    // noPagScad closes only the new payment command here; ActionPagNewExecute tests the same right
    // again for calls that bypass the button.
    if (QLatin1String(name) == QLatin1String("ActionPagNew") && MoneyRightRefused(TOpState::noPagScad)) on = false;
    if (on && noModCont && lockedByNoModCont.contains(QLatin1String(name))) on = false;
    if (on && rows) on = hasRow(rows);
    dm.Action(QString::fromLatin1(name))->setEnabled(on);
  }
}
