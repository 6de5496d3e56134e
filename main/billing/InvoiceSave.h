#pragma once
// TInvoiceSave: saving an invoice from the editor as one use case over a plain draft.
// Run writes, in this order and as one unit in the invoice row's transaction:
//   1. the row takes the draft's values (a provisional row, TIPO -1, becomes an invoice);
//   2. a reissued invoice's old lines (and links) go, the new lines are written;
//   3. the invoiced treatments are linked to it, each in its own folder;
//   4. the row is posted (a number drawn at the save is drawn again when another
//      workstation stored it meanwhile: money::SalvaNuovaFattura);
//   5. a number held from its draw is made final, before the row's commit;
//   6. the commit.
// Then, the invoice being stored: the follow-ups of the row (cloud link, health-expense
// send), the folder's totals, the number's reservation dropped, the lines read again and
// a reissued invoice's payment deleted when asked. These are the steps of the invoice
// row's after-post handler (TMoney::WireNumerazione), run here one by one with the
// handler held off, so a failure is told for what it is: before the commit nothing is
// left (a number made final stays issued, a gap as after a crash; a held one stays held
// for the editor, which gives it back on "Annulla"); after it the invoice stays saved.
// Each step ends with a moment of the save hook (InvoiceCounter.h): "righe",
// "collegamenti", "riga scritta", "numero confermato", "fattura salvata", "totali".
//
// PagamentiEScadenze, once the invoice is saved, registers what the editor chose for it
// (TInvoicePayment): money on account linked first, then the payment (its dialog through
// the money gateway's commands), the insurer's and the patient's due dates, the paid flag.
#include <QDate>
#include <QList>
#include <QString>

#include "InvoiceRules.h"
#include "InvoiceStore.h"
#include "money/InvoiceRow.h"

class TMoney;
namespace ds {
class SqlDataSet;
}

// What the editor hands to the save. Row: the values the save writes into the invoice
// row (the row's other columns are those the editor bound and stay as edited); its date
// is also given to the linked treatments.
struct TInvoiceDraft {
  TInvoiceKey Key;  // the patient, the folder and the row's AUTOID
  money::TInvoiceRow Row;
  bool New = false;          // a new invoice (also one being reissued): its lines are written
  bool Reissue = false;      // "Riemetti": the old lines and links go first
  bool ProForma = false;     // a pro-forma: no treatment is linked
  bool FromAnother = false;  // made from another document (credit note, advance): no treatment is linked
  QList<fattura::TLine> Lines;
  QList<fattura::TListRow> Treatments;  // the treatments it invoices (already chosen by the editor)
  int PaymentToRemove = 0;  // a reissued invoice's payment to delete after the save (AUTOID; 0 none)

  // A provisional row (TIPO -1): it is stored as an invoice.
  bool Provisional() const { return Row.Kind == -1; }
  // Whether the treatments are linked by this save.
  bool Links() const { return (New && !ProForma && !Provisional() && !FromAnother) || (Reissue && !ProForma); }
};

struct TInvoiceSaveOutcome {
  bool Saved = false;
  bool Refused = false;  // a step asked the user and was refused: nothing stored, nothing to tell
  QString Error;         // not saved: why, for the user
  QString Warning;       // saved, but a step after the commit failed: what, for the user
  QList<fattura::TListRow> NotLinked;  // treatments invoiced meanwhile by another invoice
  bool TreatmentsChanged = false;      // links were written: the chart reads its rows again
  // Not saved after the row had been written into the dataset: the dataset was read
  // again (the row is gone from it), so the editor cannot save it again and closes.
  bool EditorMustClose = false;
};

// What the editor chose for the payment and the due dates of the invoice it saved.
struct TInvoicePayment {
  bool WasNew = false;       // the editor was opened on a new invoice
  bool Register = false;     // "Registra pag." ticked (and shown)
  bool EditPayment = false;  // "Modifica pag." ticked (and shown): the payment dialog opens
  bool OnAccount = false;    // the folder's money on account pays it first (a new invoice)
  // The insurer's share, when the editor shows its choice (ComboBoxScadConv), the index
  // chosen: 0 the insurer's part due, 1 all paid, 2 the insurer's part not due, 3 the
  // insurer's and the patient's parts due; -1 when not shown. AmountFilter: the amounts
  // shown (ComboBoxImporti: 0 all, 1 the insurer's, 2 the patient's), 0 when not shown.
  int InsurerChoice = -1;
  int AmountFilter = 0;
  Currency InsurerShare;        // the insurer's part of the amount (ImpConv)
  Currency PaidBefore;          // what the invoiced treatments' payments paid already
  bool TreatmentsPaid = false;  // every invoiced treatment is paid
};

class TInvoiceSave {
public:
  // row: the money gateway's invoice dataset, on the invoice being saved.
  TInvoiceSave(TMoney& money, ds::SqlDataSet& row) : m_money(money), m_row(row) {}
  TInvoiceSaveOutcome Run(const TInvoiceDraft& draft);
  // On the saved invoice (the row's current one). Throws what a step throws; ds::Abort
  // when the user gave up in a dialog.
  void PagamentiEScadenze(const TInvoicePayment& choice);

private:
  // Links the folder's payments on account to the invoice; what is left to pay.
  Currency CollegaPagamentiInConto(Currency daPagare);

  TMoney& m_money;
  ds::SqlDataSet& m_row;
};
