// Due dates and instalments of the folder: the due-date routine around its dialog,
// new, modify, delete, from an invoice, paid, the partial due dates of an invoice, the
// planned series, and the two commands of the start-up reminder.
#include <QAction>

#include "Money.h"
#include "MoneyContext.h"
#include "money/MoneyAccounts.h"
#include "RecOp.h"
#include "DMCltMoney.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "IniFile.h"
#include "dbNameUtils.h"
#include "LmError.h"
#include "LogFile.h"
#include "AlertWindow.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"

using namespace money;

namespace {

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

}  // namespace

// An account the due dates need ("_RA_", "REnte"), made on first use.
void TMoney::EnsureConto(const QString& sigla, const QString& tipo, const QString& descrizione, const QString& escluso) {
  if (!EnsureContoIn(*dm.ConfigurationDatabase(), sigla, tipo, descrizione, escluso)) return;
  if (dm.Accounts()->active()) {
    dm.Accounts()->close();
    dm.Accounts()->open();
  }
}

bool TMoney::EditDueDate(bool withNewButton) {
  try {
    if (!dm.SupplierSide()) PastMovementRefused(*IBContabScad);
    if (FieldText(IBContabScad, "CONTO") == QLatin1String("_RA_"))
      EnsureConto(QStringLiteral("_RA_"), QStringLiteral("C"), QStringLiteral("Scadenza Rit Acc."), QStringLiteral("1"));
  } catch (...) {
    DropEdit(*IBContabScad);
    throw;
  }
  dm.ContiDelTipo(dm.SupplierSide() ? QStringLiteral("C") : QStringLiteral("R"));
  auto dlg = DMDialogs().ScadNew(IBContabScad, dm.Accounts());
  if (dm.SupplierSide()) dlg->HideReminder();
  else dlg->SetConvenzioniVisible(!FieldText(dm.Folder(), "CONVENZIONATO").isEmpty() || !FieldText(dm.PatientRow(), "CONVENZIONATO").isEmpty());
  dlg->SetNuovaVisible(withNewButton);
  if (withNewButton)
    dlg->SetTotImporto(Amount(IBContabScad, "IMPORTO") + Amount(IBContabScad, "IMPORTO_TASSE") +
                       Amount(IBContabScad, "IMPORTORA") + Amount(IBContabScad, "IMPORTOIVA"));
  bool ok = false;
  try {
    ok = dlg->Execute();
  } catch (...) {
    DropEdit(*IBContabScad);
    throw;
  }
  if (!ok) {
    DropEdit(*IBContabScad);
    return false;
  }
  // The totals take every invoice; the list shows again what it showed.
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  const bool filtered = IBContabFat->filtered();
  IBContabFat->setFiltered(false);
  MoneyTotals();
  IBContabFat->setFiltered(filtered);
  IBContabFat->locate(QStringLiteral("AUTOID"), invoice);
  return true;
}

void TMoney::ActionScadNewExecute() {
  if (!dm.Action(QStringLiteral("ActionCartellaContabile"))->isVisible()) return;
  if (MoneyReadOnlyRefused()) return;
  if (dm.MergedFolders()) throw lm::Error(QStringLiteral("Uscire dalla modalità unione cartelle per emettere una nuova scadenza"));
  if (MoneyRightRefused(TOpState::noPagScad)) return;  // the command is disabled for him
  if (!dm.Folder()->active() || dm.Folder()->isEmpty() || !IBContabScad->active()) return;
  dm.Salva(false);
  IBContabScad->append();
  EditDueDate(false);
}

void TMoney::ActionScadNewUpdate() {
  const bool on = !MoneyRightRefused(TOpState::noPagScad) && dm.CurId() > 0 && !dm.ReadOnly() && !dm.LoadingData();
  dm.Action(QStringLiteral("ActionScadNew"))->setEnabled(on);
  QAction* dep = dm.Action(QStringLiteral("ActionContabDeposito"));
  dep->setEnabled(on);
  if (on) dep->setVisible(IBContabPag->active() && !IBContabPag->isEmpty() && Amount(IBContabPag, "IMPORTO") < Currency());
}

void TMoney::ActionScadModExecute() {
  if (!dm.SupplierSide() && MoneyRightRefused(TOpState::noModCont)) return;
  if (MoneyReadOnlyRefused()) return;
  if (!IBContabScad->active() || IBContabScad->isEmpty()) return;
  dm.Salva(false);
  EditDueDate(false);
}

void TMoney::ActionScadDelExecute() {
  if (DeleteConfirmed(dm.RecOpState(), dm.ReadOnly(), IBContabScad, 45014)) IBContabScad->remove();
}

void TMoney::IBContabScadBeforeDelete(ds::DataSet& d) {
  RefuseDeletion(dm.RecOpState());
  if (FieldText(&d, "CONTO") == QLatin1String("_RA_")) return;
  const int invoice = FolderInvoiceOf(FieldText(&d, "NUMERO"), FieldText(&d, "INTESTAZIONE"), FieldText(&d, "APICE"), DateOf(&d));
  if (!invoice || invoice == FDeletingInvoice || !IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) return;
  if (Amount(IBContabFat, "IMPORTO") != Amount(&d, "IMPORTO") || FieldText(IBContabFat, "INSCADENZA") == QLatin1String("0"))
    return;
  IBContabFat->edit();
  SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("0"));
  PostOrCancel(*IBContabFat);
}

// --- from an invoice

void TMoney::DueDateFromInvoiceRow(bool supplier, bool withNewButton) {
  if (!IBContabFat->active() || IBContabFat->isEmpty() || !IBContabScad->active()) return;
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  const QString numero = FieldText(IBContabFat, "NUMERO");
  IBContabScad->append();
  SetAmount(*IBContabScad, "IMPORTO", Amount(IBContabFat, "IMPORTO"));
  CopyNonZero(*IBContabScad, *IBContabFat, {"IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA"});
  SetColumn(*IBContabScad, "DESCRIZIONE",
            supplier ? QStringLiteral("ft n. %1 del %2").arg(numero, dateText(DateOf(IBContabFat)))
                     : QStringLiteral("ft n. %1").arg(numero));
  // The suffix with number and heading: the due date finds its invoice by all three.
  CopyColumns(*IBContabScad, *IBContabFat, {"NUMERO", "INTESTAZIONE", "APICE"});
  if (!EditDueDate(withNewButton)) return;
  if (IBContabFat->locate(QStringLiteral("AUTOID"), invoice) && FieldText(IBContabFat, "INSCADENZA") != QLatin1String("1")) {
    IBContabFat->edit();
    SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("1"));
    PostOrCancel(*IBContabFat);
  }
}

void TMoney::ActionScadFatExecute() { DueDateFromInvoiceRow(dm.SupplierSide(), false); }

void TMoney::DueDateFromInvoice() {
  if (dm.SupplierSide()) DueDateFromInvoiceRow(true, true);
  else ActionScadFatExecute();
}

void TMoney::ActionScadFatUpdate() {
  dm.Action(QStringLiteral("ActionScadFat"))
      ->setEnabled(!dm.ReadOnly() && IBContabFat->active() && !IBContabFat->isEmpty() &&
                   FieldText(IBContabFat, "INSCADENZA") != QLatin1String("1"));
}

// --- paid

void TMoney::ActionPagaScadenzaExecute() {
  if (!IBContabScad->active() || IBContabScad->isEmpty() || !IBContabPag->active()) return;
  const int due = FieldInt(IBContabScad, "AUTOID");
  IBContabPag->append();
  SetAmount(*IBContabPag, "IMPORTO", Amount(IBContabScad, "IMPORTO"));
  CopyNonZero(*IBContabPag, *IBContabScad, {"IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA"});
  const QString descr = FieldText(IBContabScad, "DESCRIZIONE");
  SetColumn(*IBContabPag, "DESCRIZIONE", dm.SupplierSide() ? QStringLiteral("Pagamento ") + descr : descr);
  CopyColumns(*IBContabPag, *IBContabScad, {"NUMERO"});
  // Heading and suffix of the invoice go with its number.
  CopyNonEmpty(*IBContabPag, *IBContabScad, {"INTESTAZIONE", "APICE", "CONTO"});
  bool accepted = false;
  try {
    accepted = EditPayment(true, 0);
    if (accepted && IBContabScad->locate(QStringLiteral("AUTOID"), due)) {
      if (FieldText(IBContabScad, "PAGATO") != QLatin1String("1")) {
        IBContabScad->edit();
        SetColumn(*IBContabScad, "PAGATO", QStringLiteral("1"));
        PostOrCancel(*IBContabScad);
      }
      const QString numero = FieldText(IBContabScad, "NUMERO");
      const int invoice = FieldText(IBContabScad, "CONTO") == QLatin1String("_RA_")
                              ? 0
                              : FolderInvoiceOf(numero, FieldText(IBContabScad, "INTESTAZIONE"),
                                                FieldText(IBContabScad, "APICE"), DateOf(IBContabScad));
      if (invoice && IBContabFat->locate(QStringLiteral("AUTOID"), invoice)) {
        // Payments of the invoice from its year on settle it when they add up to it.
        const int year = DateOf(IBContabFat).year();
        Currency sum;
        QDate last;
        for (int id : RowsOfInvoice(IBContabPag, *IBContabFat)) {
          if (!IBContabPag->locate(QStringLiteral("AUTOID"), id)) continue;
          const QDate d = DateOf(IBContabPag);
          if (!d.isValid() || d.year() < year) continue;
          sum += Amount(IBContabPag, "IMPORTO");
          if (!last.isValid() || d > last) last = d;
        }
        if (sum == Amount(IBContabFat, "IMPORTO")) {
          IBContabFat->edit();
          SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("0"));
          SetColumn(*IBContabFat, "PAGATO", QStringLiteral("1"));
          SetDate(*IBContabFat, "DATASCAD", last);
          PostOrCancel(*IBContabFat);
        }
      }
      if (IBContabScad->locate(QStringLiteral("AUTOID"), due) &&
          ConfermaConMemoria(LoadLocalizedString(45016), cbSi | cbNo, QStringLiteral("CancellaScadenza")))
        IBContabScad->remove();
    }
  } catch (...) {
    MoneyTotals();
    throw;
  }
  MoneyTotals();
}

void TMoney::ActionPagaScadenzaUpdate() {
  const bool on = !dm.ReadOnly() && IBContabScad->active() && !IBContabScad->isEmpty() &&
                  FieldText(IBContabScad, "PAGATO") != QLatin1String("1");
  dm.Action(QStringLiteral("ActionPagaScadenza"))->setEnabled(on);
  QAction* fat = dm.Action(QStringLiteral("ActionFatturaScadenza"));
  fat->setEnabled(on);
  fat->setVisible(!dm.SupplierSide());
}

// --- partial due dates of the invoice being closed by its editor

void TMoney::ActionScadenzaParziale(bool isEnte, Currency amount) {
  if (!IBContabFat->active() || IBContabFat->isEmpty() || !IBContabScad->active()) return;
  const int invoice = FieldInt(IBContabFat, "AUTOID");
  const QString numero = FieldText(IBContabFat, "NUMERO");
  const QString body = FieldText(IBContabFat, "CONVENZIONATO");
  bool bodyPaysStamp = false;
  bool bodyWithholds = false;
  if (!body.isEmpty() && (dm.Agreements()->active() || dm.ConfigurationDatabase()->connected())) {
    if (!dm.Agreements()->active()) dm.Agreements()->open();
    if (dm.Agreements()->locate(QStringLiteral("DESCRIZIONE"), body)) {
      const ds::Field* stamp = dm.Agreements()->findField(QStringLiteral("BOLLO_CONV"));  // "1" or a Boolean column
      bodyPaysStamp = stamp && !stamp->isNull() && stamp->asBoolean();
      bodyWithholds = FieldInt(dm.Agreements(), "RA") == 1;
    }
  }
  const bool toBody = amount == Amount(IBContabFat, "IMPORTOCONV");
  if (toBody) EnsureConto(QStringLiteral("REnte"), QStringLiteral("R"), QStringLiteral("Conto Ente"), QString());
  IBContabScad->append();
  SetAmount(*IBContabScad, "IMPORTO", amount);
  SetColumn(*IBContabScad, "CONVENZIONATO", body);
  if (isEnte) {
    if (bodyWithholds) {
      const Currency abs = amount < Currency() ? -amount : amount;
      SetAmount(*IBContabScad, "IMPORTORA", -abs.mulDiv(Amount(dm.AccountSettings(), "RA"), Currency::fromInt(100)).roundedCents());
    }
    SetColumn(*IBContabScad, "DESCRIZIONE", QStringLiteral("ft n. %1 Ente %2").arg(numero, body));
    if (bodyPaysStamp) SetAmount(*IBContabScad, "IMPORTO_TASSE", Amount(IBContabFat, "IMPORTO_TASSE"));
  } else {
    SetColumn(*IBContabScad, "DESCRIZIONE", QStringLiteral("ft n. %1 del %2").arg(numero, dateText(DateOf(IBContabFat))));
    if (body.isEmpty() || !bodyPaysStamp) SetAmount(*IBContabScad, "IMPORTO_TASSE", Amount(IBContabFat, "IMPORTO_TASSE"));
  }
  CopyColumns(*IBContabScad, *IBContabFat, {"NUMERO", "INTESTAZIONE", "APICE"});
  if (toBody) SetColumn(*IBContabScad, "CONTO", QStringLiteral("REnte"));
  PostOrCancel(*IBContabScad);
  if (IBContabFat->locate(QStringLiteral("AUTOID"), invoice) && FieldText(IBContabFat, "INSCADENZA") != QLatin1String("1")) {
    IBContabFat->edit();
    SetColumn(*IBContabFat, "INSCADENZA", QStringLiteral("1"));
    PostOrCancel(*IBContabFat);
  }
}

// --- planned series

void TMoney::ActionScadPianificaExecute() {
  auto dlg = DMDialogs().PianoScad();
  if (!dm.QuoteTotal().isZero()) dlg->SetImporto(dm.QuoteTotal());
  dlg->Execute();
}

bool TMoney::MemorizzaScadenze(ds::DataSet& Dataset, bool cli_scad) {
  if (!dm.Folder()->active() || dm.Folder()->isEmpty() || !IBContabScad->active()) return false;
  const bool wasOperating = dm.Operating();
  struct Back {
    TMoneyContext* dm;
    bool old;
    ~Back() { dm->SetOperating(old); }
  } back{&dm, wasOperating};
  dm.SetOperating(true);
  if (!IBContabScad->isEmpty()) {
    const ui::Button b = ui::messageDlg(LoadLocalizedString(45019), ui::Kind::Confirmation,
                                        {ui::Button::Yes, ui::Button::No, ui::Button::Cancel}, ui::Button::Cancel);
    if (b != ui::Button::Yes && b != ui::Button::No) return false;
    if (b == ui::Button::Yes) {
      IBContabScad->first();
      while (!IBContabScad->isEmpty()) IBContabScad->remove();
    }
  }
  for (Dataset.first(); !Dataset.eof(); Dataset.next()) {
    IBContabScad->append();
    CopyColumns(*IBContabScad, Dataset, {"DATA", "DESCRIZIONE", "IMPORTO", "NUMERO", "INTESTAZIONE"});
    PostOrCancel(*IBContabScad);
  }
  const QString flag = FieldText(dm.Folder(), "CLIN_SCAD");
  const bool wasEditing = dm.Folder()->isEditing();
  if (cli_scad && flag != QLatin1String("1")) {
    if (!wasEditing) dm.Folder()->edit();
    SetColumn(*dm.Folder(), "CLIN_SCAD", QStringLiteral("1"));
  } else if (!cli_scad && flag == QLatin1String("1")) {
    if (!wasEditing) dm.Folder()->edit();
    SetColumn(*dm.Folder(), "CLIN_SCAD", QStringLiteral("0"));
  }
  if (dm.Folder()->isEditing() && !wasEditing) PostOrCancel(*dm.Folder());
  MoneyTotals();
  return true;
}

// --- start-up reminder

void TMoney::ActionScadenzeRicordaExecute() {
  const QString key = dm.OPAv() && dm.RecOpState().Logged() ? dm.RecOpState().Sigla : QStringLiteral("00");
  settings::IniFile ini(UserIniPath(QStringLiteral("Setup")));
  const bool now = !ini.ReadBool(QStringLiteral("Scadenze"), key, true);
  ini.WriteBool(QStringLiteral("Scadenze"), key, now);
  dm.Action(QStringLiteral("ActionScadenzeRicorda"))->setChecked(now);
  if (now) dm.RicercaScadenze(true);
}

void TMoney::ActionScadenzeAvvioExecute() {
  for (ui::AlertWindow* w : dm.DueDateAlerts()->Windows())
    if (w->HasCaption(QStringLiteral("Scadenze"))) {
      w->close();
      dm.Action(QStringLiteral("ActionScadenzeAvvio"))->setVisible(false);
      return;
    }
  dm.RicercaScadenze(true);
}
