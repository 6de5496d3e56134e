// The quote editor's side dialogs (treatment choice, print settings, manual
// reimbursement), the line tools, the manual method's live sum, the export of
// the lines and the grid layouts.
#include <QHeaderView>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QComboBox>
#include <QLabel>

#include "ConvImpManuale.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "FormSaver.h"
#include "MemDataSet.h"
#include "PrevImp.h"
#include "PrezziStruct.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegPrev.h"
#include "RegPrevSelectPrest.h"
#include "SearchGrid.h"
#include "SqlDataSet.h"
#include "XlsxExport.h"

using namespace preventivo;

namespace {

using Guard = QScopedValueRollback<bool>;

QVariant money(Currency c) { return QVariant::fromValue(c); }

// Stored layout keys, one for each grid. restoreLayouts, restoreProgressLayouts and storeLayouts
// must use the same one for the same grid.
const char* const kLinesLayout = "RegPrevDlg.cxGrid1DBTableView1";
const char* const kFatteLayout = "RegPrevDlg.cxGridFatte";
const char* const kNoFatteLayout = "RegPrevDlg.cxGridNoFatte";

// Returns a pointer into the list itself, so callers change the real row. It holds only until rows
// are added or removed, and is null when no row has that id.
TRow* rowOf(QList<TRow>& rows, int id) {
  for (TRow& r : rows)
    if (r.IDTer == id) return &r;
  return nullptr;
}

}  // namespace

// --- treatment choice

void TRegPrevDlg::listBeforePost() {
  // isAuto marks writes made by the program; they are neither checked nor reported.
  if (isAuto) return;
  ds::MemDataSet* l = kbmMemTableList;
  const TRow* r = rowOf(m_rows, l->fieldByName(QStringLiteral("IDTer")).asInteger());
  // Rows without an IDFatt, and ids with no row in m_rows, are posted as typed.
  if (!r || !r->IDFatt) return;
  ds::Field& prezzo = l->fieldByName(QStringLiteral("Prezzo"));
  ds::Field& fatturare = l->fieldByName(QStringLiteral("Fatturare"));
  // Posting a paid row with the same price and inclusion is no violation and brings up no message.
  if (prezzo.asCurrency() == r->Prezzo && fatturare.asInteger() == r->Fatturare) return;
  prezzo.setValue(money(r->Prezzo));  // a paid row keeps its price and inclusion
  // The post itself is not stopped: it goes on with the old values, so the list and m_rows still
  // agree on both fields.
  fatturare.setValue(r->Fatturare);
  ui::error(LoadLocalizedString(45043));
}

// Carries a posted list row over to m_rows, from which the quote is computed. The lines are not
// rebuilt here; RicalcolaPrev asks Seleziona to do that once, after the dialog closes, however
// many rows were changed.
void TRegPrevDlg::listAfterPost() {
  if (isAuto) return;
  ds::MemDataSet* l = kbmMemTableList;
  TRow* r = rowOf(m_rows, l->fieldByName(QStringLiteral("IDTer")).asInteger());
  if (!r) return;
  const Currency prezzo = l->fieldByName(QStringLiteral("Prezzo")).asCurrency();
  const Currency sc = l->fieldByName(QStringLiteral("PrezzoSC")).asCurrency();
  // Brings any nonzero check value down to 1, so that the comparison below does not see a change
  // between two forms of "included".
  const int fatturare = l->fieldByName(QStringLiteral("Fatturare")).asInteger() ? 1 : 0;
  if (prezzo == r->Prezzo && sc == r->PrezzoSC && fatturare == r->Fatturare) return;
  r->Prezzo = prezzo;
  r->PrezzoSC = sc;
  r->Fatturare = fatturare;
  RicalcolaPrev = true;
  impTotSCGen = Currency();  // the next recomputation takes the sum of the rows
  isDirty = true;
}

void TRegPrevDlg::Seleziona() {
  RicalcolaPrev = false;
  TRegPrevSelectPrestDlg d(kbmMemTableList, modSconto() == QLatin1String("2"), this);
  // Called before onSelezione is assigned; opening the dialog with the current filter must not
  // apply that filter again.
  d.SetSelezione(PrestConv);
  d.onSelezione = [this](int index) {
    PrestConv = index;
    for (TRow& r : m_rows) {
      if (r.IDFatt) continue;  // paid rows keep their inclusion
      const QString c = r.Convenzione.trimmed();
      // Index 0 includes all unpaid rows, 1 those whose Convenzione is not "1", 2 those where it
      // is. A row with "1" therefore gets 1, 0 and 1 in turn, and a row with empty text gets 1, 1
      // and 0.
      r.Fatturare = index == 0 ? 1 : index == 1 ? (c == QLatin1String("1") ? 0 : 1) : (c == QLatin1String("1") ? 1 : 0);
    }
    {
      // Keeps the editor's own combo in step without running whatever is connected to its signals;
      // the work is done here.
      const QSignalBlocker b(ComboBoxPrestConv);
      ComboBoxPrestConv->setCurrentIndex(index);
    }
    ComboBoxImporti->setVisible(!ComboBoxPrestConv->isHidden() && index == 0);
    impTotSCGen = Currency();
    isDirty = true;
    // CreaLinee follows at once, so a request left by earlier posts is met. A row posted later
    // raises the flag again.
    RicalcolaPrev = false;
    CreaLinee();
  };
  d.exec();
  // Runs however the dialog was closed, because rows posted before a cancel remain changed in
  // m_rows.
  if (RicalcolaPrev) CreaLinee();
}

// --- print settings

void TRegPrevDlg::Impostazioni() {
  TPrevImpDlg d(dmshared::IBImpCont(*dm), dmshared::IBIMP_CLIN(*dm), this);
  if (d.exec() != QDialog::Accepted) return;
  // Kept to notice a move into or out of text type 4. Either way the list is rebuilt with
  // CreaElenco; between other types CreaLinee is enough.
  const int old = tipoTesto;
  tipoTesto = FieldInt(dmshared::IBImpCont(*dm), "TESTOP");
  // The stored setting counts only when ReportPrev is empty; otherwise the value is fixed at "1".
  PRESTNULLEP = ReportPrev.isEmpty() ? FieldText(dmshared::IBImpCont(*dm), "PRESTNULLEP") : QStringLiteral("1");
  ImpostaModoSconto();
  if (old == 4 || tipoTesto == 4)
    CreaElenco();
  else
    CreaLinee();
  if (cxPageControl1->currentIndex() == 1) AggiornaAvanzamento();
}

// --- manual reimbursement

void TRegPrevDlg::ApriConvManuale() {
  TconvimpmanualeDlg d(this);
  d.IMPORTOCONV = MemTablePrevGen->fieldByName(QStringLiteral("ImpConv")).asCurrency();
  d.IMPORTOFAT = MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
  if (d.exec() != QDialog::Accepted) return;
  {
    // The header is written and posted under the guard, so handlers that test isAuto do not treat
    // it as typing. The guard ends before CreaLinee runs.
    Guard g(isAuto, true);
    setHeader("ImpConv", money(d.IMPORTOCONV));
    MemTablePrevGen->post();
  }
  if (convManuale()) CreaLinee();  // the typed reimbursement is the insurer total
}

// --- line tools

void TRegPrevDlg::lineAfterPost() {
  // Also stops the nested post below from coming back in here: it runs with isAuto true and
  // returns at once.
  if (isAuto) return;
  ds::MemDataSet* t = kbmMemTable1;
  ds::Field& prezzo = t->fieldByName(QStringLiteral("Prezzo"));
  const int id = t->fieldByName(QStringLiteral("IDTer")).asInteger();
  // PrInternal follows a typed price. When Prezzo is empty it is left alone, because sommaLinee
  // falls back on it.
  if (!prezzo.isNull() && prezzo.asCurrency() != t->fieldByName(QStringLiteral("PrInternal")).asCurrency()) {
    Guard g(isAuto, true);
    t->edit();
    t->fieldByName(QStringLiteral("PrInternal")).setValue(money(prezzo.asCurrency()));
    t->post();
  }
  // Under the manual method the typed price becomes the treatment's applied price. Lines added by
  // hand have IDTer 0 and no treatment behind them, and paid rows keep what they have.
  if (modSconto() == QLatin1String("2") && id != 0 && !prezzo.isNull())
    if (TRow* r = rowOf(m_rows, id); r && !r->IDFatt) {
      r->PrezzoSC = prezzo.asCurrency();
      isDirty = true;
    }
  if (m_liveSum) sommaLinee();
}

// Manual method: the line prices make the discounted total.
void TRegPrevDlg::sommaLinee() {
  // Reads by row index instead of moving the cursor, so the user's current line stays where it is.
  Currency sum;
  ds::MemDataSet* t = kbmMemTable1;
  const int cP = t->fieldByName(QStringLiteral("Prezzo")).index();
  const int cI = t->fieldByName(QStringLiteral("PrInternal")).index();
  for (int i = 0; i < t->fetchedCount(); ++i) {
    const QVariant p = t->valueAt(i, cP);
    // A line without a price counts with its internal one: 100 typed on one line and an empty
    // price with 50 internal on another make 150.
    sum += (p.isValid() && !p.isNull() ? p : t->valueAt(i, cI)).value<Currency>();
  }
  // An equal sum is skipped only while nothing is dirty; after another change the header is
  // written again even if the total came out the same.
  if (sum == impTotSCGen && !isDirty) return;
  impTotSCGen = sum;
  impTotSC = sum;
  dmshared::curPrev(*dm) = sum;
  LabelTotSC->setText(sum.toString(2, true));
  const Currency importo = MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
  {
    Guard g(isAuto, true);
    setHeader("ImportoScontato", money(sum));
    setHeader("ScontoPerc", QStringLiteral("0"));
    // The discount is whatever separates the full amount from the sum: 500 against lines of 450
    // gives 50. The percentage is set to 0 so that the amount alone expresses it. The price
    // structure below receives the same pair.
    setHeader("ScontoImp", money(importo - sum));
    MemTablePrevGen->post();
  }
  dmshared::ps(*dm).Sconto = 0;
  dmshared::ps(*dm).ScontoImporto = importo - sum;
  isDirty = true;
}

void TRegPrevDlg::updateLineTools() {
  const bool editing = kbmMemTable1->isEditing();
  ButtonSalvaLinea->setEnabled(editing);
  ButtonAnnullaLinea->setEnabled(editing);
  ButtonElimina->setEnabled(kbmMemTable1->active() && kbmMemTable1->fetchedCount() > 0);
}

namespace {

// The row of the grid that shows the dataset's current line, in the sorted view.
QModelIndex shownIndex(QSortFilterProxyModel* proxy, ds::DataSet* d, int column) {
  // Record numbers count from 1 and model rows from 0. With no current record the result is an
  // invalid index.
  const int row = d->recNo() - 1;
  if (row < 0) return {};
  return proxy->mapFromSource(proxy->sourceModel()->index(row, column));
}

}  // namespace

// Adds a line at the end and opens it for typing. It stays unposted, so SalvaLinea keeps it and
// AnnullaLinea drops it.
void TRegPrevDlg::AggiungiLinea() {
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
  int last = 0;
  const int cV = kbmMemTable1->fieldByName(QStringLiteral("VIEWID")).index();
  // The highest VIEWID, not the number of lines, decides the new one: 1, 2 and 5 give 6, and an
  // empty table gives 1.
  for (int i = 0; i < kbmMemTable1->fetchedCount(); ++i) last = std::max(last, kbmMemTable1->valueAt(i, cV).toInt());
  {
    // Covers only the default values. The guard is gone before the user types, so the later post
    // goes through lineAfterPost like any other.
    Guard g(isAuto, true);
    kbmMemTable1->append();
    kbmMemTable1->fieldByName(QStringLiteral("Q")).setValue(1);
    kbmMemTable1->fieldByName(QStringLiteral("Manual")).setValue(0);
    // Zero marks a line with no treatment row; lineAfterPost then leaves m_rows untouched.
    kbmMemTable1->fieldByName(QStringLiteral("IDTer")).setValue(0);
    kbmMemTable1->fieldByName(QStringLiteral("VIEWID")).setValue(last + 1);
  }
  // The proxy may show the lines in another order, so the cell to edit is found by mapping the
  // dataset's row.
  const QModelIndex at = shownIndex(LinesProxy, kbmMemTable1, 1);
  cxGrid1DBTableView1->setCurrentIndex(at);
  cxGrid1DBTableView1->edit(at);
}

void TRegPrevDlg::InserisciLinea() {
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
  // Read before insert(), which makes the new, still empty line the current one. The new line
  // shares the number of the line it was inserted at; the first line of an empty table gets 1.
  const int view = kbmMemTable1->isEmpty() ? 1 : kbmMemTable1->fieldByName(QStringLiteral("VIEWID")).asInteger();
  {
    Guard g(isAuto, true);
    kbmMemTable1->insert();
    kbmMemTable1->fieldByName(QStringLiteral("Q")).setValue(1);
    kbmMemTable1->fieldByName(QStringLiteral("Manual")).setValue(0);
    kbmMemTable1->fieldByName(QStringLiteral("IDTer")).setValue(0);
    kbmMemTable1->fieldByName(QStringLiteral("VIEWID")).setValue(view);
  }
  const QModelIndex at = shownIndex(LinesProxy, kbmMemTable1, 1);
  cxGrid1DBTableView1->setCurrentIndex(at);
  cxGrid1DBTableView1->edit(at);
}

void TRegPrevDlg::SalvaLinea() {
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
}

void TRegPrevDlg::AnnullaLinea() {
  if (kbmMemTable1->isEditing()) kbmMemTable1->cancel();
}

bool TRegPrevDlg::EsportaExcel(const QString& fileName) {
  QString why;
  // Exports from the proxy and the header rather than the dataset, so the sheet is built from the
  // view as the user has arranged it.
  if (ExportGridToXlsx(*LinesProxy, cxGrid1DBTableView1->horizontalHeader(), fileName, &why)) return true;
  ui::error(why);
  return false;
}

void TRegPrevDlg::PersonalizzaCampi() { ShowFieldCustomisation(cxGrid1DBTableView1); }

// --- layouts

void TRegPrevDlg::restoreLayouts() {
  ui::RestoreGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLinesLayout));
  restoreProgressLayouts();
  // Comes after the restore, in case the stored layout brought a sort column with it. Column -1
  // returns the proxy to the order of its source, and the indicator is cleared to match.
  LinesProxy->sort(-1);  // the lines in print order
  cxGrid1DBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

// The progress grids once made (until then their stored layouts stay as they are).
void TRegPrevDlg::restoreProgressLayouts() {
  if (!cxGridFatte) return;
  ui::RestoreGridLayout(cxGridFatte->horizontalHeader(), QString::fromLatin1(kFatteLayout));
  ui::RestoreGridLayout(cxGridNoFatte->horizontalHeader(), QString::fromLatin1(kNoFatteLayout));
}

void TRegPrevDlg::storeLayouts() {
  ui::SaveGridLayout(cxGrid1DBTableView1->horizontalHeader(), QString::fromLatin1(kLinesLayout));
  // Null until the progress page has been built; saving is skipped then, which leaves the layouts
  // stored earlier in place.
  if (!cxGridFatte) return;
  ui::SaveGridLayout(cxGridFatte->horizontalHeader(), QString::fromLatin1(kFatteLayout));
  ui::SaveGridLayout(cxGridNoFatte->horizontalHeader(), QString::fromLatin1(kNoFatteLayout));
}

// --- the folder row

void TRegPrevDlg::CartDataChange() {
  if (!MemTablePrevGen->active()) return;
  const QString scad = FieldText(dmshared::IBCart(*dm), "CLIN_SCAD");
  // An unchanged expiry ends here, so the header is not put into edit and posted for nothing.
  if (scad == header("Clin_Scad").trimmed()) return;
  Guard g(isAuto, true);
  setHeader("Clin_Scad", scad);
  MemTablePrevGen->post();
}
