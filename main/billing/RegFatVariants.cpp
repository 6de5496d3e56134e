// The invoice editor's variants: credit notes (from an invoice or typed freely),
// the advance invoice's line and amount, the deduction of the folder's advance
// invoices in a balance invoice, and the typical descriptions of "Note". The lines
// themselves are the rules of InvoiceVariants.h; the statements are the money
// gateway's (money/InvoiceSources.h).
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "AccontoDlg.h"
#include "ChangeNum.h"
#include "RecOp.h"
#include "ConvImpManuale.h"
#include "FatAddPrest.h"
#include "FatImp.h"
#include "RegFatSelectPrest.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "InvoiceVariants.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "NotaCredito.h"
#include "PrezziStruct.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "SqlDataSet.h"

namespace {

// A null dataset, a closed one, a missing column and a null field all give a zero amount, so a
// caller can't tell "not filled" from 0.00.
Currency amountOf(const ds::DataSet* d, const char* column) {
  ds::Field* f = d && d->active() ? d->findField(QString::fromLatin1(column)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

// An empty optional clears the column to null instead of writing 0.00. The dataset must already be
// in edit or insert state, because this helper doesn't start editing.
void setOptAmount(ds::DataSet& d, const char* column, const std::optional<Currency>& v) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  if (!f) return;
  if (v)
    f->setAsCurrency(*v);
  else
    f->clear();
}

}  // namespace

// --- credit notes

void TRegFatDlg::CreaDaFattura() {
  // The source stays empty when the read throws. The rule below still runs with it, and the row
  // callback then leaves the invoice's amounts and refund columns untouched.
  std::optional<money::TSourceInvoice> source;
  try {
    source = money::ReadSourceInvoice(*m_fat->database(), m_fat->transaction(),
                                      FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"),
                                      FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"), copyfromid);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Nota di credito: fattura %1 non letta: %2").arg(copyfromid).arg(ds::errorText(e)),
                 QStringLiteral("messaggi"));
  }
  const fattura::TCreditNote n = fattura::NotaDiCreditoDa(source);
  WriteInvoiceRow([&] {
    if (!source) return;
    // An amount missing from the credit note becomes null in the row, and so does an empty refund
    // number or an invalid date.
    setOptAmount(*m_fat, "IMPORTO", n.importo);
    setOptAmount(*m_fat, "IMPORTORA", n.importoRa);
    setOptAmount(*m_fat, "IMPORTOIVA", n.importoIva);
    SetColumn(*m_fat, "TS_NUM_RIMB", n.tsNumRimb.isEmpty() ? QVariant() : QVariant(n.tsNumRimb));
    SetColumn(*m_fat, "TS_DATA_RIMB", n.tsDataRimb.isValid() ? QVariant(n.tsDataRimb) : QVariant());
  });
  SetLines(n.lines);
  cxDBConvManuale->setVisible(false);
  // The record of the written lines exists just for the recalculation below and is dropped right
  // after it, so a later recalculation doesn't meet stale lines.
  m_linesWritten = Written(n.lines);
  isOpening = true;
  DBSumListEx1SumListChanged();
  isOpening = false;
  m_linesWritten.reset();  // not used when the totals returned early
}

void TRegFatDlg::NotaCreditoLibera() {
  TnotacreditoDlg dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  cxDBConvManuale->setVisible(false);
  // The free line is meant for an empty list. When the invoice already has lines they stay, and
  // the number, date and amount just typed are not used.
  if (kbmMemTable1->recordCount() > 0) return;
  if (!m_fat->isEditing()) m_fat->edit();
  // Spaces are removed for this column, so "12 / A" is stored as "12/A". The line built below
  // receives the number as typed.
  if (!dlg.Numero().isEmpty()) SetColumn(*m_fat, "TS_NUM_RIMB", dlg.Numero().remove(QLatin1Char(' ')));
  if (dlg.Data().isValid()) SetColumn(*m_fat, "TS_DATA_RIMB", dlg.Data());
  SetLines({fattura::NotaDiCreditoLibera(dlg.Numero(), dlg.Data(), dlg.Importo())});
  isOpening = true;
  DBSumListEx1SumListChanged();
  isOpening = false;
}

// --- advance invoices

void TRegFatDlg::CodiciAcconto() {
  // Both codes are emptied first, so a failed read leaves them empty rather than holding those of
  // an earlier folder.
  codiceSettoreAcconto.clear();
  codiceContoAcconto.clear();
  try {
    db::Transaction tr(m_fat->database());
    // A short read-only transaction of its own reads committed data without waiting on locks and
    // leaves the invoice's transaction alone.
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.start();
    db::Query q(m_fat->database(), &tr);
    q.setSQL(QStringLiteral("SELECT TIPO from clinica where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                            ":NUMERO_CARTELLA and TIPO is not null"));
    q.bind(QStringLiteral("CODICE_CLIENTE"), FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"));
    q.bind(QStringLiteral("NUMERO_CARTELLA"), FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"));
    q.execute();
    // The query excludes null types but not blank ones, so the loop goes on to the first type with
    // text: rows "  " and "A " give "A". With no such row the type stays empty.
    QString tipo;
    while (tipo.isEmpty() && q.next()) tipo = q.value(0).asString().trimmed();
    q.close();
    tr.commit();
    // A throwaway list row lets TypeColumns turn the type into its STUDISETT and CONTO, the same
    // way Listino does.
    fattura::TListRow probe;
    probe.Tipo = tipo;
    TypeColumns(probe);
    codiceSettoreAcconto = probe.STUDISETT;
    codiceContoAcconto = probe.CONTO;
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Codici della fattura d'acconto: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

// Builds a single manual line of quantity 1, using the codes that CodiciAcconto left in the
// members; call that first if they are to be filled.
QList<fattura::TLine> TRegFatDlg::LineaAcconto() {
  fattura::TLine l;
  ds::SqlDataSet* defs = dmshared::IBModuliDef(*dm);
  if (defs && !defs->active() && dmshared::ConfigDatabase(*dm)->connected()) defs->open();
  if (defs && defs->active() && defs->locate(QStringLiteral("MODULO"), FieldInt(dmshared::IBCart(*dm), "MODULO")))
    l.Descrizione = FieldText(defs, "DESCRFTACC");
  const Currency saldo = amountOf(dmshared::IBCart(*dm), "SALDOPARZIALE");
  // With a zero or negative balance the price stays unset and impTempManuale keeps its value.
  if (saldo > Currency()) {
    const Currency p = fattura::ImportoAcconto(saldo, isscorporoiva, amountOf(dmshared::IBImpCont(*dm), "IVA"));
    l.Prezzo = p;
    l.PrInternal = p;
    impTempManuale = p;
  }
  l.Q = 1;
  l.STUDISETT = codiceSettoreAcconto;
  l.CONTO = codiceContoAcconto;
  l.Manual = 1;
  return {l};
}

void TRegFatDlg::ImportoDaFatturare() {
  QString text = amountOf(m_fat, "IMPORTO").toString(2);
  if (!ui::inputQuery(LoadLocalizedString(45098), LoadLocalizedString(45099), text)) return;
  bool ok = false;
  const Currency v = Currency::fromString(text.trimmed(), &ok);
  if (!ok) return;  // not an amount: nothing changes
  impTempManuale = v;
  if (!m_fat->isEditing()) m_fat->edit();
  // A rounding amount left over from the previous total is cleared to null; a zero or null one is
  // not touched.
  if (!amountOf(m_fat, "IMPORTO_ARROT").isZero()) SetColumn(*m_fat, "IMPORTO_ARROT", QVariant());
  QList<fattura::TLine> lines = Lines();
  // The code below writes to the first line, so the list must have at least one.
  if (lines.isEmpty()) lines = LineaAcconto();
  // The typed amount goes through the same rule as the folder's balance in LineaAcconto. The first
  // line takes the result in both price fields; further lines keep theirs.
  const Currency p = fattura::ImportoAcconto(v, isscorporoiva, amountOf(dmshared::IBImpCont(*dm), "IVA"));
  lines.first().Prezzo = p;
  lines.first().PrInternal = p;
  SetLines(lines);
  m_lordo.reset();
  isOpening = FieldText(dmshared::IBImpCont(*dm), "NOPREZZI") == QLatin1String("1");
  DBSumListEx1SumListChanged();
  isOpening = false;
}

// --- deduction of the advance invoices (balance invoices)

Currency TRegFatDlg::DetrazioneAcconti(QList<fattura::TLine>& lines) {
  const bool noPrezzi = FieldText(dmshared::IBImpCont(*dm), "NOPREZZI") == QLatin1String("1");
  CheckBoxDisabilitaAcconti->setVisible(noPrezzi);
  if (!noPrezzi) {
    // Without NOPREZZI the box is hidden and must not keep a tick that would still switch the
    // deduction off. Signals are blocked so that unticking it here starts no slot.
    QSignalBlocker b(CheckBoxDisabilitaAcconti);
    CheckBoxDisabilitaAcconti->setChecked(false);
  }
  fattura::TDeductionInput in;
  in.noPrezzi = noPrezzi;
  in.disabilitaAcconti = CheckBoxDisabilitaAcconti->isChecked();
  // The total is taken from the lines before DetraiAcconti receives them by reference: internal
  // prices 100.00 and 50.00 give 150.00.
  for (const fattura::TLine& l : lines) in.totalePrestazioni += l.PrInternal;
  in.impArrot = dmshared::ps(*dm).impArrot;
  // The heading is passed on when the combo lists more than one, and the date of the last balance
  // invoice when one was found; otherwise an empty heading and no date go to the reader.
  const int headings = cxDBLookupComboBox1->count();
  ReadTreatments([&](db::Database* database, db::Transaction* tr) {
    in.acconti = money::ReadAdvanceInvoices(*database, tr, FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"),
                                            FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"),
                                            headings > 1 ? curIntest : QString(),
                                            foundSaldo ? std::optional<QDate>(dataLastSaldo) : std::nullopt);
  });
  return fattura::DetraiAcconti(lines, in);
}

// --- typical descriptions

void TRegFatDlg::NoteTipiche() {
  TAccontoDlg dlg(*dmshared::ConfigDatabase(*dm), 0, FieldText(m_fat, "DESCRIZIONE"), this);
  if (dlg.exec() != QDialog::Accepted) return;
  if (!m_fat->isEditing()) m_fat->edit();
  ds::Field& f = m_fat->fieldByName(QStringLiteral("DESCRIZIONE"));
  // The text is cut to the column's size: 300 characters in a column of 250 keep the first 250. A
  // size of 0 counts as no limit.
  f.setAsString(f.size() > 0 ? dlg.Testo().left(f.size()) : dlg.Testo());
}

// --- the insurer share typed by hand

void TRegFatDlg::ImportoConvenzionato() {
  TconvimpmanualeDlg dlg(this);
  dlg.IMPORTOCONV = amountOf(m_fat, "IMPORTOCONV");
  dlg.IMPORTOFAT = amountOf(m_fat, "IMPORTO");
  if (dlg.exec() != QDialog::Accepted) return;
  if (!m_fat->isEditing()) m_fat->edit();
  // The same share goes to the invoice row and to MemTablePrevGen, where PREZZO_CONV_MANUALE = 1
  // marks it as typed by hand. Both must be written before the totals run below.
  m_fat->fieldByName(QStringLiteral("IMPORTOCONV")).setAsCurrency(dlg.IMPORTOCONV);
  MemTablePrevGen->edit();
  MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).setAsCurrency(dlg.IMPORTOCONV);
  MemTablePrevGen->fieldByName(QStringLiteral("PREZZO_CONV_MANUALE")).setAsInteger(1);
  MemTablePrevGen->post();
  {
    // The combo is moved without its signals, so the totals are recalculated once, by the call
    // that follows.
    QSignalBlocker b(cxDBConvManuale);
    cxDBConvManuale->setCurrentIndex(1);
  }
  DBSumListEx1SumListChanged();
}

// --- the number typed in its dialog

void TRegFatDlg::CambiaNumero() {
  if (!FieldText(m_fat, "TS_PROTINVIO").isEmpty()) return;  // sent: date and number stay
  TRegFafChangeNumDlg dlg(*dm, *m_fat, this);
  if (dlg.exec() != QDialog::Accepted) return;
  // A number of 0 stands for no number and ends up as null in the column.
  const QString numero = dlg.Numero() == 0 ? QString() : QString::number(dlg.Numero());
  // A drawn number is remembered before the comparison below, so it is kept even when nothing in
  // the row changes.
  if (dlg.Drawn) AssignedNumFat = dlg.Numero();
  // When number and suffix are both unchanged, the row is not put into edit state and nothing is
  // logged.
  if (numero == FieldText(m_fat, "NUMERO") && dlg.Apice() == FieldText(m_fat, "APICE")) return;
  if (!m_fat->isEditing()) m_fat->edit();
  ds::Field& n = m_fat->fieldByName(QStringLiteral("NUMERO"));
  if (numero.isEmpty())
    n.clear();
  else
    n.setAsString(numero);
  SetColumn(*m_fat, "APICE", dlg.Apice().isEmpty() ? QVariant() : QVariant(dlg.Apice()));
  if (FieldText(dmshared::IBImpCont(*dm), "NUMFATT_BEFOREPOST") == QLatin1String("1"))
    WriteNumberingLog(QStringLiteral("numero fattura variato manualmente da ") + dmshared::RecOpState(*dm).Sigla +
                          QStringLiteral(" numero ") + numero,
                      QStringLiteral("numfatt"));
}

// --- the invoicing settings

void TRegFatDlg::Impostazioni() {
  TFatImpDlg dlg(dmshared::IBImpCont(*dm), dmshared::IBModuliDef(*dm), dmshared::IBIntestazioni(*dm), this);
  if (dlg.exec() != QDialog::Accepted || !isNuova) return;
  // A new invoice follows the settings just made.
  tipoTesto = FieldInt(dmshared::IBImpCont(*dm), "TESTO");
  // The settings are copied into the dialog's members before CreaLinee rebuilds the lines.
  PRESTNULLE = FieldText(dmshared::IBImpCont(*dm), "PRESTNULLE");
  SetStampBoxes(true);
  CreaLinee();
}

// --- the treatments to invoice

void TRegFatDlg::Seleziona() {
  TRegFatSelectPrestDlg dlg(*this);
  // The dialog reports through these two flags, not through its result, so they are cleared before
  // it opens.
  dlg.RicalcolaLinee = dlg.RicalcolaPrev = false;
  dlg.exec();
  // RicalcolaPrev is tested first because it covers the other case too: prices are set again for
  // the folder, then the lines are rebuilt from them.
  if (dlg.RicalcolaPrev) {
    if (dmshared::IBCart(*dm)->active() && !dmshared::IBCart(*dm)->isEmpty())
      dmshared::ps(*dm).SetPrezziCartella(*dmshared::IBCart(*dm));
    CreaLinee();
  } else if (dlg.RicalcolaLinee) {
    CreaLinee();
  }
}

// --- a line from the price list

void TRegFatDlg::Listino() {
  // The folder's price list (the defaults of its module) is made current first.
  ds::SqlDataSet* defs = dmshared::IBModuliDef(*dm);
  if (defs && !defs->active() && dmshared::ConfigDatabase(*dm)->connected()) defs->open();
  if (defs && defs->active() && defs->locate(QStringLiteral("MODULO"), FieldInt(dmshared::IBCart(*dm), "MODULO")) &&
      !FieldText(defs, "PREZZIARIO").isEmpty())
    dmshared::SetPrezzario(*dm, FieldText(defs, "PREZZIARIO"));
  TFatAddPrestDlg dlg(*dm, false, this);
  if (dlg.exec() != QDialog::Accepted) return;
  // The chosen item is read from the current row of the codes dataset, so nothing may move that
  // row between the dialog and these reads.
  ds::SqlDataSet* c = dmshared::IBDSCodici(*dm);
  fattura::TListRow probe;
  probe.Tipo = FieldText(c, "TIPO");
  TypeColumns(probe);
  fattura::TLine l;
  l.Q = 1;
  l.Terapia = FieldText(c, "TERAPIA");
  l.Descrizione = FieldText(c, "DESCRIZIONE");
  l.Prezzo = amountOf(c, "PREZZOTOT");
  l.PrInternal = *l.Prezzo;
  l.prezzo_conv = amountOf(c, "PREZZO_CONV");
  l.STUDISETT = probe.STUDISETT;
  l.CONTO = probe.CONTO;
  l.Manual = 1;
  // The new line is added at the end of the current list and the whole list is written back.
  QList<fattura::TLine> lines = Lines();
  lines << l;
  SetLines(lines);
  m_lordo.reset();
  DBSumListEx1SumListChanged();
}
