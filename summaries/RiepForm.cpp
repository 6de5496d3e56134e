/*
 * Shares among the summary screens what surrounds their queries: grid set-up and stored layouts,
 * header sorting, and output as preview, print, PDF, report design or grid export. InitGridViews
 * takes the tables from the views; later the output methods copy a grid's filter onto its table,
 * run the report or export, and take the filter off through a local guard whose destructor also
 * runs on early returns and exceptions. Frozen holds the report's datasets still in the same
 * scoped way. Destroy ends the cycle by storing the template choice and the layouts, so it has to
 * run while the views still exist.
 */
#include "RiepForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <cstdlib>

#include "reports/ReportStore.h"
#include "DataSet.h"
#include "DatiGenForm.h"
#include "UserRegistry.h"
#include "GridView.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "ExportDlg.h"
#include "QsLocale.h"
#include "mail/QuorEmail.h"

namespace {

// Built on the first call, so a registration made while another file's static objects are being
// constructed still finds a ready table.
QHash<int, RiepScreenFactory>& factories() {
  static QHash<int, RiepScreenFactory> f;
  return f;
}

// Even rows in the window colour, odd rows in the screens' light blue (16247513).
const QColor kOddRows = QColor(0xd9, 0xeb, 0xf7);

}  // namespace

void RelabelFromTexts(std::initializer_list<std::pair<QWidget*, int>> captions) {
  for (const auto& c : captions) {
    QWidget* w = c.first;
    // The sign only picks the target: -120 loads text 120 and sets it as the tool tip, while 120
    // replaces the visible caption.
    const QString text = LoadLocalizedString(std::abs(c.second));
    if (!w || text.isEmpty()) continue;
    if (c.second < 0) w->setToolTip(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (w->isWindow()) w->setWindowTitle(text);
  }
}

// Registering a tag again replaces its earlier factory.
void RegisterRiepScreen(int tag, RiepScreenFactory factory) { factories().insert(tag, std::move(factory)); }

// An unknown tag gives an empty std::function, which throws when called, so test the result first.
RiepScreenFactory RiepScreenFactoryOf(int tag) { return factories().value(tag); }

// The report's datasets frozen while it is previewed or printed, thawed on every path.
struct TRiepForm::Frozen {
  // Copies of the pointers, so the destructor thaws exactly the datasets that were frozen even if
  // frxDBDS1 or frxDBDS2 is reassigned meanwhile.
  std::array<ds::DataSet*, 2> sets;
  explicit Frozen(const TRiepForm& f) : sets{f.frxDBDS1, f.frxDBDS2} {
    for (ds::DataSet* d : sets)
      if (d) d->disableControls();
  }
  ~Frozen() {
    for (ds::DataSet* d : sets)
      if (d) d->enableControls();
  }
};

TRiepForm::TRiepForm(QWidget* parent) : QWidget(parent) {}

// Covers a screen freed without an earlier Destroy. By now the derived part is already gone, which
// is why the explicit call should come first.
TRiepForm::~TRiepForm() { Destroy(); }

void TRiepForm::Destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  // The selected template is remembered for the group; the group is forgotten.
  if (!CurrentGroup().isEmpty()) {
    // Destroy can run inside the destructor, where an escaping exception would end the program, so
    // a registry failure just loses the remembered choice. The menu position is 1-based and stored
    // 0-based: position 3 is written as 2, and position 0 writes nothing.
    try {
      settings::UserRegistry reg;
      if (SelectedTemplate() > 0 && reg.OpenKey(ReportMemoryKey(CurrentGroup()), true))
        reg.WriteInteger(QStringLiteral("Report"), SelectedTemplate() - 1);
    } catch (const std::exception&) {
    }
    // Must follow the registry write, which still needs the current group and the selected
    // position.
    ForgetTemplates();
  }
  frxReport = nullptr;
  if (!IsSaveWindow) return;
  for (ui::TGridView* v : {cxTableView1, cxTableView2})
    if (v && v->header()->count() > 0) v->saveLayout(LayoutName(v));  // a grid without its table keeps the stored one
}

// The layout key joins the object names of screen and view, so both must be set before
// InitGridViews restores the layout and stay the same until Destroy saves it. Two views with the
// same object name would share one layout.
QString TRiepForm::LayoutName(const ui::TGridView* view) const {
  return objectName() + QLatin1Char('.') + (view ? view->objectName() : QString());
}

void TRiepForm::FollowFilterBox(QAbstractButton* box) {
  const auto follow = [this](bool on) {
    // The grids are looked up at each toggle, so one added after the connection is reached at the
    // next change of the box.
    for (ui::TGridView* g : findChildren<ui::TGridView*>()) g->setFilterRowVisible(on);
  };
  connect(box, &QAbstractButton::toggled, this, follow);
  follow(box->isChecked());
}

// Each view must already have its dataset: the table pointers are read once here and don't follow
// a later change. A null view is skipped and leaves its table pointer as it was.
void TRiepForm::InitGridViews(ui::TGridView* view1, ui::TGridView* view2) {
  IsSaveWindow = true;
  cxTableView1 = view1;
  cxTableView2 = view2;
  for (ui::TGridView* v : {view1, view2}) {
    if (!v) continue;
    // Every summary grid groups by its columns (a screen without grouping switches it off after).
    v->setGroupingAllowed(true);
    v->restoreLayout(LayoutName(v));
    v->setRowColors(v->palette().color(QPalette::Base), kOddRows);
    (v == view1 ? dxMemData : dxMemData1) = v->dataSet();
    connect(v, &ui::TGridView::headerClicked, this, [this, v](int column) { SortByColumn(v, column); });
    // A screen always opens in the order its query filled the table.
    v->clearSortIndicator();
  }
  if (view1) {
    view1->setMultiSelect(true);
    view1->setDeletingAllowed(true);
  }
}

// Only a MemDataSet is re-ordered. Repeated clicks on one column alternate ascending and
// descending, and a click on another column starts ascending. A column without a field changes
// nothing.
void TRiepForm::SortByColumn(ui::TGridView* view, int column) {
  auto* table = qobject_cast<ds::MemDataSet*>(view ? view->dataSet() : nullptr);
  if (table) {
    const QString field = view->fieldOfColumn(column);
    if (field.isEmpty()) return;
    // Descending when the column shows the ascending order at the click.
    const bool descending = view->sortColumn() == column && view->sortOrder() == Qt::AscendingOrder;
    // One column may sort by several fields, and the direction has to be given for each: "A; B"
    // becomes "A;B" ascending and "A DESC;B DESC" descending.
    QStringList keys;
    for (const QString& k : view->sortFieldsOf(field).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      keys << (descending ? k.trimmed() + QStringLiteral(" DESC") : k.trimmed());
    table->setIndexFieldNames(keys.join(QLatin1Char(';')));
    view->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  if (view == cxTableView1 && view->dataSet() && view->dataSet()->active()) view->dataSet()->first();
}

void TRiepForm::applyViewFilter(ui::TGridView* view, ds::DataSet* table, QString& name, QVariant& value,
                                bool skipLookups) {
  if (!view || !table) return;
  const QList<ds::FilterCondition> roots = view->filterConditions();
  if (roots.isEmpty()) return;
  if (roots.size() > 1) ui::information(QStringLiteral("Viene considerata solo la prima condizione di filtro"));
  const ds::FilterCondition c = roots.first();
  // A list condition is refused as a whole: no record filter is set, so the report gets the rows
  // unfiltered by this view.
  if (c.isList()) {
    ui::information(QStringLiteral("Lista di filtri non consentita in stampa"));
    return;
  }
  // The field name is recorded before the lookup test, so with skipLookups a field containing "LK"
  // leaves its name behind but sets neither value nor filter.
  name = c.field;
  if (skipLookups && name.contains(QLatin1String("LK"))) return;
  value = c.value;
  // The condition's own operator: the report holds the rows the grid shows.
  table->onFilterRecord = [c](ds::DataSet& d) { return ds::FilterMatches(d, c); };
  table->setFiltered(true);
}

// Only the first view skips lookup fields; a condition on the second view is applied whatever its
// field is called.
void TRiepForm::ApplyGridFilter() {
  if (KeepsRowsWhenPrinting()) return;
  applyViewFilter(cxTableView1, dxMemData, fieldnamefilter1, fieldnameValue1, true);
  applyViewFilter(cxTableView2, dxMemData1, fieldnamefilter2, fieldnameValue2, false);
}

// Turns filtering off but leaves the record handler installed. The filtered() test makes repeated
// calls harmless, which matters because the guards of Stampa and PrintReport both end here.
void TRiepForm::ClearGridFilter() {
  if (KeepsRowsWhenPrinting()) return;
  for (ds::DataSet* d : {dxMemData, dxMemData1})
    if (d && d->filtered()) d->setFiltered(false);
}

void TRiepForm::PrepareReport() { ApplyGridFilter(); }

void TRiepForm::offerHeadings(rpt::Report* report) const {
  TDatiGenForm* form = PeriodForm();
  if (!report || !form) return;
  for (const char* name : {"DatiGenForm.TableIntest", "DatiGenForm.IBIntestazioni"})
    report->SetDataSet(QString::fromLatin1(name), form->IBIntestazioni);
}

void TRiepForm::Anteprima() {
  // The print filter goes off on every path, a failing preview included.
  struct Clear {
    TRiepForm* f;
    ~Clear() { f->ClearGridFilter(); }
  } clear{this};
  PrepareReport();
  // Locals are destroyed in reverse order, so the controls are thawed first and the filter comes
  // off after that.
  Frozen frozen(*this);
  offerHeadings(frxReport);
  if (frxReport) frxReport->ShowPreview(window());
}

// PrintReport removes the filter itself; the guard here covers a missing report and an exception
// from PrepareReport.
void TRiepForm::Stampa() {
  struct Clear {
    TRiepForm* f;
    ~Clear() { f->ClearGridFilter(); }
  } clear{this};
  Frozen frozen(*this);
  PrepareReport();
  if (frxReport) PrintReport(frxReport);
}

// Usable with a report other than frxReport. The PrepareReport called below belongs to the report
// and builds its pages; the screen's own hook and the freezing are left to the caller. The guard
// stands before the null test, so the filter goes off even without a report.
void TRiepForm::PrintReport(rpt::Report* report) {
  struct Clear {
    TRiepForm* f;
    ~Clear() { f->ClearGridFilter(); }
  } clear{this};
  if (!report) return;
  offerHeadings(report);
  // Without a printer queue the report's print dialog opens on a PDF file. A report that
  // cannot be prepared or printed says why (a cancelled print dialog leaves no error).
  if (!report->PrepareReport()) {
    ui::error(QStringLiteral("Impossibile preparare la stampa:\n%1").arg(report->ErrorText()));
    return;
  }
  if (!report->Print(window()) && !report->ErrorText().isEmpty()) ui::error(report->ErrorText());
}

void TRiepForm::Design() {
  struct Clear {
    TRiepForm* f;
    ~Clear() { f->ClearGridFilter(); }
  } clear{this};
  PrepareReport();
  if (!frxReport) return;
  offerHeadings(frxReport);
  // The designer keeps the callback, so it holds a guarded pointer: once the screen is gone, a
  // save returns false instead of reaching a deleted object.
  QPointer<TRiepForm> self = this;
  frxReport->Design(window(), [self](rpt::Report& r, bool saveAs) {
    return self && PeriodForm() && PeriodForm()->frxDesigner1SaveReport(self, r, saveAs);
  });
  // A design closed without saving leaves the stored template in force.
  CaricaReportFromMemo(SelectedTemplate() - 1);
}

QString TRiepForm::TempPdfPath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("temp_lm.pdf")); }

void TRiepForm::StampaPdf(int mode) {
  if (!frxReport) return;
  QString file;
  if (mode == 0) {
    file = ui::saveFileName(QString(), QStringLiteral("File Acrobat (*.pdf)"));
    if (file.isEmpty()) return;
    // Only a name without any suffix is completed: "conto" becomes "conto.pdf", "conto.txt" stays
    // as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
  } else {
    file = TempPdfPath();
  }
  struct Clear {
    TRiepForm* f;
    ~Clear() { f->ClearGridFilter(); }
  } clear{this};
  // Variables and filter as for the preview, so the file matches the screen.
  PrepareReport();
  // The inner block ends the freeze before an error message or the mail step, so the grids are
  // live again by then.
  bool written = false;
  {
    Frozen frozen(*this);
    offerHeadings(frxReport);
    written = frxReport->PrepareReport() && frxReport->ExportPdf(file);
  }
  if (!written) {
    ui::error(frxReport->ErrorText().isEmpty() ? QStringLiteral("File pdf non creato") : frxReport->ErrorText());
    // Only the temporary file is removed after a failure; a path the user chose is left alone.
    if (mode != 0) QFile::remove(file);
    return;
  }
  if (mode == 0) return;
  InviaConClientLocale({}, {}, QStringLiteral("Invio file pdf"), QStringLiteral("Il file pdf è pronto per l'invio"),
                       {file});
  QFile::remove(file);
}

void TRiepForm::ExportGrid() {
  if (!cxGrid[0]) return;
  // Asked once and kept, so the guard clears the filter exactly when this call has applied it.
  const bool filter = !KeepsRowsWhenPrinting();
  if (filter) ApplyGridFilter();
  struct Clear {
    TRiepForm* f;
    bool on;
    ~Clear() {
      if (on) f->ClearGridFilter();
    }
  } clear{this, filter};
  QList<ui::TExportGrid> grids;
  for (size_t i = 0; i < cxGrid.size(); ++i)
    if (cxGrid[i] && !dxDBGridReport[i].isEmpty()) grids.append({dxDBGridReport[i], cxGrid[i]});
  ui::TExportDlg dlg(grids, window());
  dlg.exec();
}

// Set frxDBDS1Name first, as it is written into each expression. With "dxMemData1", the variable
// Nome gets <dxMemData1.'Nome'> and the variable "Nome", quotes included in its name, gets
// <dxMemData1."Nome">. The dataset pointer is only tested for presence.
void TRiepForm::PopolaVariabili() {
  if (!frxReport || !frxDBDS1) return;
  for (const char* n : {"Suffisso", "Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "Telefono"}) {
    const QString name = QString::fromLatin1(n);
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    frxReport->SetVariable(name, QStringLiteral("<%1.'%2'>").arg(frxDBDS1Name, name));
    frxReport->SetVariable(quoted, QStringLiteral("<%1.\"%2\">").arg(frxDBDS1Name, name));
  }
  frxReport->SetVariable(QStringLiteral("\"Dottore\""), QStringLiteral("'\" \"'"));
}
