/*
 * Gives the stock windows their common work: the report menu and its templates, preview, print and
 * design, export, and saved grid layouts. On opening, a screen calls CaricaReportFromTable, which
 * fills the menu and loads the chosen template. Anteprima or Stampa then call the screen's
 * PrepareReport; if that starts a copy of the grid rows, the report runs later, from
 * LoadThreadDone, otherwise at once. The current window, report group and menu are shared by the
 * whole program, so a closing window must release them, normally through SaveState while its grids
 * and report still exist.
 */
#include "MagaFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

#include "reports/ConvertLibrary.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "ExportDlg.h"
#include "FormSaver.h"
#include "GridView.h"
#include "LmError.h"
#include "PrintTable.h"
#include "Prompter.h"
#include "Report.h"
#include "reports/ReportStore.h"
#include "SqlDataSet.h"
#include "StockDataModules.h"
#include "UserRegistry.h"
#include "WaitAnimateDlg.h"

namespace stock {

const char* const MagDBViewKey = "\\Software\\Quor Software\\Lumetra\\Magazzino\\DBView";

namespace {
// These pointers become null by themselves when the window or the menu is destroyed, which the
// null tests below count on.
QPointer<TMagaFrm> s_current;
QPointer<QMenu> s_menu;

// The tag is a dynamic property, and an unset one reads as 0. On the menu 0 means that no template
// is chosen, so templates are numbered from 1.
int tagOf(const QObject* o) { return o ? o->property("Tag").toInt() : 0; }
void setTag(QObject* o, int tag) {
  if (o) o->setProperty("Tag", tag);
}

// The store rides on the dataset it works on (a new data module, a new store).
class StoreHolder : public QObject {
public:
  explicit StoreHolder(ds::SqlDataSet& stampe) : QObject(&stampe), store(stampe) {
    setObjectName(QStringLiteral("StockTemplates"));
  }
  reports::TReportStore store;
};

// Layouts are stored under class name and object name, so two grids of one window need different
// object names or they would share a layout.
QString layoutName(const TMagaFrm* w, const ui::TGridView* v) {
  return w->metaObject()->className() + QStringLiteral(".") + v->objectName();
}
}  // namespace

TMagaFrm* CurrentStockWindow() { return s_current; }
void SetCurrentStockWindow(TMagaFrm* w) { s_current = w; }
// Returns a reference, so callers change the group by assigning to the result.
QString& CurrentReportGroup() {
  static QString group;
  return group;
}
QMenu* ReportMenu() { return s_menu; }
void SetReportMenu(QMenu* menu) { s_menu = menu; }
int ReportMenuTag() { return tagOf(s_menu); }

// Finds the store attached to the template dataset, or creates it on first use, and brings it to
// the current group. The group must therefore be set before this is called. The reference lasts
// only as long as that dataset.
reports::TReportStore& StockTemplates() {
  ds::SqlDataSet& stampe = DMMag()->IBStampeServer;
  auto* holder = stampe.findChild<StoreHolder*>(QStringLiteral("StockTemplates"), Qt::FindDirectChildrenOnly);
  if (!holder) holder = new StoreHolder(stampe);
  if (holder->store.Group() != CurrentReportGroup()) holder->store.SetGroup(CurrentReportGroup());
  return holder->store;
}

QString StampeKey(const QString& group) {
  return QStringLiteral("\\Software\\Quor Software\\Lumetra\\Magazzino\\Stampe\\") + group;
}

QColor TGridStyles::Style1() { return QApplication::palette().color(QPalette::Base); }
QColor TGridStyles::Style2() { return QApplication::palette().color(QPalette::AlternateBase); }
QColor TGridStyles::Style3() { return QApplication::palette().color(QPalette::ToolTipBase); }

void InstallGridMenu(ui::TGridView* view) {
  QMenu* menu = view->popupMenu();
  // The filter action doubles as a mark that the menu has already been extended, so a second call
  // adds nothing.
  if (menu->findChild<QAction*>(QStringLiteral("FiltroColonna"))) return;
  menu->addSeparator();
  QAction* group = menu->addAction(QStringLiteral("Consenti raggruppamenti"));
  group->setObjectName(QStringLiteral("ConsentiRaggruppamenti"));
  group->setCheckable(true);
  QObject::connect(group, &QAction::triggered, view, [view](bool on) { view->setGroupingAllowed(on); });
  QAction* filter = menu->addAction(QStringLiteral("Filtro per colonna"));
  filter->setObjectName(QStringLiteral("FiltroColonna"));
  filter->setCheckable(true);
  QObject::connect(filter, &QAction::triggered, view, [view](bool on) { view->setFilterRowVisible(on); });
  // Filter and grouping can also be changed from code, so the check marks are taken from the view
  // each time the menu opens.
  QObject::connect(menu, &QMenu::aboutToShow, view, [view, filter, group] {
    filter->setChecked(view->filterRowVisible());
    group->setChecked(view->groupingAllowed());
  });
}

// ---------------------------------------------------------------- TLoadThread

TLoadThread::TLoadThread(TMagaFrm* owner, ui::TGridView* view, TStampaTable* mem)
    : cxTableView(view), kbmMem(mem), m_owner(owner) {}

void TLoadThread::run() {
  // The thread only paces: each slice of rows is copied on the main thread, and the
  // stop request is tested between slices.
  for (;;) {
    // Reading ends here when a stop is asked for between two slices; the test inside the call
    // below catches one that arrives while the slice is waiting in the queue.
    if (m_stop) return;
    int next = -1;
    // The blocking connection holds this thread until the main thread has run the slice, which is
    // why next can be captured by reference. It also means that the main thread must keep handling
    // events until the thread ends.
    QMetaObject::invokeMethod(
        m_owner, [this, &next] { next = m_stop ? -1 : m_owner->CopySlice(index); }, Qt::BlockingQueuedConnection);
    if (next < 0) return;
    index = next;
  }
}

// ---------------------------------------------------------------- TMagaFrm

int TMagaFrm::SliceMilliseconds = 20;
// When one of these hooks is set, it is run in place of the export dialog's exec or the report's
// own designer.
std::function<int(QDialog&)> TMagaFrm::RunExportDialog;
std::function<void(rpt::Report&, const std::function<bool(rpt::Report&, bool)>&)> TMagaFrm::RunDesigner;

TMagaFrm::TMagaFrm(QWidget* parent) : QWidget(parent) {}

TMagaFrm::~TMagaFrm() {
  // The thread calls back into this object, so it has to end before anything else is taken down.
  StopAndWait();
  // The derived screen's report and grids are gone by now: only the group is let go
  // when SaveState did not run.
  if (!m_saved && !CurrentReportGroup().isEmpty() && s_current == this) {
    CurrentReportGroup().clear();
    if (s_menu) {
      for (QAction* a : s_menu->actions()) delete a;
      setTag(s_menu, 0);
    }
  }
  if (s_current == this) s_current = nullptr;
}

// Has to be called while the derived window's grids and report are alive, because it reads the
// headers and clears the report. A second call does nothing.
void TMagaFrm::SaveState() {
  if (m_saved) return;
  m_saved = true;
  // 1. the template last chosen in the group
  QString& group = CurrentReportGroup();
  if (!group.isEmpty()) {
    settings::UserRegistry reg;
    // The registry holds a position counted from 0, the menu tag one counted from 1: tag 3 is
    // written as 2, and CaricaReportFromTable adds the one back. With tag 0 the stored choice is
    // left as it was.
    if (reg.OpenKey(StampeKey(group), true) && ReportMenuTag() > 0) reg.WriteInteger(QStringLiteral("Report"), ReportMenuTag() - 1);
    if (frxReport) frxReport->Clear();
    group.clear();
    if (s_menu) {
      for (QAction* a : s_menu->actions()) delete a;
      setTag(s_menu, 0);
      s_menu->setTitle(QStringLiteral("Report"));
    }
  }
  // 2. the layouts
  for (ui::TGridView* v : cxTableViews)
    if (v) ui::SaveGridLayout(v->header(), layoutName(this, v), MagDBViewKey);
}

// The views must already have their object names, since the layouts are restored by them. A first
// view also turns export on; null views are skipped.
void TMagaFrm::InitGridViews(ui::TGridView* v1, ui::TGridView* v2, ui::TGridView* v3) {
  cxTableViews = {v1, v2, v3};
  if (v1) IsExport = true;
  for (ui::TGridView* v : cxTableViews) {
    if (!v) continue;
    ui::RestoreGridLayout(v->header(), layoutName(this, v), MagDBViewKey);
    InstallGridMenu(v);
    v->setRowColors(TGridStyles::Style1(), TGridStyles::Style2());
    v->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
}

// tipoAction is set before PrepareReport because a copy started there ends later, and
// LoadThreadDone then reads it: 0 previews, 1 prints, -1 does neither. IsThread tells whether such
// a copy is under way; showing the report now would give one with its rows still missing.
void TMagaFrm::Anteprima() {
  tipoAction = 0;
  PrepareReport();
  if (!IsThread) ShowReport();
}

void TMagaFrm::Stampa() {
  tipoAction = 1;
  PrepareReport();
  if (!IsThread) PrintReport();
}

namespace {
// The datasets a report reads keep their controls still while it runs.
struct Frozen {
  ds::DataSet* a;
  ds::DataSet* b;
  Frozen(ds::DataSet* x, ds::DataSet* y) : a(x), b(y) {
    if (a) a->disableControls();
    if (b) b->disableControls();
  }
  // Enabling in the destructor keeps the calls paired when the report returns early or throws.
  ~Frozen() {
    if (a) a->enableControls();
    if (b) b->enableControls();
  }
};
}  // namespace

void TMagaFrm::ShowReport() {
  if (!frxReport || DMMag()->no_stampefr4) return;
  Frozen f(frxDBDS1, frxDBDS2);
  frxReport->ShowPreview(window());
}

void TMagaFrm::PrintReport() {
  if (!frxReport || DMMag()->no_stampefr4) return;
  Frozen f(frxDBDS1, frxDBDS2);
  // A failed preparation is only logged; nothing goes to the printer.
  if (!frxReport->PrepareReport()) {
    qWarning().noquote() << QStringLiteral("Stampa %1: %2").arg(frxReport->FileName, frxReport->ErrorText());
    return;
  }
  frxReport->Print(window());
}

void TMagaFrm::Design() {
  // The older engine has no designer here.
  if (!frxReport || DMMag()->no_stampefr4) return;
  const std::function<bool(rpt::Report&, bool)> save = [](rpt::Report& r, bool saveAs) {
    return TDMMagReports::frxDesigner1SaveReport(r, saveAs);
  };
  if (RunDesigner)
    RunDesigner(*frxReport, save);
  else
    frxReport->Design(window(), save);
}

void TMagaFrm::ExportReport() {
  if (!cxGrid[0]) return;
  QList<ui::TExportGrid> grids;
  // The first grid is exported even without a title, the second and third only when they have one.
  for (int i = 0; i < 3; ++i)
    if (cxGrid[size_t(i)] && (i == 0 || !dxDBGridReport[size_t(i)].isEmpty()))
      grids.append({dxDBGridReport[size_t(i)], cxGrid[size_t(i)]});
  ui::TExportDlg dlg(grids, window());
  // No plain-text format in the stock program.
  dlg.ComboFormato->removeItem(3);
  dlg.ComboTemplate->hide();
  dlg.ButtonTemplate->hide();
  if (RunExportDialog)
    RunExportDialog(dlg);
  else
    dlg.exec();
}

// ---------------------------------------------------------------- the print copy

void TMagaFrm::StartLoadThread(ui::TGridView* view, TStampaTable* mem) {
  // A request made while a copy is running is ignored, so there is one thread and one waiting
  // dialog at a time.
  if (!view || !mem || IsThread) return;
  cxTableViewPrint = view;
  // The grid shows what it has fetched: every row first, so that the copy is whole.
  ds::DataSetModel* model = view->model();
  while (model->canFetchMore({})) model->fetchMore({});
  m_copyTotal = view->visibleRowCount();
  mem->Restart();
  mem->BeginCopy();
  // Enabled again in LoadThreadDone; the two calls must stay paired or the grid would remain
  // frozen.
  if (view->dataSet()) view->dataSet()->disableControls();
  m_dlg = new TWaitAnimateDlg(window(), QStringLiteral("Attendere. Preparazione del file di stampa in corso."));
  m_dlg->setObjectName(QStringLiteral("WaitAnimateDlg"));
  m_dlg->ShowProgress(true);
  m_dlg->ProgressBar1->setMaximum(m_copyTotal);
  // The dialog's abort action may outlive this window, so it holds a guarded pointer.
  QPointer<TMagaFrm> self(this);
  m_dlg->SetAbortable([self] {
    if (self) self->TerminateThread();
  });
  m_dlg->show();
  m_dlg->repaint();
  // Set before the thread starts, because Anteprima and Stampa read it as soon as PrepareReport
  // returns.
  IsThread = true;
  auto* t = new TLoadThread(this, view, mem);
  m_thread = t;
  // Connected ahead of deleteLater, so that m_thread is reset before the thread object is deleted.
  connect(t, &QThread::finished, this, &TMagaFrm::LoadThreadDone);
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

// With the first template chosen (tag 1) just the current record is copied, here and without a
// thread, so the report can follow at once. Any other tag copies the whole list through
// StartLoadThread. A closed or empty source leaves the print table emptied by Restart.
void TMagaFrm::PrepareCurrentOrAll(ui::TGridView* view, TStampaTable* mem) {
  if (!view || !mem) return;
  if (ReportMenuTag() != 1) return StartLoadThread(view, mem);
  ds::DataSet* source = view->dataSet();
  mem->Restart();
  if (!source || !source->active() || source->isEmpty()) return;
  mem->BeginCopy();
  // recNo counts from 1 and MakeRow from 0: record 5 is row 4.
  mem->appendRows({mem->MakeRow(*source, source->recNo() - 1)});
}

// Copies rows from position from on and returns where the next slice begins, or -1 at the end.
// Positions are those of the grid, turned into dataset rows by datasetRow, so the copy follows
// what the grid shows.
int TMagaFrm::CopySlice(int from) {
  ui::TGridView* view = cxTableViewPrint;
  TLoadThread* t = m_thread;
  if (!view || !t) return -1;
  ds::DataSet* source = view->dataSet();
  TStampaTable* mem = t->kbmMem;
  const int total = view->visibleRowCount();
  std::vector<std::vector<QVariant>> rows;
  QElapsedTimer clock;
  clock.start();
  int i = from;
  for (; i < total; ++i) {
    rows.push_back(mem->MakeRow(*source, view->datasetRow(i)));
    // The clock is read once every 64 rows, at i = 63, 127 and so on. If the time is used up at
    // row 63, i goes to 64 before the break; without that step row 63 would be copied again by the
    // next slice.
    if ((i & 63) == 63 && clock.elapsed() >= SliceMilliseconds) {
      ++i;
      break;
    }
  }
  mem->appendRows(std::move(rows));
  if (m_dlg) m_dlg->ProgressBar1->setValue(i);
  return i < total ? i : -1;
}

// Only asks for the stop: the thread ends at its next test. With tipoAction at -1, LoadThreadDone
// will not show or print a partial copy.
void TMagaFrm::TerminateThread() {
  tipoAction = -1;
  if (m_thread) m_thread->Stop();
}

void TMagaFrm::StopAndWait() {
  if (!IsThread) return;
  TerminateThread();
  // The copy runs its slices on this thread: keep them and the thread's end coming.
  QEventLoop loop;
  connect(this, &TMagaFrm::copyFinished, &loop, &QEventLoop::quit);
  // Tested again because once copyFinished has been emitted nothing would end the loop.
  if (IsThread) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Runs on the main thread when the copy ends, whether whole or stopped. The state is reset before
// the signal and the report, so that whatever they start finds no copy in progress.
void TMagaFrm::LoadThreadDone() {
  if (cxTableViewPrint && cxTableViewPrint->dataSet()) cxTableViewPrint->dataSet()->enableControls();
  IsThread = false;
  m_thread = nullptr;
  delete m_dlg;
  m_dlg = nullptr;
  emit copyFinished();
  if (tipoAction == 0)
    ShowReport();
  else if (tipoAction == 1)
    PrintReport();
}

// ---------------------------------------------------------------- templates

void TMagaFrm::AddReportItem(const QString& name, bool choose) {
  QMenu* menu = s_menu;
  if (!menu) return;
  // The action group belongs to the menu and is created once; being exclusive, it keeps one
  // template checked at a time.
  auto* group = menu->findChild<QActionGroup*>(QStringLiteral("ReportGroup100"), Qt::FindDirectChildrenOnly);
  if (!group) {
    group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("ReportGroup100"));
  }
  QAction* item = menu->addAction(name);
  item->setCheckable(true);
  group->addAction(item);
  // Taken after the item is added, so the first template gets 1. CaricaReportFromTable relies on
  // it when it picks the action at tag - 1.
  const int position = int(menu->actions().size());
  setTag(item, position);
  if (choose) {
    item->setChecked(true);
    setTag(menu, position);
    menu->setTitle(name);
  }
}

void TMagaFrm::CaricaReportFromTable(const QString& group) {
  // 1.-2.
  CurrentReportGroup() = group;
  QMenu* menu = s_menu;
  if (menu) {
    for (QAction* a : menu->actions()) delete a;
    setTag(menu, 0);
    menu->setTitle(QStringLiteral("Report"));
  }
  // Without a menu the group is still remembered, but no template is loaded.
  if (!menu) return;
  // 3. read again at each opening: another workstation may have added templates
  reports::TReportStore& store = StockTemplates();
  store.DataSet().close();
  const QStringList names = store.Names();
  for (const QString& name : names) AddReportItem(name, false);
  // 4.-5.
  settings::UserRegistry reg;
  if (reg.OpenKey(StampeKey(group), false) && reg.ValueExists(QStringLiteral("Report"))) {
    // A stored 2 becomes tag 3; if only two templates are left, that is out of range and the first
    // is taken instead.
    const int tag = reg.ReadInteger(QStringLiteral("Report")) + 1;
    setTag(menu, tag > int(names.size()) || tag < 1 ? 1 : tag);
  }
  if (!names.isEmpty() && tagOf(menu) == 0) setTag(menu, 1);
  // With no templates a remembered choice must not survive, or the lookup at tag - 1 below would
  // run past the end of the list.
  if (names.isEmpty()) setTag(menu, 0);
  // 6.
  const int tag = tagOf(menu);
  if (tag == 0) return;
  QAction* item = menu->actions().at(tag - 1);
  menu->setTitle(item->text());
  item->setChecked(true);
  CaricaReportFromMemo(tag - 1);
}

// The template is found by the menu's title, not by index, which is only tested for being
// negative; the title must be set before the call. The report is cleared first, so that a template
// that is not found does not leave the previous one loaded.
void TMagaFrm::CaricaReportFromMemo(int index) {
  // 1.-2.
  if (frxReport) {
    frxReport->Clear();
    frxReport->FileName.clear();
  }
  if (index < 0 || !s_menu || !frxReport) return;
  // 3.
  reports::TReportStore& store = StockTemplates();
  const QString name = s_menu->title();
  if (!store.Locate(name)) return;
  // 4. the older engine: its template stays in REPORT; nothing here reads it.
  if (DMMag()->no_stampefr4) {
    frxReport->FileName = name;
    return;
  }
  // 5.
  if (store.Current().isEmpty()) {
    // There is no content in the current format yet, so the older template is converted straight
    // into the report. The store is then reopened to read what was written, and placed on the
    // template again.
    TDMMagReports::ConvertiReport(store.DataSet().fieldByName(QStringLiteral("ID")).asInteger(), frxReport);
    store.DataSet().close();
    store.Open();
    store.Locate(name);
    return;
  }
  try {
    frxReport->LoadFromStream(store.Current());
    frxReport->FileName = name;
  } catch (const std::exception& e) {
    // An unreadable template leaves the report empty; it is logged, not shown.
    frxReport->Clear();
    qWarning().noquote() << QStringLiteral("Report %1 non leggibile: %2").arg(name, QString::fromUtf8(e.what()));
  }
}

// ---------------------------------------------------------------- TDMMag's report work

namespace TDMMagReports {

void ConvertiReport(int id, rpt::Report* report) {
  if (!report) return;
  TDMMag& mag = *DMMag();
  if (!reports::ConvertWithLibrary(&mag.IBDatabaseMagaz, report, id)) return;  // no library: stays empty
  // Stored only after a conversion ran, so an older template not yet converted is
  // tried again at its next opening.
  ds::SqlDataSet& stampe = mag.IBStampeServer;
  // The row is searched only when the dataset is not already on it. If it is not found, the
  // converted report stays in memory and nothing is written.
  if (stampe.fieldByName(QStringLiteral("ID")).asInteger() != id && !stampe.locate(QStringLiteral("ID"), id)) return;
  stampe.edit();
  stampe.fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(report->SaveToStream());
  stampe.post();
  // Makes the change permanent while keeping the transaction's context for the datasets still in
  // use.
  mag.IBTransactionMag.commitRetaining();
}

// A plain save overwrites the template named by report.FileName; saving under a new name asks for
// one and adds a template. The result is false on every path, so it does not tell whether anything
// was stored.
bool frxDesigner1SaveReport(rpt::Report& report, bool saveAs) {
  reports::TReportStore& store = StockTemplates();
  if (!saveAs) {
    store.StoreDesign(report.FileName, report.SaveToStream());
    return false;
  }
  QString name;
  if (!ui::inputQuery(QString(), QStringLiteral("Nome da assegnare al report"), name) || name.trimmed().isEmpty())
    return false;
  // Templates are found by name: a second one of the same name would be overwritten.
  if (store.Exists(name)) {
    ui::error(QStringLiteral("Esiste già un report di nome %1").arg(name));
    return false;
  }
  store.Append(name, {}, report.SaveToStream());
  if (TMagaFrm* w = CurrentStockWindow()) w->AddReportItem(name, true);
  // From now on a plain save goes to the new template, not to the one it was made from.
  report.FileName = name;
  return false;
}

// Adds the file's content as a template of the current group. A missing or unreadable file, a name
// already taken and any exception all give false, with no message. The menu is not touched, so the
// new template appears there when the group is next loaded.
bool AddReportFromFile(const QString& file, const QString& name) {
  try {
    QFile f(file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    reports::TReportStore& store = StockTemplates();
    if (store.Exists(name)) return false;
    store.Append(name, {}, f.readAll());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace TDMMagReports

}  // namespace stock
