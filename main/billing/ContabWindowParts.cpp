/*
 * Supplies what the accounting document windows share: opening them in the main frame, toolbars,
 * menus, grids with stored column layouts, and the messages exchanged with the main window.
 * TContabDocFrm is the common frame; its activation and deactivation run as a pair guarded by
 * FActive, each telling the main window which report menu and report object belong to the active
 * document. Grids follow one path: Columns chooses the fields, MoneyGrid ties the selection to the
 * dataset model, GridMenu adds the commands, and the layout functions store columns under a prefix
 * taken from the window's class name. Commands are actions fetched from the data module.
 */
#include "ContabWindowParts.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCursor>
#include <QDomDocument>
#include <QHeaderView>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "CloudLink.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "LMCommon.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "Prompter.h"
#include "Report.h"
#include "Window.h"
#include "WindowFront.h"

namespace contab {

void ApplyLabels(QToolBar* bar) {
  bar->setToolButtonStyle(ToolbarLabelsOn() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  for (QAction* a : bar->actions())
    if (a->icon().isNull())
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Outside a main window's toolbar area nobody asks the toolbar for its new size:
  // its buttons would keep the height they had without captions.
  bar->layout()->invalidate();
  bar->updateGeometry();
}

void ChooseColumns(QTableView* grid) {
  QMenu chooser;
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    // These columns aren't offered, so the user can't show or hide them from this menu.
    if (IsGridColumnCloud(grid, c)) continue;
    QAction* a = chooser.addAction(grid->model()->headerData(c, Qt::Horizontal).toString());
    a->setCheckable(true);
    a->setChecked(!grid->isColumnHidden(c));
    // c is the logical column, the same number headerData uses, so the right column is hidden even
    // after the user has moved the headers.
    QObject::connect(a, &QAction::toggled, grid, [grid, c](bool on) { grid->setColumnHidden(c, !on); });
  }
  chooser.exec(QCursor::pos());
}

// A failed open is only logged, so callers have to check active() afterwards. A null dataset is
// ignored.
void OpenIfClosed(ds::DataSet* d, const QString& window) {
  try {
    if (d && !d->active()) d->open();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("%1: %2").arg(window, QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// The order of cols becomes the order of the columns. A null or empty caption keeps the label the
// model already has.
ds::DataSetModel* Columns(ds::DataSetModel* m, std::initializer_list<TColumn> cols) {
  QStringList names;
  for (const TColumn& c : cols) {
    names << QString::fromLatin1(c.field);
    if (c.caption && *c.caption) m->setColumnLabel(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
  }
  m->setColumns(names);
  return m;
}

QWidget* OpenDocumentWindow(const std::function<QWidget*()>& make) {
  IMainFrame* frame = MainFrame();
  auto* area = frame ? frame->DocumentArea() : nullptr;
  // Checked before make() runs, so no window is built that would have nowhere to go. The caller
  // gets null.
  if (!area) return nullptr;
  QWidget* w = make();
  QMdiSubWindow* sub = area->addSubWindow(w);
  // Closing the subwindow deletes it together with w, so the returned pointer is good only while
  // the document is open.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Hooked up before showMaximized, so that the first activation is caught too. The two methods
  // are called by name and must stay slots or invokable; a renamed one fails without a compile
  // error.
  ui::OnDocumentActivation(sub, w, [w](bool active) {
    QMetaObject::invokeMethod(w, active ? "FormActivate" : "FormDeactivate");
  });
  sub->showMaximized();
  return w;
}

}  // namespace contab

// --- the shared frame

TContabDocFrm::TContabDocFrm(const char* name, const QString& title, int tag, const QString& reportGroup,
                             int accounts, QWidget* parent)
    : QMainWindow(parent), FReportGroup(reportGroup), FTag(tag), FAccounts(accounts) {
  const QString cls = QString::fromLatin1(name);
  setObjectName(cls);
  setWindowTitle(title);
  setProperty("Tag", tag);
  // Drops the first letter of the class name: "TAbcFrm" gives "AbcFrm.". Stored grid layouts are
  // found by this prefix, so a renamed window loses them.
  FLayoutPrefix = cls.mid(1) + QLatin1Char('.');
  FWindow = new ipc::Window(
      cls, [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); }, this);
}

TContabDocFrm::~TContabDocFrm() = default;

ipc::HWND TContabDocFrm::Handle() const { return FWindow->handle(); }

void TContabDocFrm::SendActivation(bool active) {
  if (!dmshared::MainWindowHandle()) return;
  TLMVarCommon rec;
  // The record is on the stack: its address is good only until SendMessage returns.
  rec.BXComboReport = TBXComboReport;
  rec.frxReport = frxReport;
  rec.Tag = FTag;
  // The report group travels only with an activation; on deactivation nrep keeps its default.
  if (active) rec.nrep = FReportGroup;
  ipc::SendMessage(dmshared::MainWindowHandle(), active ? MsgFiglioAttivato : MsgFiglioDisattivato, 0,
                   ipc::LPARAM(&rec));
}

void TContabDocFrm::FormActivate() {
  // Activation can arrive while the window is still being built or already closing, and it's
  // ignored in both cases.
  if (!FShown || FClosed) return;
  FActive = true;
  SendActivation(true);
  dmshared::SelezionaConti(*DMClt, FAccounts);
}

void TContabDocFrm::FormDeactivate() {
  // Without a preceding activation nothing is sent, so the main window gets no unmatched or
  // repeated deactivation.
  if (!FActive) return;
  FActive = false;
  SendActivation(false);
  Deactivated();
}

// Answers MsgAttivaReport. BuildPrintMenu creates the report and the menu passed here, so it has
// to run before that message can be served.
void TContabDocFrm::ActivateReports() {
  dmshared::ActivateReport(*DMClt, FReportGroup, 0, frxReport, TBXComboReport, nullptr);
}

// Standard exceptions stop here instead of reaching the message's sender. Abort ends the operation
// silently, others are shown to the user, and in both cases the answer is 0.
ipc::LRESULT TContabDocFrm::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  try {
    if (msg == MsgAttivaReport) {
      ActivateReports();
      return 0;
    }
    return Message(h, msg, w, l);
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  return 0;
}

QToolBar* TContabDocFrm::CommandBar(const char* name, const char* caption, std::initializer_list<const char*> commands) {
  auto* t = new QToolBar(QString::fromUtf8(caption), this);
  t->setObjectName(QString::fromLatin1(name));
  t->setProperty(ToolbarCaptionProperty, true);
  // The toolbar doesn't own these actions. The same object sits in menus and other windows, so its
  // enabled state and text change everywhere at once.
  for (const char* a : commands) t->addAction(dmshared::Command(*DMClt, QString::fromLatin1(a)));
  return t;
}

void TContabDocFrm::BuildPrintMenu(std::initializer_list<const char*> printCommands) {
  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  TBXSubmenuStampa = new QMenu(QStringLiteral("Stampa"), this);
  TBXSubmenuStampa->setObjectName(QStringLiteral("TBXSubmenuStampa"));
  TBXComboReport = new QMenu(QStringLiteral("Report"), TBXSubmenuStampa);
  TBXComboReport->setObjectName(QStringLiteral("TBXComboReport"));
  TBXSubmenuStampa->addMenu(TBXComboReport);
  TBXSubmenuStampa->addSeparator();
  for (const char* a : printCommands) TBXSubmenuStampa->addAction(dmshared::Command(*DMClt, QString::fromLatin1(a)));
  QMenu* custom = TBXSubmenuStampa->addMenu(QStringLiteral("Personalizzazione report"));
  custom->setObjectName(QStringLiteral("TBXSubmenuPersReport"));
  for (const char* a : {"ActionDesign", "ActionStampeNuovoReport", "ActionStampaRenReport", "ActionStampeDelReport",
                        "ActionStampaEsporta", "ActionStampaImport"})
    custom->addAction(dmshared::Command(*DMClt, QString::fromLatin1(a)));
}

// shown is either model itself or a proxy over it, such as a sorted or filtered view; model is
// where the current row is kept.
QTableView* TContabDocFrm::MoneyGrid(const char* name, QAbstractItemModel* shown, ds::DataSetModel* model) {
  auto* g = new QTableView;
  g->setObjectName(QString::fromLatin1(name));
  g->setModel(shown);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  g->horizontalHeader()->setSectionsMovable(true);
  // Mouse events of a table go to its viewport, so a filter on the table itself would miss them.
  g->viewport()->installEventFilter(this);
  auto* proxy = shown != model ? qobject_cast<QAbstractProxyModel*>(shown) : nullptr;
  // Has to follow setModel, which gives the view a new selection model; setting another model
  // later would lose this link.
  connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [model, proxy](const QModelIndex& now) {
    const QModelIndex src = proxy ? proxy->mapToSource(now) : now;
    // Row 0 of a sorted view may be row 5 of the model, hence the mapping. The comparison avoids
    // setting a row that is already current, and an invalid index, as in an emptied grid, is
    // skipped.
    if (src.isValid() && src.row() != model->currentRow()) model->setCurrentRow(src.row());
  });
  return g;
}

QMenu* TContabDocFrm::GridMenu(const char* name, QTableView* grid, std::initializer_list<const char*> commands,
                               const QStringList& views) {
  auto* m = new QMenu(this);
  m->setObjectName(QString::fromLatin1(name));
  for (const char* a : commands) {
    // An empty string in the list stands for a separator.
    if (!*a) m->addSeparator();
    else m->addAction(dmshared::Command(*DMClt, QString::fromLatin1(a)));
  }
  QMenu* g = m->addMenu(QStringLiteral("Griglia"));
  QAction* custom = g->addAction(QStringLiteral("Personalizza campi"));
  connect(custom, &QAction::triggered, this, [grid] { contab::ChooseColumns(grid); });
  QAction* reset = g->addAction(QStringLiteral("Ripristina default"));
  // The name is built from the first view only, though the action resets all of them; value(0)
  // gives an empty string for an empty list.
  reset->setObjectName(QStringLiteral("RipristinaDefault_") + views.value(0));
  connect(reset, &QAction::triggered, this, [this, views] { RestoreDefault(views); });
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [m, grid](const QPoint& p) { m->popup(grid->viewport()->mapToGlobal(p)); });
  return m;
}

QString TContabDocFrm::LayoutName(const QString& view) const { return FLayoutPrefix + view; }

void TContabDocFrm::RestoreLayouts(std::initializer_list<std::pair<QTableView*, const char*>> views) {
  for (const auto& [grid, name] : views) {
    QHeaderView* header = grid->horizontalHeader();
    // Kept so that an unusable stored layout can be undone.
    const QByteArray designed = header->saveState();
    if (!ui::RestoreGridLayout(header, LayoutName(QString::fromLatin1(name)))) continue;
    bool anyShown = false;
    for (int c = 0; c < header->count(); ++c) anyShown = anyShown || !header->isSectionHidden(c);
    // A layout stored when the grid had 12 columns doesn't fit a model that now has 13, and one
    // with every column hidden would leave an empty grid. Either way the designed state comes
    // back.
    if (header->count() != grid->model()->columnCount() || !anyShown) header->restoreState(designed);
  }
}

void TContabDocFrm::SaveLayouts(std::initializer_list<std::pair<QTableView*, const char*>> views) {
  // The names must match those given to RestoreLayouts, or the layout is stored under a key that
  // isn't read back.
  for (const auto& [grid, name] : views) ui::SaveGridLayout(grid->horizontalHeader(), LayoutName(QString::fromLatin1(name)));
}

void TContabDocFrm::RestoreDefault(const QStringList& views) {
  // Only the stored layouts are deleted. The grids on screen keep their present columns, hence the
  // request to restart.
  for (const QString& v : views) ui::DeleteGridLayout(LayoutName(v));
  IsSaveWindow = false;
  ui::showMessage(QStringLiteral("La griglia dei dati è stata ripristinata con le impostazioni predefinite.\r\n"
                                 "Chiudere e riavviare l'applicazione"));
}

void TContabDocFrm::ShowHeadingColumns(std::initializer_list<std::pair<QTableView*, ds::DataSetModel*>> grids) {
  int headings = 0;
  try {
    ds::SqlDataSet* h = dmshared::IBIntestazioni(*DMClt);
    contab::OpenIfClosed(h, windowTitle());
    if (h->active()) headings = h->recordCount();
  } catch (...) {
  }
  // The column is useful only with two or more headings. A dataset that couldn't be opened or
  // counted leaves 0, which hides it as well.
  for (const auto& [grid, model] : grids) grid->setColumnHidden(model->columnOf(QStringLiteral("INTESTAZIONE")), headings <= 1);
}

void TContabDocFrm::ShowSectorStudyColumn(QTableView* grid, ds::DataSetModel* model) {
  try {
    ds::SqlDataSet* imp = dmshared::IBImpCont(*DMClt);
    contab::OpenIfClosed(imp, windowTitle());
    if (imp->active() && !imp->isEmpty() && imp->findField(QStringLiteral("NO_STUDISETT")) &&
        imp->fieldByName(QStringLiteral("NO_STUDISETT")).asString().trimmed() == QLatin1String("1"))
      grid->setColumnHidden(model->columnOf(QStringLiteral("STUDISETT")), true);
  } catch (...) {
  }
}

void TContabDocFrm::InvoiceFlagCaptions(ds::DataSetModel* model, const char* dialog,
                                        std::initializer_list<std::pair<const char*, const char*>> flags) {
  try {
    ds::SqlDataSet* clinic = dmshared::IBIMP_CLIN(*DMClt);
    // Unlike the two functions above, this one doesn't open the dataset; if it's closed the
    // default captions stay.
    if (!clinic->active() || clinic->isEmpty()) return;
    auto doc = LoadInvoiceLabels(*clinic);
    if (!doc) return;
    const QDomElement root = doc->documentElement();
    const QString tag = QString::fromLatin1(dialog);
    // The dialog's element may be the document's root or a direct child of it. If it's neither,
    // node is null and its texts are empty, so no label changes.
    const QDomElement node = root.tagName() == tag ? root : root.firstChildElement(tag);
    for (const auto& [name, field] : flags) {
      const QString text = node.firstChildElement(QString::fromLatin1(name)).text().trimmed();
      if (!text.isEmpty()) model->setColumnLabel(QString::fromLatin1(field), text);
    }
  } catch (...) {
  }
}
