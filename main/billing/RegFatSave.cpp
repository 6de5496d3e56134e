// Closing the invoice editor: "Ok" saves the invoice row, its lines and the links of
// the invoiced treatments as one unit, then registers the payment or the due dates
// asked for; "Annulla" withdraws a new invoice and gives its number back;
// "Riemetti" reissues a saved invoice (its old lines and links go at the save);
// "Modifica Manuale" corrects a saved invoice by hand.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "DMShared.h"
#include "money/InvoiceNumbers.h"
#include "money/InvoiceRow.h"
#include "money/Money.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "InvoiceSave.h"
#include "InvoiceStore.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "SqlDataSet.h"

namespace {

Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The store of the invoice row's file, in the invoice dataset's transaction.
static TInvoiceStore StoreOf(ds::SqlDataSet* fat) { return TInvoiceStore(fat->database(), fat->transaction()); }

static TInvoiceKey KeyOf(ds::DataSet* fat) {
  return {FieldInt(fat, "CODICE_CLIENTE"), FieldInt(fat, "NUMERO_CARTELLA"), FieldInt(fat, "AUTOID")};
}

bool TRegFatDlg::NumeroValido() {
  const QString numero = FieldText(m_fat, "NUMERO");
  const QString apice = FieldText(m_fat, "APICE");
  // Never stored without a number: a number emptied by hand, a heading that gave none.
  const bool nuova = isNuova || FieldInt(m_fat, "TIPO") == -1;
  if (numero.isEmpty() && (nuova || AssignedNumFat != -1)) {
    QString why;
    if (AssignedNumFat != -1)
      why = QStringLiteral("Manca il numero della fattura: indicarlo nella riga \"Num.\" (il numero assegnato è %1).")
                .arg(AssignedNumFat);
    else if (FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") != QLatin1String("1") ||
             !dmshared::Money(*dm).IntestazioneEsiste(curIntest))
      why = dmshared::Money(*dm).NumeroFattMancante(curIntest);  // drawn at the save otherwise
    if (!why.isEmpty()) {
      ui::error(why);
      return false;
    }
  }
  ds::Field& fn = m_fat->fieldByName(QStringLiteral("NUMERO"));
  if (!numero.isEmpty()) {
    bool ok = false;
    const int n = numero.toInt(&ok);
    if (!ok || n <= 0 || (fn.size() > 0 && numero.size() > fn.size())) {
      ui::error(QStringLiteral("Il numero di fattura '%1' non è valido: indicare un numero intero positivo.").arg(numero));
      return false;
    }
  }
  if (ds::Field* fa = m_fat->findField(QStringLiteral("APICE")); fa && fa->size() > 0 && apice.size() > fa->size()) {
    ui::error(QStringLiteral("Il suffisso '%1' supera i %2 caratteri ammessi.").arg(apice).arg(fa->size()));
    return false;
  }
  // An invoice sent to the health-expense service keeps its date and number.
  if (!isNuova && !FieldText(m_fat, "TS_PROTINVIO").isEmpty() && m_fat->isEditing()) {
    for (const char* c : {"NUMERO", "APICE", "DATA"}) {
      ds::Field& f = m_fat->fieldByName(QString::fromLatin1(c));
      if (f.value() != f.oldValue()) {
        ui::showMessage(QStringLiteral("La fattura è stata spedita al SistemaTS. Prima di cambiare data o numero "
                                       "effetuare la cancellazione al SistemaTS."));
        return false;
      }
    }
  }
  // A number typed by hand gets the duplicate check a drawn number gets.
  if (!numero.isEmpty() && numero != QString::number(AssignedNumFat)) {
    const QDate date = m_fat->fieldByName(QStringLiteral("DATA")).asDate();
    const int tipo = FieldInt(m_fat, "TIPO") == 6 ? 6 : 1;
    if (StoreOf(m_fat).NumeroEsistente(numero, curIntest, tipo, (date.isValid() ? date : QDate::currentDate()).year(),
                                       apice, FieldInt(m_fat, "AUTOID"))) {
      ui::error(QStringLiteral("Attenzione! La fattura numero %1 è già esistente per l'intestazione %2 nell'anno %3.\r\n"
                               "Indicare un altro numero o un suffisso.")
                    .arg(apice.isEmpty() ? numero : numero + QLatin1Char(' ') + apice, curIntest)
                    .arg((date.isValid() ? date : QDate::currentDate()).year()));
      return false;
    }
  }
  return true;
}

QList<fattura::TListRow> TRegFatDlg::PrestazioniDaCollegare() const {
  // Each treatment in its own folder; a treatment invoiced meanwhile elsewhere is not
  // taken over, and is named afterwards.
  QSet<QString> toOtherHeadings;
  if (kbmMemTableIntest->active() && suddivisiPerc == 1)
    for (kbmMemTableIntest->first(); !kbmMemTableIntest->eof(); kbmMemTableIntest->next())
      if (FieldText(kbmMemTableIntest, "APPLPERCOP") == QLatin1String("1")) toOtherHeadings << FieldText(kbmMemTableIntest, "OP");
  QList<fattura::TListRow> rows;
  for (const fattura::TListRow& r : ListRows()) {
    if (r.Fatturare == 0) continue;
    // Already linked by an invoice stored earlier by the same multiple invoicing.
    if (m_multiSalvate.contains(int(r.IdFatt))) continue;
    // Treatments this invoice does not bill (another operator's heading) stay free.
    if ((suddivisiPerc == 3 || suddivisiPerc == 4) && r.Dottore != OpIntest) continue;
    if (!r.Dottore.isEmpty() && toOtherHeadings.contains(r.Dottore)) continue;
    rows << r;
  }
  return rows;
}

bool TRegFatDlg::SalvaFattura() {
  const bool nuova = isNuova;
  // 1. an existing invoice left as it was
  if (!nuova && !m_fat->isEditing()) return true;
  // 2. the editor being typed in gives its value to the row
  if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
  if (!NumeroValido()) return false;
  // 3. a number changed by hand
  const QString numero = FieldText(m_fat, "NUMERO");
  if (AssignedNumFat != -1 && !numero.isEmpty() && numero != QString::number(AssignedNumFat)) {
    const ui::Button b = ui::messageDlg(LoadLocalizedString(45102).arg(numero), ui::Kind::Confirmation,
                                        {ui::Button::Yes, ui::Button::No, ui::Button::Abort}, ui::Button::Yes);
    if (b != ui::Button::Yes && b != ui::Button::No) return false;
    if (b == ui::Button::Yes)
      dmshared::Money(*dm).ResetNumeroFatt(curIntest, numero.toInt());
    else if (nuova && !m_riemetti)
      dmshared::Money(*dm).AnnullaNuovoNumeroFatt(m_fat, curIntest, true, AssignedNumFat, curIntestDescr);
    AssignedNumFat = numero.toInt();
  }
  // 4. the draft of the invoice, saved by the use case
  TInvoiceDraft draft;
  draft.Key = KeyOf(m_fat);
  draft.Row = money::ReadInvoiceRow(*m_fat);
  draft.New = nuova;
  draft.Reissue = m_riemetti;
  draft.ProForma = isAvviso;
  draft.FromAnother = copyfromid != -1;
  if (nuova) draft.Lines = Lines();
  if (draft.Links()) draft.Treatments = PrestazioniDaCollegare();
  if (m_riemetti && m_riemettiDelPag) draft.PaymentToRemove = m_riemettiPag;
  const TInvoiceSaveOutcome saved = TInvoiceSave(dmshared::Money(*dm), *m_fat).Run(draft);
  // 5. the outcome
  NonCollegate.clear();
  if (!saved.Saved) {
    if (!saved.Error.isEmpty()) ui::error(saved.Error);
    // The row is gone from the dataset: closed without "Annulla", which would read the
    // number to give back from whatever row is current now.
    if (saved.EditorMustClose) QDialog::reject();
    return false;
  }
  for (const fattura::TListRow& r : saved.NotLinked)
    NonCollegate << (r.Dente.isEmpty() ? r.Terapia + QStringLiteral(" ") + r.Descrizione
                                       : r.Terapia + QStringLiteral(" ") + r.Descrizione + QStringLiteral(" (") + r.Dente +
                                             QStringLiteral(")"));
  if (!saved.Warning.isEmpty()) ui::error(saved.Warning);
  if (!NonCollegate.isEmpty())
    ui::warning(QStringLiteral("Le prestazioni seguenti sono già state fatturate con un'altra fattura e non sono state "
                               "collegate a questa:\r\n") +
                NonCollegate.join(QStringLiteral("\r\n")));
  if (saved.TreatmentsChanged && saved.NotLinked.size() < draft.Treatments.size()) ForceReloadClin = true;
  if (draft.Links() || draft.Reissue) ForceReloadClin = true;
  const QString n = FieldText(m_fat, "NUMERO");
  AssignedNumFat = n.isEmpty() ? -1 : n.toInt();
  isNuova = false;
  m_riemetti = m_riemettiDelPag = false;
  return true;
}

void TRegFatDlg::Ok() {
  if (FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") == QLatin1String("1"))
    WriteNumberingLog(QStringLiteral("Cliccato Ok da ") + dmshared::RecOpState(*dm).Sigla, QStringLiteral("numfatt"));
  // 2. multiple invoicing under way
  if (isNuova && !isAvviso && ApriMulti && kbmMemTableIntest->active() &&
      kbmMemTableIntest->locate(QStringLiteral("SIGLA"), curIntest) && !amountOf(kbmMemTableIntest, "Importo").isZero() &&
      !ui::confirm(QStringLiteral("Attenzione: c'è una fatturazione multipla. Per emettere tutte le fatture cliccare sul "
                                  "bottone Salva di Multifatturazione.\r\nVuoi Continuare emettendo solo una fattura?")))
    return;
  {
    WaitCursor wait;
    if (!SalvaFattura()) return;
  }
  if (!isAvviso) {
    try {
      PagamentiEScadenze();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  }
  try {
    dmshared::ActivateReport(*dm, QString(), 0, nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  accept();
}

void TRegFatDlg::PagamentiEScadenze() {
  // What the editor shows and its treatment list say; the saved invoice's payment and
  // due dates are registered by the use case.
  TInvoicePayment choice;
  choice.WasNew = fisnuova;
  choice.Register = CheckBoxPag->isChecked() && CheckBoxPag->isVisibleTo(this);
  choice.EditPayment = CheckBoxPagMod->isChecked() && CheckBoxPagMod->isVisibleTo(this);
  choice.OnAccount = fisnuova && CheckBoxPag->isVisibleTo(this);
  if (ComboBoxScadConv->isVisibleTo(this)) {
    choice.InsurerChoice = ComboBoxScadConv->currentIndex();
    choice.AmountFilter = ComboBoxImporti->isVisibleTo(this) ? ComboBoxImporti->currentIndex() : 0;
    choice.InsurerShare = amountOf(MemTablePrevGen, "ImpConv");
  } else if (fisnuova) {
    choice.PaidBefore = fattura::GiaPagato(ListRows(), FieldText(dmshared::IBCart(*dm), "MOD_SCONTO"));
    choice.TreatmentsPaid = fattura::TuttoPagato(ListRows());
  }
  m_inConto.clear();
  TInvoiceSave(dmshared::Money(*dm), *m_fat).PagamentiEScadenze(choice);
}

void TRegFatDlg::Annulla() {
  const bool nuova = (isNuova && !m_riemetti) || FieldInt(m_fat, "TIPO") == -1;
  if (nuova) {
    const QString q = isAvviso ? QStringLiteral("Hai scelto di uscire annullando l'introduzione di una nuova Fattura ProForma. "
                                                "Vuoi Continuare?")
                               : QStringLiteral("Hai scelto di uscire annullando l'introduzione di una nuova fattura. Vuoi "
                                                "Continuare?");
    if (!ui::confirm(q)) return;
  }
  if (FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") == QLatin1String("1"))
    WriteNumberingLog(QStringLiteral("Cliccato Annulla da ") + dmshared::RecOpState(*dm).Sigla,
                      QStringLiteral("numfatt"));
  try {
    if (kbmMemTable1->isEditing()) kbmMemTable1->cancel();
    if (dmshared::Money(*dm).IBDetFat->active() && dmshared::Money(*dm).IBDetFat->isEditing())
      dmshared::Money(*dm).IBDetFat->cancel();
    // The number drawn goes back, also when it was emptied or replaced by hand.
    const QString numero = FieldText(m_fat, "NUMERO");
    const int held = AssignedNumFat > 0 ? AssignedNumFat : numero.toInt();
    if (nuova && held > 0) dmshared::Money(*dm).AnnullaNuovoNumeroFatt(m_fat, curIntest, true, held, curIntestDescr);
    if (m_fat->isEditing()) m_fat->cancel();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Annullamento della fattura: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
  m_riemetti = false;
  try {
    dmshared::ActivateReport(*dm, QString(), 0, nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  QDialog::reject();
}

void TRegFatDlg::Riemetti() {
  if (!ui::confirm(LoadLocalizedString(45104), ui::Button::No)) return;
  m_riemettiDelPag = false;
  if (!isAvviso) {
    const QList<int> pays = dmshared::Money(*dm).RowsOfInvoice(dmshared::Money(*dm).IBContabPag, *m_fat);
    if (!pays.isEmpty() && ui::confirm(LoadLocalizedString(45009).arg(FieldText(m_fat, "NUMERO")), ui::Button::No)) {
      m_riemettiDelPag = true;
      m_riemettiPag = pays.first();
    }
  }
  m_riemetti = true;
  isNuova = true;
  ButtonRiemetti->setVisible(false);
  ButtonModificaManuale->setVisible(false);
  PanelOp->setVisible(true);
  CheckBoxBollo->setEnabled(true);
  CheckBoxScontaBollo->setEnabled(true);
  dxDBImageTipoFat->setEnabled(true);
  CheckBoxConIva->setEnabled(true);
  CheckBoxConRa->setEnabled(true);
  if (!isAvviso) {
    CheckBoxPag->setVisible(true);
    CheckBoxPagMod->setVisible(true);
    CheckBoxPag->setChecked(true);
    CheckBoxPagMod->setChecked(ReadRegistry("ModPagFat", 0) != 0);
  }
  if (!m_fat->isEditing()) m_fat->edit();
  for (const char* c : {"IMPORTO", "IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA", "IMPORTO_ARROT"})
    m_fat->fieldByName(QString::fromLatin1(c)).clear();
  ShowLines(false);
  SetLinesEditable(true);
  SetStampBoxes(true);
  RestoreLayouts();
  Rebuild();
}

void TRegFatDlg::ModificaManuale() {
  if (!ui::confirm(LoadLocalizedString(45101), ui::Button::No)) return;
  m_manuale = true;
  for (const char* c : {"IMPORTO", "IMPORTO_TASSE", "IMPORTORA", "IMPORTOIVA", "IMPORTO_ARROT"})
    SetRowReadOnly(c, false);
  CheckBoxBollo->setEnabled(false);
  CheckBoxScontaBollo->setEnabled(false);
  CheckBoxBollo->setVisible(false);
  CheckBoxScontaBollo->setVisible(false);
  CheckBoxConIva->setEnabled(false);
  CheckBoxConRa->setEnabled(false);
  PanelOp->setVisible(true);
  ButtonSeleziona->setVisible(false);
  LabelTot->setVisible(false);
  ButtonRiemetti->setVisible(false);
  ButtonModificaManuale->setVisible(false);
  ButtonImportoDaFatturare->setVisible(false);
  SetLinesEditable(true);
}
