#pragma once
// TInvoiceSave: saving an invoice from the editor as one use case over a plain draft.
// Run writes, in this order and as one unit in the invoice row's transaction:
//   1. a provisional row (TIPO -1) becomes an invoice;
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
#include <QDate>
#include <QList>
#include <QString>

#include "InvoiceRules.h"
#include "InvoiceStore.h"

class TMoney;
namespace ds {
class SqlDataSet;
}

// What the editor hands to the save; the row's own columns (heading, number, suffix,
// amounts) are those of the invoice dataset's current row being edited.
struct TInvoiceDraft {
  TInvoiceKey Key;  // the patient, the folder and the row's AUTOID
  QDate Date;       // the invoice date, given to the linked treatments
  bool New = false;          // a new invoice (also one being reissued): its lines are written
  bool Provisional = false;  // a provisional row (TIPO -1)
  bool Reissue = false;      // "Riemetti": the old lines and links go first
  bool ProForma = false;     // a pro-forma: no treatment is linked
  bool FromAnother = false;  // made from another document (credit note, advance): no treatment is linked
  QList<fattura::TLine> Lines;
  QList<fattura::TListRow> Treatments;  // the treatments it invoices (already chosen by the editor)
  int PaymentToRemove = 0;  // a reissued invoice's payment to delete after the save (AUTOID; 0 none)

  // Whether the treatments are linked by this save.
  bool Links() const { return (New && !ProForma && !Provisional && !FromAnother) || (Reissue && !ProForma); }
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

class TInvoiceSave {
public:
  // row: the money gateway's invoice dataset, on the invoice being saved.
  TInvoiceSave(TMoney& money, ds::SqlDataSet& row) : m_money(money), m_row(row) {}
  TInvoiceSaveOutcome Run(const TInvoiceDraft& draft);

private:
  TMoney& m_money;
  ds::SqlDataSet& m_row;
};
