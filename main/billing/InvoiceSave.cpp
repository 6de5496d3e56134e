#include "InvoiceSave.h"

#include <utility>

#include "DMCltFields.h"
#include "DMCltMoney.h"
#include "DataSetModel.h"
#include "InvoiceCounter.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "money/InvoiceNumbers.h"
#include "money/Money.h"

namespace {

// The row's after-post handler is held off while the save posts it; back on any path.
struct HandlerOff {
  ds::SqlDataSet& row;
  std::function<void(ds::DataSet&)> wired;
  explicit HandlerOff(ds::SqlDataSet& r) : row(r), wired(std::exchange(r.afterPost, {})) {}
  ~HandlerOff() { row.afterPost = std::move(wired); }
};

}  // namespace

TInvoiceSaveOutcome TInvoiceSave::Run(const TInvoiceDraft& draft) {
  TInvoiceSaveOutcome out;
  const bool chain = m_row.tag() != -100;  // a row posted without its after-post steps
  // 1. the row takes the draft's values; a provisional row becomes an invoice
  if (draft.Provisional() && !m_row.isEditing()) m_row.edit();
  const bool posting = m_row.isEditing();
  if (posting) {
    money::TInvoiceRow values = draft.Row;
    if (draft.Provisional()) values.Kind = 1;
    money::WriteInvoiceRow(m_row, values);
  }
  // After a rollback the dataset would still show the row it posted, and a second "Ok"
  // would find nothing to post and report a save that never happened: it is read again.
  auto forgetRow = [&](TInvoiceSaveOutcome& o) {
    if (!posting || m_row.isEditing()) return;  // the row was not posted: the editor still holds it
    try {
      m_row.refresh();
    } catch (const std::exception&) {
    }
    o.EditorMustClose = true;
    if (!o.Error.isEmpty()) o.Error += QStringLiteral("\r\nLa finestra viene chiusa: ripetere la fattura.");
  };
  TInvoiceStore unit(m_row.database(), m_row.transaction());
  unit.Begin();
  try {
    // 2. lines
    if (draft.Reissue) unit.TogliLineeECollegamenti(draft.Key, !draft.ProForma);
    if (draft.New) unit.SalvaLineeDiDettaglio(draft.Key, draft.Lines);
    InvoiceSaveMoment(QStringLiteral("righe"));
    // 3. links of the treatments
    if (draft.Links()) {
      out.NotLinked = unit.SalvakbmMemList(draft.Key, draft.Treatments, draft.Row.Date);
      out.TreatmentsChanged = true;
    }
    InvoiceSaveMoment(QStringLiteral("collegamenti"));
    if (posting) {
      // 4. the row
      {
        HandlerOff off(m_row);
        money::SalvaNuovaFattura(m_money, m_row);
      }
      InvoiceSaveMoment(QStringLiteral("riga scritta"));
      // 5. the number final before the row is committed: a crash in between leaves a
      // gap, never a stored invoice with the counter below it
      m_money.ConfermaNumeroFatt();
      InvoiceSaveMoment(QStringLiteral("numero confermato"));
      // 6. the commit
      if (chain) m_money.CommitMoneyRow(m_row);
    } else {
      unit.CommitRetaining();
    }
  } catch (const ds::Abort&) {
    unit.Rollback();
    out.Refused = true;
    out.NotLinked.clear();
    out.TreatmentsChanged = false;
    forgetRow(out);
    return out;
  } catch (const std::exception& e) {
    unit.Rollback();
    out.Error = QStringLiteral("La fattura non è stata salvata: ") + ds::errorText(e);
    out.NotLinked.clear();
    out.TreatmentsChanged = false;
    forgetRow(out);
    return out;
  }
  out.Saved = true;
  const int self = FieldInt(&m_row, "AUTOID");
  // After the commit: nothing here undoes the save, a failure is told as what it is.
  try {
    InvoiceSaveMoment(QStringLiteral("fattura salvata"));
    if (posting && chain) {
      m_money.MoneyRowFollowUps(m_row);
      m_money.RecalcAccountTotals();
      InvoiceSaveMoment(QStringLiteral("totali"));
    }
  } catch (const std::exception& e) {
    out.Warning = QStringLiteral("La fattura è stata salvata, ma i totali della cartella non sono stati aggiornati: ") +
                  ds::errorText(e);
  }
  if (posting) m_money.RilasciaRiservaNumero(m_row);
  try {
    if (m_money.IBDetFat->active()) {
      m_money.IBDetFat->close();
      m_money.IBDetFat->open();
    }
    if (draft.PaymentToRemove && m_money.IBContabPag->active() &&
        m_money.IBContabPag->locate(QStringLiteral("AUTOID"), draft.PaymentToRemove)) {
      try {
        m_money.IBContabPag->remove();
      } catch (const ds::Abort&) {
      }
      m_row.locate(QStringLiteral("AUTOID"), self);
    }
  } catch (const std::exception& e) {
    if (out.Warning.isEmpty()) out.Warning = ds::errorText(e);
  }
  return out;
}

void TInvoiceSave::PagamentiEScadenze(const TInvoicePayment& choice) {
  ds::SqlDataSet* fat = &m_row;
  ds::SqlDataSet* pag = m_money.IBContabPag;
  const int self = FieldInt(fat, "AUTOID");
  auto back = [&] { fat->locate(QStringLiteral("AUTOID"), self); };
  auto payments = [&] { return m_money.RowsOfInvoice(pag, *fat); };
  auto dueDates = [&] { return m_money.RowsOfInvoice(m_money.IBContabScad, *fat); };
  // The payment made next opens its dialog when "Modifica pag." asks it and none is stored yet.
  auto prepare = [&] { TMoney::EditNextInvoicePayment = choice.EditPayment && payments().isEmpty(); };
  const Currency importo = money::Amount(fat, "IMPORTO");
  // Paid in full by the money on account and the payments that carry its number: the invoice says so.
  auto paidInFull = [&](Currency before) {
    if (FieldText(fat, "PAGATO") == QLatin1String("1")) return;
    Currency sum;
    QDate last;
    const ds::Bookmark here = pag->bookmark();
    for (int id : payments())
      if (pag->locate(QStringLiteral("AUTOID"), id)) {
        sum += money::Amount(pag, "IMPORTO");
        const QDate d = pag->fieldByName(QStringLiteral("DATA")).asDate();
        if (d.isValid() && (!last.isValid() || d > last)) last = d;
      }
    if (pag->bookmarkValid(here)) pag->gotoBookmark(here);
    back();
    if (!sum.isZero() && sum + before >= importo) {
      fat->edit();
      fat->fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
      fat->fieldByName(QStringLiteral("INSCADENZA")).setAsString(QStringLiteral("0"));
      if (last.isValid()) fat->fieldByName(QStringLiteral("DATASCAD")).setAsDate(last);
      fat->post();
    }
  };
  if (choice.InsurerChoice >= 0) {
    const int E = choice.InsurerChoice;
    const Currency I = choice.InsurerShare;
    // The patient's part (the whole invoice when it is paid in full): money on account pays it first.
    const Currency share = E == 1 || I.isZero() ? importo : importo - I;
    const Currency resto = choice.OnAccount && share > Currency() ? CollegaPagamentiInConto(share) : share;
    const bool linked = resto != share;
    if (linked) back();
    if (choice.Register && (E == 1 || I.isZero()) && !linked) {
      prepare();
      m_money.ActionPagaFatturaImmediataExecute();
      back();
    } else if (choice.Register && E != 3 && resto > Currency()) {
      prepare();
      m_money.ActionPagaFatturaParziale(resto);
      back();
    }
    const bool inScadenza = FieldText(fat, "INSCADENZA") == QLatin1String("1");
    if (E == 0 && !I.isZero() && (choice.WasNew || inScadenza) && dueDates().isEmpty()) {
      if (choice.AmountFilter == 1)
        m_money.ActionScadenzaParziale(false, importo);
      else if (choice.AmountFilter == 0)
        m_money.ActionScadenzaParziale(true, I);
      back();
    } else if (E == 3 && (choice.WasNew || inScadenza) && dueDates().isEmpty()) {
      if (!I.isZero()) {
        m_money.ActionScadenzaParziale(true, I);
        back();
      }
      if (resto > Currency()) {
        m_money.ActionScadenzaParziale(false, resto);
        back();
      }
    }
    if (linked) paidInFull(Currency());
    return;
  }
  // What its treatments' payments left unpaid: money on account pays it first.
  const Currency before = choice.WasNew ? choice.PaidBefore : Currency();
  bool linked = false;
  if (choice.Register) {
    bool paid = false;
    const QDate date = fat->fieldByName(QStringLiteral("DATA")).asDate();
    for (int id : payments()) {
      if (!choice.WasNew) {
        paid = true;
        break;
      }
      const ds::Bookmark here = pag->bookmark();
      if (pag->locate(QStringLiteral("AUTOID"), id) && pag->fieldByName(QStringLiteral("DATA")).asDate() == date) paid = true;
      if (pag->bookmarkValid(here)) pag->gotoBookmark(here);
    }
    const Currency resto = choice.OnAccount ? CollegaPagamentiInConto(importo - before) : importo - before;
    linked = choice.OnAccount && resto != importo - before;
    if (!paid && before.isZero() && !linked) {
      prepare();
      m_money.ActionPagaFatturaImmediataExecute();
      back();
    } else if (!paid && resto > Currency()) {
      prepare();
      m_money.ActionPagaFatturaParziale(resto);
      back();
    }
  } else if (choice.OnAccount) {
    linked = CollegaPagamentiInConto(importo - before) != importo - before;
  }
  if (linked) paidInFull(before);
  if (choice.WasNew && choice.TreatmentsPaid && FieldText(fat, "PAGATO") != QLatin1String("1")) {
    fat->edit();
    fat->fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
    fat->post();
  }
  if (FieldText(fat, "INSCADENZA") == QLatin1String("1") && dueDates().isEmpty()) {
    m_money.ActionScadFatExecute();
    back();
  }
}

Currency TInvoiceSave::CollegaPagamentiInConto(Currency daPagare) {
  // Read again: another workstation may have used or added one since the editor opened.
  // On a read transaction of its own; a failed read is told and links nothing.
  QList<fattura::TPagamentoInConto> inConto;
  {
    db::Transaction tr(m_row.database());
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Commit);
    try {
      tr.startIfNeeded();
      inConto = TInvoiceStore(m_row.database(), &tr)
                    .PagamentiInConto(FieldInt(&m_row, "CODICE_CLIENTE"), FieldInt(&m_row, "NUMERO_CARTELLA"),
                                      FieldText(&m_row, "INTESTAZIONE"));
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
    if (tr.inTransaction()) tr.commit();
  }
  const fattura::TUsoInConto uso = fattura::UsaPagamentiInConto(daPagare, inConto);
  ds::SqlDataSet* pag = m_money.IBContabPag;
  Currency resto = daPagare;
  for (int id : uso.Collegati) {
    if (!pag->locate(QStringLiteral("AUTOID"), id)) continue;
    resto -= money::Amount(pag, "IMPORTO");
    pag->edit();
    // Number, suffix and heading: the payment finds its invoice by all three.
    for (const char* c : {"NUMERO", "APICE", "INTESTAZIONE"})
      pag->fieldByName(QString::fromLatin1(c)).setValue(m_row.fieldByName(QString::fromLatin1(c)).value());
    try {
      pag->post();
    } catch (...) {
      if (pag->isEditing()) pag->cancel();
      throw;
    }
  }
  return resto < Currency() ? Currency() : resto;
}
