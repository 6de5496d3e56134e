#include "InvoiceSave.h"

#include <utility>

#include "DMCltFields.h"
#include "DataSetModel.h"
#include "InvoiceCounter.h"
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
  // 1. a provisional row becomes an invoice
  if (draft.Provisional) {
    if (!m_row.isEditing()) m_row.edit();
    m_row.fieldByName(QStringLiteral("TIPO")).setAsInteger(1);
  }
  const bool posting = m_row.isEditing();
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
      out.NotLinked = unit.SalvakbmMemList(draft.Key, draft.Treatments, draft.Date);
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
