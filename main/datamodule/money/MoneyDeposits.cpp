// Deposits of the current folder and the withholding-tax due date of a supplier
// payment.
#include <QAction>
#include <QMdiSubWindow>
#include <QTextEdit>

#include "Money.h"
#include "MoneyContext.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMCltMoney.h"
#include "DiaryLine.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "QsLocale.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

constexpr unsigned MsgScadenzeFornitore = 1186;  // the supplier accounts reload their due dates (wParam 2)
constexpr unsigned MsgStampaRicevutaDep = 1190;  // the accounting window prints a receipt

bool folderOpen(ds::DataSet* cart) { return cart->active() && !cart->isEmpty(); }

}  // namespace

void TMoney::BindTotaliCommands() {
  if (FTotalsBound) return;
  FTotalsBound = true;
  auto bind = [this](const char* name, const char* caption, const char* hint, const char* category,
                     std::function<void()> fn) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    a->setText(QString::fromUtf8(caption));
    if (*hint) a->setToolTip(QString::fromUtf8(hint));
    a->setProperty("Category", QString::fromLatin1(category));
    dm.BindCommand(name, std::move(fn));
  };
  bind("ActionDepNew", "Nuovo Deposito", "Registra un nuovo Deposito", "ContabClienti", [this] { ActionDepNewExecute(true); });
  bind("ActionDepMod", "Modifica Deposito", "Modifica dati Deposito", "ContabClienti", [this] { ActionDepNewExecute(false); });
  bind("ActionDepDel", "Elimina Deposito", "", "ContabClienti", [this] { ActionDepDelExecute(); });
}

// --- deposits

void TMoney::ActionDepNewExecute(bool isNew) {
  if (!folderOpen(dm.Folder()) || !IBContabDep->active()) return;
  if (isNew) {
    if (dm.ReadOnly()) {
      ui::showMessage(QStringLiteral("La cartella è in sola lettura: il deposito non può essere registrato."));
      return;
    }
    IBContabDep->append();
    IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(Currency());
    IBContabDep->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("Deposito"));
  } else if (IBContabDep->isEmpty()) {
    return;
  }
  EditDepositRow();
}

void TMoney::ActionDepositoDaNotaCredito(Currency amount) {
  if (!folderOpen(dm.Folder()) || !IBContabDep->active()) return;
  if (dm.ReadOnly()) {
    ui::showMessage(QStringLiteral("La cartella è in sola lettura: il deposito non può essere registrato."));
    return;
  }
  IBContabDep->append();
  IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
  IBContabDep->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("Deposito"));
  EditDepositRow(amount);
}

bool TMoney::EditDepositRow(Currency amount) {
  // A row appended for the dialog never stays half-made.
  auto dropNew = [this] {
    if (IBContabDep->isEditing()) IBContabDep->cancel();
  };
  if (dm.OPAv() && dm.RecOpState().State.contains(TOpState::noContOld) && IBContabDep->state() == ds::State::Browse &&
      !IBContabDep->isEmpty()) {
    const QDate date = IBContabDep->fieldByName(QStringLiteral("DATA")).asDate();
    if (date.isValid() && date < QDate::currentDate()) {
      ui::showMessage(QStringLiteral("Modifiche non consentite per movimenti contabili passati"));
      return false;
    }
  }
  std::unique_ptr<IDepositoDialog> dlg = DMDialogs().DepositoDati(IBContabDep);
  dlg->SetImpPag(amount);
  dlg->SetReadOnly(dm.ReadOnly());
  dlg->SetDateEnabled(!(dm.OPAv() && dm.RecOpState().State.contains(TOpState::noData)));
  if (dm.OPAv() && !dm.RecOpState().State.contains(TOpState::admin)) {
    dlg->SetNumDepEnabled(false);
    const int opMode = FieldInt(dm.ChartSettings(), "OP_NEWPAG");
    if (opMode == 1 || opMode == 2) dlg->SetOperatorLocked(true);
  }
  bool accepted = false;
  try {
    accepted = dlg->Execute();
  } catch (...) {
    dropNew();
    throw;
  }
  if (!accepted) dropNew();
  const bool split = accepted && dlg->TotVers();
  QWidget* account = nullptr;
  if (IMainFrame* frame = MainFrame())
    for (QWidget* w : frame->DocumentWindows())
      if (DocumentWindowTag(w) == 10) account = w;
  if (dlg->StampaDeposito() && account) SendToDocumentWindow(account, MsgStampaRicevutaDep, amount.isZero() ? 0 : 1, 0);
  if (accepted && account) {
    QAction* panel = dm.Action(QStringLiteral("WinDep"));
    if (panel->isCheckable() && !panel->isChecked()) panel->trigger();
  }
  dlg.reset();
  if (IBContabDep->controlsDisabled()) IBContabDep->enableControls();
  if (split) SplitPaymentOnDeposit();
  return accepted;
}

// "Genera pag. separati per il Tot. Deposito e da Versare": the current payment keeps the
// part taken from the deposit, a second payment carries the rest and opens in its dialog.
void TMoney::SplitPaymentOnDeposit() {
  if (!IBContabPag->active() || IBContabPag->isEmpty()) return;
  db::Query q(IBContabPag->database(), IBContabPag->transaction());
  q.setSQL(QStringLiteral("select * from contab where codice_cliente = :cod and numero_cartella = :num and autoid = :id"));
  q.bind(QStringLiteral("cod"), IBContabPag->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
  q.bind(QStringLiteral("num"), IBContabPag->fieldByName(QStringLiteral("NUMERO_CARTELLA")).value());
  q.bind(QStringLiteral("id"), FieldInt(IBContabPag, "AUTOID"));
  q.execute();
  if (!q.next()) return;
  const Currency stored = q.value(QStringLiteral("IMPORTO")).asCurrency();
  const Currency tasse = q.value(QStringLiteral("IMPORTO_TASSE")).asCurrency();
  if (stored != IBContabPag->fieldByName(QStringLiteral("IMPORTO")).asCurrency()) return;
  const Currency deposit = IBContabDep->fieldByName(QStringLiteral("IMPORTO")).asCurrency();
  QVariantMap copy;
  for (const char* c : {"NUMERO", "APICE", "INTESTAZIONE", "CONIVA", "TIPOPAG", "DESCRPAG", "CASSA_BANCA", "CONTO"})
    copy.insert(QString::fromLatin1(c), q.value(QString::fromLatin1(c)).variant());
  q.close();
  {
    const int old = IBContabPag->tag();
    IBContabPag->setTag(-1);
    try {
      IBContabPag->edit();
      IBContabPag->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(-deposit - tasse);
      IBContabPag->post();
    } catch (...) {
      if (IBContabPag->isEditing()) IBContabPag->cancel();
      IBContabPag->setTag(old);
      throw;
    }
    IBContabPag->setTag(0);
  }
  IBContabPag->append();
  IBContabPag->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(stored + deposit + tasse);
  IBContabPag->fieldByName(QStringLiteral("DESCRIZIONE"))
      .setAsString(LoadLocalizedString(45045).arg(copy.value(QStringLiteral("NUMERO")).toString().trimmed()));
  for (auto it = copy.cbegin(); it != copy.cend(); ++it)
    if (ds::Field* f = IBContabPag->findField(it.key())) f->setValue(it.value());
  try {
    IBContabPag->post();
  } catch (...) {
    if (IBContabPag->isEditing()) IBContabPag->cancel();
    throw;
  }
  dm.PaymentFromInvoice() = true;
  EditPayment(true, 0);
}

// "Pagamento in Deposito" and "Deposito Scala": the current payment's total onto (or from)
// the deposit, never more than the deposit holds.
void TMoney::ActionContabDepositoExecute() {
  if (!folderOpen(dm.Folder()) || !IBContabDep->active() || !IBContabPag->active() || IBContabPag->isEmpty()) return;
  auto amount = [this](const char* c) { return IBContabPag->fieldByName(QString::fromLatin1(c)).asCurrency(); };
  const Currency t = amount("IMPORTO") + amount("IMPORTO_TASSE") + amount("IMPORTORA") + amount("IMPORTOIVA");
  const QString numero = FieldText(IBContabPag, "NUMERO");
  const QDate date = IBContabPag->fieldByName(QStringLiteral("DATA")).asDate();
  IBContabDep->append();
  Currency take = -t;
  const Currency held = dm.Folder()->fieldByName(QStringLiteral("DEPOSITO_IMPORTO")).asCurrency();
  if (Currency() < t && held < t) take = -held;
  IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(take);
  QString descr = QStringLiteral("Deposito");
  if (!numero.isEmpty()) descr = QStringLiteral("Deposito - Ft ") + numero + QStringLiteral(" del ") + date.toString(QStringLiteral("dd/MM/yyyy"));
  else if (take < Currency()) descr = QStringLiteral("Deposito - Detrai");
  IBContabDep->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(descr);
  EditDepositRow(t);
}

void TMoney::IBContabDepBeforeDelete(ds::DataSet& d) {
  money::RefuseDeletion(dm.RecOpState());
  const QString numero = FieldText(&d, "NUMERO");
  if (!numero.isEmpty()) AnnullaNuovoNumeroFatt(&d, FieldText(&d, "INTESTAZIONE"), false, numero.toInt());
}

void TMoney::ActionDepDelExecute() {
  if (!folderOpen(dm.Folder()) || !IBContabDep->active() || IBContabDep->isEmpty()) return;
  if (dm.OPAv() && dm.RecOpState().State.contains(TOpState::noCanc)) return;
  if (dm.ReadOnly()) {
    ui::showMessage(LoadLocalizedString(45015));
    return;
  }
  if (!ui::confirm(QStringLiteral("Cancellare il Deposito?"), ui::Button::No)) return;
  IBContabDep->remove();
}

// --- withholding-tax due date

QDate TMoney::ScadenzaRA(const QDate& paymentDate) {
  const QDate next = paymentDate.addMonths(1);
  QDate due(next.year(), next.month(), 15);
  if (due.dayOfWeek() == Qt::Saturday) due = due.addDays(2);
  else if (due.dayOfWeek() == Qt::Sunday) due = due.addDays(1);
  return due;
}

void TMoney::RegistraScadenzaRA() {
  if (!dm.SupplierSide() || !IBContabScad->active()) return;
  if (!ui::confirm(QStringLiteral("Registrare la scadenza per il pagamento della RA?"))) return;
  const QDate paid = IBContabPag->fieldByName(QStringLiteral("DATA")).asDate();
  const QString number = FieldText(IBContabPag, "NUMERO");
  const Currency ra = IBContabPag->fieldByName(QStringLiteral("IMPORTORA")).asCurrency();
  const QString heading = FieldText(IBContabPag, "INTESTAZIONE");
  IBContabScad->append();
  auto f = [this](const char* c) -> ds::Field& { return IBContabScad->fieldByName(QString::fromLatin1(c)); };
  f("DESCRIZIONE").setAsString(number.isEmpty() ? QStringLiteral("Versamento R.A ")
                                                : QStringLiteral("Versamento Ra ft n.") + number);
  f("IMPORTO").setAsCurrency(ra < Currency() ? -ra : ra);
  f("NUMERO").setAsString(number);
  f("INTESTAZIONE").setAsString(heading);
  f("CONTO").setAsString(QStringLiteral("_RA_"));
  if (paid.isValid()) f("DATA").setAsDate(ScadenzaRA(paid));
  try {
    IBContabScad->post();
  } catch (...) {
    if (IBContabScad->isEditing()) IBContabScad->cancel();
    throw;
  }
  if (IMainFrame* frame = MainFrame())
    for (QWidget* w : frame->DocumentWindows())
      if (DocumentWindowTag(w) == 12) SendToDocumentWindow(w, MsgScadenzeFornitore, 2, 0);
}
