// Deposits of the current folder, the withholding-tax due date of a supplier
// payment and the e-mail to the patient.
#include <QAction>
#include <QMdiSubWindow>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "QsLocale.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

constexpr unsigned MsgScadenzeFornitore = 1186;  // the supplier accounts reload their due dates (wParam 2)

bool folderOpen(ds::DataSet* cart) { return cart->active() && !cart->isEmpty(); }

}  // namespace

void TDMClt::BindTotaliCommands() {
  // Connecting a second time would add a second handler, and each trigger would then run its
  // command twice.
  if (FTotalsBound) return;
  FTotalsBound = true;
  auto bind = [this](const char* name, const char* caption, const char* hint, const char* category,
                     std::function<void()> fn) {
    QAction* a = Action(QString::fromLatin1(name));
    a->setText(QString::fromUtf8(caption));
    if (*hint) a->setToolTip(QString::fromUtf8(hint));
    a->setProperty("Category", QString::fromLatin1(category));
    connect(a, &QAction::triggered, this, [fn] {
      // Qt does not support exceptions leaving a slot, so they end here: ds::Abort is a silent
      // stop, anything else derived from std::exception is shown in a message.
      try {
        fn();
      } catch (const ds::Abort&) {
      } catch (const std::exception& e) {
        ui::error(ds::errorText(e));
      }
    });
  };
  // New and modify share one method; the flag decides whether a row is appended or the current one
  // is opened.
  bind("ActionDepNew", "Nuovo Deposito", "Registra un nuovo Deposito", "ContabClienti", [this] { ActionDepNewExecute(true); });
  bind("ActionDepMod", "Modifica Deposito", "Modifica dati Deposito", "ContabClienti", [this] { ActionDepNewExecute(false); });
  bind("ActionDepDel", "Elimina Deposito", "", "ContabClienti", [this] { ActionDepDelExecute(); });
  bind("ActionEmail", "Invia Email", "Invia un email al paziente selezionato", "Anagrafica", [this] { ActionEmailExecute(false); });
  bind("ActionEmailDoc", "Invia pdf per Email", "Invia un email con il pdf selezionato", "Anagrafica",
       [this] { ActionEmailExecute(true); });
}

// --- deposits

void TDMClt::ActionDepNewExecute(bool isNew) {
  if (!folderOpen(IBCart) || !IBContabDep->active()) return;
  if (isNew) {
    // Only the new row is refused here. Modifying goes on in a read-only folder, because
    // EditDepositRow passes ReadOnly() to the dialog.
    if (ReadOnly()) {
      ui::showMessage(QStringLiteral("La cartella è in sola lettura: il deposito non può essere registrato."));
      return;
    }
    // From here the dataset holds an unposted row, and EditDepositRow drops it if the dialog is
    // missing, fails or is not accepted.
    IBContabDep->append();
    IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(Currency());
    IBContabDep->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("Deposito"));
  } else if (IBContabDep->isEmpty()) {
    return;
  }
  EditDepositRow();
}

void TDMClt::ActionDepositoDaNotaCredito(Currency amount) {
  if (!folderOpen(IBCart) || !IBContabDep->active()) return;
  if (ReadOnly()) {
    ui::showMessage(QStringLiteral("La cartella è in sola lettura: il deposito non può essere registrato."));
    return;
  }
  // Same path as a new deposit, but the caller's amount fills IMPORTO and also reaches the dialog
  // through SetImpPag.
  IBContabDep->append();
  IBContabDep->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
  IBContabDep->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("Deposito"));
  EditDepositRow(amount);
}

// Common end of the three deposit entries: works on the current row, new or existing, and returns
// true only when the dialog was accepted. It does not post anything itself.
bool TDMClt::EditDepositRow(Currency amount) {
  // A row appended for the dialog never stays half-made.
  auto dropNew = [this] {
    // Does nothing once the dataset is out of editing, so every failure path can call it, even
    // after the dialog has closed the row itself.
    if (IBContabDep->isEditing()) IBContabDep->cancel();
  };
  // Past movements are locked for operators with noContOld. The Browse test lets a row just
  // appended through. A deposit dated yesterday is refused; one dated today, or without a valid
  // date, can still be opened.
  if (OPAv() && FRecOp.State.contains(TOpState::noContOld) && IBContabDep->state() == ds::State::Browse &&
      !IBContabDep->isEmpty()) {
    const QDate date = IBContabDep->fieldByName(QStringLiteral("DATA")).asDate();
    if (date.isValid() && date < QDate::currentDate()) {
      ui::showMessage(QStringLiteral("Modifiche non consentite per movimenti contabili passati"));
      return false;
    }
  }
  if (!DMDialogs().DepositoDati) {
    DialogMissing("TDepositoDatiDlg");
    dropNew();
    return false;
  }
  std::unique_ptr<IDepositoDialog> dlg = DMDialogs().DepositoDati(IBContabDep);
  dlg->SetImpPag(amount);
  dlg->SetReadOnly(ReadOnly());
  // The date stays editable unless an operator is active and carries noData.
  dlg->SetDateEnabled(!(OPAv() && FRecOp.State.contains(TOpState::noData)));
  bool accepted = false;
  try {
    accepted = dlg->Execute();
  } catch (...) {
    dropNew();
    throw;
  }
  if (!accepted) dropNew();
  // The dialog works on the live dataset; if it comes back with controls disabled, the bound views
  // would stop following the data.
  if (IBContabDep->controlsDisabled()) IBContabDep->enableControls();
  return accepted;
}

void TDMClt::ActionDepDelExecute() {
  if (!folderOpen(IBCart) || !IBContabDep->active() || IBContabDep->isEmpty()) return;
  // An operator barred from deleting gets no message, unlike the read-only case below.
  if (OPAv() && FRecOp.State.contains(TOpState::noCanc)) return;
  if (ReadOnly()) {
    ui::showMessage(LoadLocalizedString(45015));
    return;
  }
  if (!ui::confirm(QStringLiteral("Cancellare il Deposito?"), ui::Button::No)) return;
  IBContabDep->remove();
}

// --- withholding-tax due date

QDate TDMClt::ScadenzaRA(const QDate& paymentDate) {
  // addMonths clamps to the length of the month, so 31 January gives a day in February and not in
  // March; only its year and month are used.
  const QDate next = paymentDate.addMonths(1);
  QDate due(next.year(), next.month(), 15);
  // A weekend moves the date to Monday. A payment of 10 May 2024 gives 15 June, a Saturday, hence
  // 17 June; one in August 2024 gives Sunday 15 September, hence the 16th.
  if (due.dayOfWeek() == Qt::Saturday) due = due.addDays(2);
  else if (due.dayOfWeek() == Qt::Sunday) due = due.addDays(1);
  return due;
}

// Builds a due-date row from the current payment row, so IBContabPag must be on the payment
// concerned when this is called.
void TDMClt::RegistraScadenzaRA() {
  if (!IsContabForn || !IBContabScad->active()) return;
  if (!ui::confirm(QStringLiteral("Registrare la scadenza per il pagamento della RA?"))) return;
  const QDate paid = IBContabPag->fieldByName(QStringLiteral("DATA")).asDate();
  const QString number = FieldText(IBContabPag, "NUMERO");
  const Currency ra = IBContabPag->fieldByName(QStringLiteral("IMPORTORA")).asCurrency();
  const QString heading = FieldText(IBContabPag, "INTESTAZIONE");
  IBContabScad->append();
  auto f = [this](const char* c) -> ds::Field& { return IBContabScad->fieldByName(QString::fromLatin1(c)); };
  f("DESCRIZIONE").setAsString(number.isEmpty() ? QStringLiteral("Versamento R.A ")
                                                : QStringLiteral("Versamento Ra ft n.") + number);
  // The due date takes the amount without its sign: a withholding of -20 is recorded as 20.
  f("IMPORTO").setAsCurrency(ra < Currency() ? -ra : ra);
  f("NUMERO").setAsString(number);
  f("INTESTAZIONE").setAsString(heading);
  f("CONTO").setAsString(QStringLiteral("_RA_"));
  if (paid.isValid()) f("DATA").setAsDate(ScadenzaRA(paid));
  try {
    IBContabScad->post();
  } catch (...) {
    // Leaves no half-made row in the dataset, then lets the caller see the error.
    if (IBContabScad->isEditing()) IBContabScad->cancel();
    throw;
  }
  // Reached only after a successful post, so the windows told to reload can find the new row.
  if (IMainFrame* frame = MainFrame())
    for (QWidget* w : frame->DocumentWindows())
      if (DocumentWindowTag(w) == 12) SendToDocumentWindow(w, MsgScadenzeFornitore, 2, 0);
}

// --- e-mail to the patient

void TDMClt::ActionEmailExecute(bool withPdf) {
  if (!IBAn->active() || IBAn->isEmpty()) return;
  QString address = FieldText(IBAn, "EMAIL");
  if (address.isEmpty()) {
    // A typed address serves this message alone; it is not written back to the patient's record.
    if (!ui::inputQuery(QStringLiteral("Invio Email"), QStringLiteral("Indirizzo email"), address)) return;
    address = address.trimmed();
    if (address.isEmpty()) return;
  }
  // Surname, first name and address travel as one comma-separated string, in this order.
  const QString recipient = FieldText(IBAn, "COGNOME") + QLatin1Char(',') + FieldText(IBAn, "NOME") +
                            QLatin1Char(',') + address;
  QStringList attachments;
  QString name = QStringLiteral("Anagrafica");
  if (withPdf) {
    if (!IBDoc->active() || IBDoc->isEmpty()) return;
    QString path;
    if (!ApriFilePdf(FieldText(IBDoc, "LINK"), false, path) || path.isEmpty()) return;
    attachments << path;
    name = QStringLiteral("Documenti");
  }
  if (!InviaEmailSingola) {
    WriteLogLine(QStringLiteral("Invio email: servizio non ancora disponibile"), QStringLiteral("messaggi"));
    return;
  }
  const QString subject = InviaEmailSingola(recipient, name, attachments);
  // An empty subject means there is nothing to note, so the diary line is skipped, as it is when
  // the notification is switched off.
  if (!isNotificaDiario || subject.isEmpty()) return;
  QString line = QStringLiteral("Inviata email Documento: ") + subject;
  if (OPAv() && !FRecOp.Sigla.isEmpty()) line += QStringLiteral(" Op. ") + FRecOp.Sigla;
  NotaDiarioEmail(line);
}

void TDMClt::NotaDiarioEmail(const QString& line) {
  // The diary editor comes with the chart rows' diary; until then the line is logged.
  WriteLogLine(QStringLiteral("Diario: servizio non ancora disponibile (%1)").arg(line), QStringLiteral("messaggi"));
}
