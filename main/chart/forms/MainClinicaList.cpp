// The chart window's treatments list ("Prestazioni"): columns, the tree on the
// chart rows in VIEWID order (a column sort on request), the list and the chart
// in step, the context menu and toolbar on the data module's commands, the
// "Stato" checks, the highlight styles, the colour button, double clicks and the
// column layouts kept under "DBView".
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ChartMarks.h"
#include "ClinTreeModel.h"
#include "CloudLink.h"
#include "Currency.h"
#include "DMShared.h"
#include "RecOp.h"
#include "DMCltMenu.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "FbDatabase.h"
#include "LayoutMan.h"
#include "LogFile.h"
#include "MainClinica.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "TClinIEDBTerList.h"
#include "UserRegistry.h"

namespace {

// Rows flow from the data module's IBClin through FTreeModel and the sorting FTreeProxy to the
// view, so an index must pass through SourceIndex or ViewIndex whenever it crosses between view
// and model. The chosen rows are shared as ClinList->SelectedIds, rewritten by both sync methods
// under the FSyncing flag. BuildTreatmentsPanel has to run first: it creates the models, the view
// and the toolbar, then calls BuildListMenus, whose empty highlight menus BuildHighlightMenus
// fills later. Column layouts are read and written as whole header states, one registry key per
// grid, with the rights applied over the user's choice.
const QString kDBViewKey = QStringLiteral("\\software\\quor software\\lumetra\\DBView");
const QString kTreeLayout = QStringLiteral("cxDBTreeListClin.cxDBTreeListClin");
const QString kFolderLayout = QStringLiteral("MainClinica.cxGridCartOdonto");
const QString kLayoutValue = QStringLiteral("State");

// The treatments list's columns: field and caption.
using TerColumn = TClinTreeColumn;
// The position in this table is the column number in the tree model, the proxy and
// ClinList->Columns alike. A stored header state also refers to columns by number, so reordering
// entries would give a user's saved widths and hidden columns to other fields.
const TerColumn kTerColumns[] = {
    {"DENTE", "Dente"},
    {"ICONA", "Icona"},
    {"TERAPIA", "Terapia"},
    {"DIAGNOSI", "Diagnosi"},
    {"DESCRIZIONE", "Descrizione"},
    {"NOTE", "Note"},
    {"VIEWID", "Ordine Esecuzione"},
    {"DATA", "Data"},
    {"FATTO", "Fatto"},
    {"DATAFATTO", "Fatta il"},
    {"PREZZO", "Prezzo"},
    {"DOTTORE", "Op."},
    {"TEMPO", "T."},
    {"STATO", "Escl. da Pr."},
    {"TIPO", "Tipo"},
    {"COLORE", "Colore"},
    {"CONVENZIONE", "Rimb.Tot.Da.Conv."},
    {"IDPAG", "Pag."},
    {"IDFATT", "Fatt."},
    {"SCONV", "Conv."},
    {"SIGLACONV", "Sigla Conv."},
    {"AUTOID", "AutoId"},
    {"INSERITA_DA", "Inserita da"},
    {"FATTA_ANNI_DIV", "Fatta in anni diversi"},
    {"PREZZO_CONV", "Quota Ente"},
    {"PREZZO_PAZ", "Pr. Paz."},
    {"DATA_PAGATO", "Pagata il"},
    {"PAG_OP", "Pagato Op. il"},
    {"DATA_FATT", "Fatturata il"},
};
constexpr int kColumnCount = int(std::size(kTerColumns));

// Exact, case-sensitive search: "DENTE" gives 0, "PREZZO" gives 10, and a field not in the table
// gives -1.
int columnOf(const char* field) {
  for (int i = 0; i < kColumnCount; ++i)
    if (qstrcmp(kTerColumns[i].field, field) == 0) return i;
  return -1;
}
// A column outside the table gives an empty name. SortField relies on this: the proxy's sort
// column is -1 while unsorted, which comes out as an empty field.
QString fieldOf(int column) {
  return column >= 0 && column < kColumnCount ? QString::fromLatin1(kTerColumns[column].field) : QString();
}

// The result counts only when numeric comes back true, because 0 is returned both for a real zero
// and for a value that is not a number.
double sortable(const QVariant& v, bool& numeric) {
  numeric = true;
  if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>().toDouble();
  bool ok = false;
  const double d = v.toDouble(&ok);
  // Text that happens to look like a number is left out on purpose, so a text field holding "10"
  // and "9" is compared as text and "10" comes first.
  if (ok && v.typeId() != QMetaType::QString) return d;
  numeric = false;
  return 0;
}

// Column sort on request: numbers, money and dates by value, the rest as text.
class TerSortProxy : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
  bool lessThan(const QModelIndex& l, const QModelIndex& r) const override {
    const QVariant a = l.data(Qt::EditRole), b = r.data(Qt::EditRole);
    // A null sorts before every value, and two nulls count as equal, which keeps the ordering
    // consistent for the sort. In descending order the empty cells therefore end up last.
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    bool na = false, nb = false;
    const double da = sortable(a, na), db = sortable(b, nb);
    if (na && nb) return da < db;
    // Dates do not convert to a double, so they get here with numeric false and are compared by
    // value. A pair of different types, such as a date and a date-time, falls through to the text
    // comparison.
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) return a.toDate() < b.toDate();
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) return a.toDateTime() < b.toDateTime();
    return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
  }
};

// Returns the data module's own action, not a copy, so one command placed in both menu and toolbar
// keeps a single state. The caption is a fallback for a command without text, and setting it
// changes the text wherever that command is shown.
QAction* dmAction(const char* name, const char* caption = nullptr) {
  QAction* a = dmshared::Command(*DMClt, QString::fromLatin1(name));
  if (caption && a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
  return a;
}

// Wrapped header state: a damaged stored layout is refused as a whole.
bool restoreHeader(QHeaderView* header, const QString& key) {
  settings::UserRegistry reg;
  // No key or no value is the ordinary state before a first store, so it returns false without a
  // log line and the header keeps its present columns.
  if (!reg.OpenKeyReadOnly(kDBViewKey + QLatin1Char('\\') + key) || !reg.ValueExists(kLayoutValue)) return false;
  QByteArray state;
  // The unwrapping is tested first, so the header is handed only bytes that came out of a valid
  // wrapper. If either step fails, the message is logged and the caller carries on.
  if (!TLayoutManager::UnwrapState(reg.ReadBinaryData(kLayoutValue), state) || !header->restoreState(state)) {
    WriteLogLine(QStringLiteral("Layout %1 non leggibile: colonne predefinite").arg(key), QStringLiteral("messaggi"));
    return false;
  }
  return true;
}

// When the key cannot be opened nothing is written and nobody is told; the layout on screen is not
// affected.
void storeHeader(QHeaderView* header, const QString& key) {
  settings::UserRegistry reg;
  if (reg.OpenKey(kDBViewKey + QLatin1Char('\\') + key, true))
    reg.WriteBinaryData(kLayoutValue, TLayoutManager::WrapState(header->saveState()));
}

}  // namespace

// The caller's colour is written only on OK. Cancelling makes the Qt dialog return an invalid
// colour, which becomes false here and leaves the starting colour as it was.
std::function<bool(QColor&, QWidget*)> TMainClinica::ChooseColour = [](QColor& colour, QWidget* parent) {
  const QColor c = QColorDialog::getColor(colour, parent, QStringLiteral("Colore"));
  if (!c.isValid()) return false;
  colour = c;
  return true;
};

// The order matters: setModel gives the view a new selection model, so the connection to
// selectionChanged must come after it, and the menus come last because they need both the view and
// the toolbar.
void TMainClinica::BuildTreatmentsPanel() {
  ClinList = new TClinList(this);
  ClinList->setObjectName(QStringLiteral("cxDBTreeListClin"));
  cxDBTreeListClin = new QTreeView;
  // The plain component name belongs to ClinList, so the view carries a different one; a search by
  // object name would otherwise find two objects.
  cxDBTreeListClin->setObjectName(QStringLiteral("cxDBTreeListClinView"));
  cxDBTreeListClin->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxDBTreeListClin->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxDBTreeListClin->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxDBTreeListClin->setAcceptDrops(false);
  cxDBTreeListClin->setDragEnabled(true);  // rows dragged to the diary are marked done there
  cxDBTreeListClin->setDragDropMode(QAbstractItemView::DragOnly);
  FTreeModel = new TClinTreeModel(dmshared::IBClin(*DMClt), std::vector<TClinTreeColumn>(std::begin(kTerColumns), std::end(kTerColumns)), this);
  // AUTOID is the node key: the values given to indexOfKey and returned by keyOf are AUTOIDs, the
  // same ids the chart marks and ClinList->SelectedIds use.
  FTreeModel->setTreeFields(QStringLiteral("AUTOID"), QStringLiteral("PROGRESSIVO"), QStringLiteral("VIEWID"));
  QStringList fields;
  for (const TerColumn& c : kTerColumns) fields << QString::fromLatin1(c.field);
  FTreeProxy = new TerSortProxy(this);
  FTreeProxy->setSourceModel(FTreeModel);
  // With a sort column set, a changed value moves its row at once. While the sort column is -1 the
  // proxy passes on the source order, which is the VIEWID order.
  FTreeProxy->setDynamicSortFilter(true);
  cxDBTreeListClin->setModel(FTreeProxy);
  // One entry per table column, in the same order, because ApplyListRights matches these entries
  // to the view's columns by position.
  for (const QString& f : fields) ClinList->Columns.push_back(TClinColumn{f});
  QHeaderView* header = cxDBTreeListClin->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  connect(header, &QHeaderView::sectionClicked, this, [this](int s) { HeaderClicked(s); });
  // Both signals have the same signature, so one loop can connect them. A single drag of a column
  // edge emits many of them, which is why the store is scheduled and not done here.
  for (auto sig : {&QHeaderView::sectionMoved, &QHeaderView::sectionResized})
    connect(header, sig, this, [this] { ScheduleGridStore(); });
  // A reset makes the view forget which branches were open. The view was connected to the proxy by
  // setModel, earlier than this line, so it handles the reset first and the branches are then
  // opened on the new rows.
  connect(FTreeProxy, &QAbstractItemModel::modelReset, cxDBTreeListClin, &QTreeView::expandAll);
  connect(FTreeModel, &ds::DataSetTreeModel::rebuilt, cxDBTreeListClin, &QTreeView::expandAll);
  connect(cxDBTreeListClin->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SyncChartFromList(); });
  connect(cxDBTreeListClin, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& i) { ListDoubleClick(fieldOf(i.column())); });
  connect(cxDBTreeListClin, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    if (fieldOf(i.column()) == QLatin1String("COLORE")) ChooseRowColour();
  });
  connect(ClinList, &TClinList::Changed, this, [this] { ApplyListRights(); });
  cxDBTreeListClin->expandAll();

  auto* panel = new QMainWindow;  // the list's own toolbar over the tree
  panel->setObjectName(QStringLiteral("PanelTer"));
  panel->setCentralWidget(cxDBTreeListClin);
  TBXToolbarTer = panel->addToolBar(QStringLiteral("Prestazioni"));
  TBXToolbarTer->setObjectName(QStringLiteral("TBXToolbarTer"));
  DockTer = AddDock("DockTer", "Prestazioni", panel, Qt::BottomDockWidgetArea);
  BuildListMenus();
}

// Most entries are the data module's actions themselves, so their text and enabled state need no
// upkeep here. The exceptions are the window's own entries, such as those of "Stato", "Griglia"
// and "Evidenzia".
void TMainClinica::BuildListMenus() {
  // "Stato": checkable entries of the window, each running the data module's command.
  TBXSubmenuStato = new QMenu(QStringLiteral("Stato"), this);
  TBXSubmenuStato->setObjectName(QStringLiteral("TBXSubmenuStato"));
  // The order carries meaning: an entry's data is its position plus 1 and is compared with the
  // row's STATO. "ActionTerEscNonAccet" is at position 2, gets data 3 and is checked when STATO is
  // 3. StatoMenuAboutToShow holds the same list and must keep the same order.
  const char* const stati[] = {"ActionEscludi", "ActionTerNonAccettata", "ActionTerEscNonAccet", "ActionTerEscNonVisibile"};
  for (int i = 0; i < 4; ++i) {
    QAction* source = dmAction(stati[i]);
    // The caption is copied once, so a later change of the command's text does not reach this
    // entry.
    auto* entry = TBXSubmenuStato->addAction(source->text());
    entry->setObjectName(QStringLiteral("TBXItemStato%1").arg(i + 1));
    // A click toggles the check by itself, but what shows is set again from the current row each
    // time the menu opens.
    entry->setCheckable(true);
    entry->setData(i + 1);
    connect(entry, &QAction::triggered, this, [source] {
      if (source->isEnabled()) source->trigger();
    });
  }
  connect(TBXSubmenuStato, &QMenu::aboutToShow, this, [this] { StatoMenuAboutToShow(); });

  TBXSubmenuEvidenzia = new QMenu(QStringLiteral("Evidenzia"), this);
  TBXSubmenuEvidenzia->setObjectName(QStringLiteral("TBXSubmenuEvidenzia"));
  TBXSubmenuEvidenzia2 = new QMenu(QStringLiteral("Evidenzia"), this);
  TBXSubmenuEvidenzia2->setObjectName(QStringLiteral("TBXSubmenuEvidenzia2"));

  TBXSubmenuGriglia = new QMenu(QStringLiteral("Griglia"), this);
  TBXSubmenuGriglia->setObjectName(QStringLiteral("TBXSubmenuGriglia"));
  connect(TBXSubmenuGriglia->addAction(QStringLiteral("Espandi rami")), &QAction::triggered, cxDBTreeListClin,
          &QTreeView::expandAll);
  connect(TBXSubmenuGriglia->addAction(QStringLiteral("Chiudi rami")), &QAction::triggered, cxDBTreeListClin,
          &QTreeView::collapseAll);
  connect(TBXSubmenuGriglia->addAction(QStringLiteral("Personalizza Campi")), &QAction::triggered, this,
          [this] { OpenFieldChooser(true); });
  connect(TBXSubmenuGriglia->addAction(QStringLiteral("Ripristina default")), &QAction::triggered, this,
          [this] { ResetGridLayout(true); });
  TBXSubmenuGriglia->addAction(dmAction("ActionClinAltezzaCelle", "Altezza Celle"));

  auto* order = new QMenu(QStringLiteral("Ordine esecuzione"), this);
  order->setObjectName(QStringLiteral("TBXSubmenuOrdine"));
  for (const char* a : {"ActionTerSu", "ActionTerGiu", "ActionTerRinumera"}) order->addAction(dmAction(a));
  auto* position = new QMenu(QStringLiteral("Posizione sul grafico"), this);
  position->setObjectName(QStringLiteral("TBXSubmenuPosizione"));
  for (const char* a : {"ActionClinEliminaXY", "ActionClinEliminaXYAll"}) position->addAction(dmAction(a));

  PopupMenuTer = new QMenu(this);
  PopupMenuTer->setObjectName(QStringLiteral("PopupMenuTer"));
  PopupMenuTer->addAction(dmAction("ActionModTerapie"));
  PopupMenuTer->addSeparator();
  for (const char* a : {"ActionFattoTer", "ActionInCorsoTer", "ActionTerFatteAll"}) PopupMenuTer->addAction(dmAction(a));
  PopupMenuTer->addMenu(TBXSubmenuStato);
  PopupMenuTer->addMenu(TBXSubmenuEvidenzia);
  PopupMenuTer->addSeparator();
  PopupMenuTer->addAction(dmAction("ActionAgPrest", "Prestazione in agenda"));
  PopupMenuTer->addAction(dmAction("ActionClinPrezzo"));
  PopupMenuTer->addAction(dmAction("ActionClinPrezzoConv"));
  PopupMenuTer->addMenu(position);
  PopupMenuTer->addMenu(order);
  PopupMenuTer->addSeparator();
  for (const char* a : {"ActionNewTer", "ActionDelTer", "ActionAddAllegato", "ActionElencoAllegati"})
    PopupMenuTer->addAction(dmAction(a));
  PopupMenuTer->addSeparator();
  auto* all = PopupMenuTer->addAction(QStringLiteral("Seleziona Tutto"));
  all->setObjectName(QStringLiteral("TBXItemSelezionaTutto"));
  connect(all, &QAction::triggered, this, [this] { SelectAll(); });
  PopupMenuTer->addAction(dmAction("ActionClinAnalisiPrev"));
  PopupMenuTer->addAction(dmAction("ActionStornoOp"));
  PopupMenuTer->addMenu(TBXSubmenuGriglia);
  // For a scrolling view Qt reports the requested position in viewport coordinates, so it is the
  // viewport and not the view that maps it to the screen; otherwise the header's height would
  // shift the menu.
  cxDBTreeListClin->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxDBTreeListClin, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuTer->popup(cxDBTreeListClin->viewport()->mapToGlobal(p)); });

  for (const char* a : {"ActionTerNew", "ActionTerDel", "ActionTerSave", "ActionTerSu", "ActionTerGiu", "ActionTerRinumera"})
    TBXToolbarTer->addAction(dmAction(a));
  auto* highlight = new QToolButton;
  highlight->setObjectName(QStringLiteral("TBXItemEvidenzia"));
  highlight->setText(QStringLiteral("Evidenzia"));
  highlight->setMenu(TBXSubmenuEvidenzia2);
  highlight->setPopupMode(QToolButton::InstantPopup);
  // In a toolbar a widget is shown or hidden through the action that addWidget returns. That
  // action gets a name so that BuildHighlightMenus can find it again.
  TBXToolbarTer->addWidget(highlight)->setObjectName(QStringLiteral("TBXItemEvidenziaAction"));
}

// One entry per style (caption DESCRIZIONE, data its ID), then "Annulla evidenzia";
// no style at all hides both menus.
void TMainClinica::BuildHighlightMenus() {
  ds::SqlDataSet* styles = nullptr;
  try {
    if (!GeneralMedicine() && dmshared::ConfigDatabase(*DMClt) && dmshared::ConfigDatabase(*DMClt)->connected()) {
      // The data module's styles, as the styles dialog keeps them.
      styles = dmshared::IBAspetto(*DMClt);
      if (!styles->active()) styles->open();
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Stili di evidenziazione: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  QList<QPair<QString, QString>> entries;
  // styles is assigned before it is opened, so after a failed open it is set but not active. Both
  // tests are needed before reading rows.
  if (styles && styles->active()) {
    // The loop runs up to fetchedCount, so all rows are fetched first; otherwise styles not yet
    // read would be missing from the menus.
    styles->fetchAll();
    const ds::Field* id = styles->findField(QStringLiteral("ID"));
    const ds::Field* descr = styles->findField(QStringLiteral("DESCRIZIONE"));
    for (int i = 0; id && descr && i < styles->fetchedCount(); ++i)
      entries << qMakePair(styles->valueAt(i, descr->index()).toString(), styles->valueAt(i, id->index()).toString());
  }
  for (QMenu* menu : {TBXSubmenuEvidenzia, TBXSubmenuEvidenzia2}) {
    // Clearing first lets the method run again, for example after the styles change, without
    // doubling the entries.
    menu->clear();
    menu->menuAction()->setVisible(!entries.isEmpty());
    if (entries.isEmpty()) continue;
    for (const auto& [caption, id] : entries) {
      // A named copy, because C++17 does not let a lambda capture a structured binding.
      const QString style = id;
      connect(menu->addAction(caption), &QAction::triggered, this, [this, style] { ApplyHighlight(style); });
    }
    menu->addSeparator();
    auto* none = menu->addAction(QStringLiteral("Annulla evidenzia"));
    none->setObjectName(QStringLiteral("TBXItemAnnullaEvidenzia"));
    connect(none, &QAction::triggered, this, [this] { ApplyHighlight(QVariant()); });
  }
  if (QAction* a = TBXToolbarTer->findChild<QAction*>(QStringLiteral("TBXItemEvidenziaAction"))) a->setVisible(!entries.isEmpty());
  ClinDBTerList1->SetDataSourceAspetto(styles);
}

// The checks describe the dataset's current row, not the whole selection. Without a row stato is
// 0, which matches none of the entries 1 to 4, so nothing is checked.
void TMainClinica::StatoMenuAboutToShow() {
  const int stato = dmshared::IBClin(*DMClt)->active() && !dmshared::IBClin(*DMClt)->isEmpty()
                        ? dmshared::IBClin(*DMClt)->fieldByName(QStringLiteral("STATO")).asInteger()
                        : 0;
  const char* const stati[] = {"ActionEscludi", "ActionTerNonAccettata", "ActionTerEscNonAccet", "ActionTerEscNonVisibile"};
  for (QAction* a : TBXSubmenuStato->actions()) {
    const int n = a->data().toInt();
    a->setChecked(n == stato);
    // These entries are not the commands themselves, so the enabled state has to be copied each
    // time the menu opens. n - 1 turns the data back into the array position.
    a->setEnabled(dmshared::Command(*DMClt, QString::fromLatin1(stati[n - 1]))->isEnabled());
  }
}

// Returns 0 when there is no row, and ApplyHighlight takes a value of 0 or less as no row.
int TMainClinica::CurrentAutoId() const {
  ds::DataSet* clin = dmshared::IBClin(*DMClt);
  return clin->active() && !clin->isEmpty() ? clin->fieldByName(QStringLiteral("AUTOID")).asInteger() : 0;
}

void TMainClinica::ApplyHighlight(const QVariant& styleId) {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  if (!clin->active() || clin->isEmpty()) return;
  // A copy, taken before the update: the rebuild can change the selection, and SyncChartFromList
  // would then overwrite SelectedIds. With nothing selected, the current row alone is styled.
  QList<int> ids = ClinList->SelectedIds;
  if (ids.isEmpty() && CurrentAutoId() > 0) ids << CurrentAutoId();
  FTreeModel->beginUpdate();
  ClinList->BeginUpdate();
  // The error is only noted here, so that both EndUpdate calls and the chart's reload still run
  // before a message box is shown.
  QString failure;
  try {
    clinlist::ApplyHighlight(*clin, ids, styleId);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  ClinList->EndUpdate();
  FTreeModel->endUpdate();
  ClinDBTerList1->Reload();
  if (!failure.isEmpty()) {
    ui::error(failure);
    return;
  }
  // The list was rebuilt: the rows chosen stay chosen.
  QItemSelection chosen;
  // NodeOfKey gives view indexes, which the selection model requires. An id without a node is
  // skipped.
  for (int id : ids)
    if (const QModelIndex n = NodeOfKey(id); n.isValid()) chosen.select(n, n);
  // Selecting emits selectionChanged, so SyncChartFromList also marks these rows again on the
  // reloaded chart.
  cxDBTreeListClin->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QColor TMainClinica::InitialRowColour() const {
  return clinlist::InitialRowColour(*dmshared::IBClin(*DMClt), ClinDBTerList1->ColourMode() == 1,
                                    dmshared::IBDSOperatori(*DMClt), dmshared::IBDSTipologie(*DMClt));
}

// Works on the dataset's current row only, unlike ApplyHighlight. If the row gives no valid colour
// the chooser starts on white, and a cancel returns before anything is stored.
void TMainClinica::ChooseRowColour() {
  ds::SqlDataSet* clin = dmshared::IBClin(*DMClt);
  if (!clin->active() || clin->isEmpty()) return;
  QColor colour = InitialRowColour();
  if (!colour.isValid()) colour = Qt::white;
  if (!ChooseColour(colour, this)) return;
  clinlist::StoreRowColour(*clin, colour);
  ClinDBTerList1->Reload();
}

// The two price-share columns open the convention price command, any other column the treatment
// editor. The return stands outside the enabled test, so a double click on PREZZO_PAZ with that
// command disabled does nothing and does not open the editor.
void TMainClinica::ListDoubleClick(const QString& field) {
  if (field == QLatin1String("PREZZO_CONV") || field == QLatin1String("PREZZO_PAZ")) {
    QAction* conv = dmshared::Command(*DMClt, QStringLiteral("ActionClinPrezzoConv"));
    if (conv->isEnabled()) conv->trigger();
    return;
  }
  QAction* edit = dmshared::Command(*DMClt, QStringLiteral("ActionModTerapie"));
  if (edit->isEnabled()) edit->trigger();
}

void TMainClinica::SelectAll() { cxDBTreeListClin->selectAll(); }

QModelIndex TMainClinica::SourceIndex(const QModelIndex& viewIndex) const { return FTreeProxy->mapToSource(viewIndex); }
QModelIndex TMainClinica::ViewIndex(const QModelIndex& sourceIndex) const { return FTreeProxy->mapFromSource(sourceIndex); }

// A click on a caption sorts on it, a second reverses, a third returns to VIEWID order.
void TMainClinica::HeaderClicked(int section) {
  QHeaderView* header = cxDBTreeListClin->header();
  // Another column starts ascending whatever the previous direction was. Clicking "Prezzo" (column
  // 10) three times gives ascending, descending, then sort column -1.
  if (FTreeProxy->sortColumn() != section) {
    FTreeProxy->sort(section, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, Qt::AscendingOrder);
  } else if (FTreeProxy->sortOrder() == Qt::AscendingOrder) {
    FTreeProxy->sort(section, Qt::DescendingOrder);
    header->setSortIndicator(section, Qt::DescendingOrder);
  } else {
    // Column -1 makes the proxy drop its sorting and return to the source model's order.
    FTreeProxy->sort(-1);
    header->setSortIndicatorShown(false);
  }
  // A click on a caption also reopens branches closed with "Chiudi rami".
  cxDBTreeListClin->expandAll();
}

// A key without a node gives an invalid index, so callers test isValid before using it.
QModelIndex TMainClinica::NodeOfKey(int autoId) const { return ViewIndex(FTreeModel->indexOfKey(autoId)); }

// The proxy is tested because it exists only once BuildTreatmentsPanel has run; before that the
// list counts as unsorted.
QString TMainClinica::SortField() const { return FTreeProxy ? fieldOf(FTreeProxy->sortColumn()) : QString(); }

// A mark chosen on the chart selects its row in the list (added with Ctrl or Shift).
void TMainClinica::SyncListFromChart(int autoId, bool add) {
  // select() below emits selectionChanged at once. Without the flag SyncChartFromList would run in
  // the middle of this method and reset the chart's selection while the chart is reporting it.
  if (FSyncing) return;
  FSyncing = true;
  ClinDBTerList1->ResetSimbPanel();
  const QModelIndex node = ViewIndex(FTreeModel->indexOfKey(autoId));
  if (node.isValid()) {
    QItemSelectionModel* sel = cxDBTreeListClin->selectionModel();
    // Added to the list's selection; with none, the mark's node is selected alone.
    sel->select(node, QItemSelectionModel::Rows | (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect));
    // NoUpdate moves the current row without touching the selection just made, so marks added with
    // Ctrl or Shift stay selected.
    sel->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
    cxDBTreeListClin->scrollTo(node);
    FTreeModel->setCurrentIndex(SourceIndex(node));
  }
  // SyncChartFromList returned early because of the flag, so the ids are collected here. They are
  // read from the view even when the mark has no node, so SelectedIds matches what the list shows.
  QList<int> ids;
  for (const QModelIndex& i : cxDBTreeListClin->selectionModel()->selectedRows()) ids << int(FTreeModel->keyOf(SourceIndex(i)));
  ClinList->SelectedIds = ids;
  FSyncing = false;
}

// Rows selected in the list are the marks selected on the chart.
void TMainClinica::SyncChartFromList() {
  if (FSyncing) return;
  FSyncing = true;
  QList<int> ids;
  for (const QModelIndex& i : cxDBTreeListClin->selectionModel()->selectedRows()) ids << int(FTreeModel->keyOf(SourceIndex(i)));
  ClinList->SelectedIds = ids;
  // The chart is cleared first and each id is then added, so marks of rows no longer selected do
  // not stay behind.
  ClinDBTerList1->ResetSelection();
  for (int id : ids) ClinDBTerList1->Select(id, true);
  const QModelIndex cur = cxDBTreeListClin->selectionModel()->currentIndex();
  // The current row need not be a selected one, as after a Ctrl click that deselects it, so it is
  // passed on separately from the ids.
  if (cur.isValid()) FTreeModel->setCurrentIndex(SourceIndex(cur));
  FSyncing = false;
}

// It only hides columns and never shows one, so a column the user has hidden stays hidden even
// where the rights allow it. The double bound covers a Columns list of a different length from the
// table.
void TMainClinica::ApplyListRights() {
  for (int i = 0; i < kColumnCount && i < int(ClinList->Columns.size()); ++i)
    if (!ClinList->Columns[size_t(i)].Visible) cxDBTreeListClin->setColumnHidden(i, true);
}

// --- column layouts

void TMainClinica::RestoreGridLayouts() {
  // Restoring a header can emit the moved and resized signals. The flag makes ScheduleGridStore
  // ignore them, so loading a layout does not trigger a store.
  FRestoringGrid = true;
  restoreHeader(cxDBTreeListClin->header(), kTreeLayout);
  restoreHeader(cxGridCartOdonto->horizontalHeader(), kFolderLayout);
  // This has to follow the restore, since a stored state carries its own hidden columns and could
  // show DENTE again.
  if (GeneralMedicine()) cxDBTreeListClin->setColumnHidden(columnOf("DENTE"), true);
  FRestoringGrid = false;
}

void TMainClinica::ScheduleGridStore() {
  // Many signals lead to one store: the first sets the pending flag and the rest return here until
  // the timer has run.
  if (FRestoringGrid || FGridStorePending) return;
  FGridStorePending = true;
  // A zero timer fires when control returns to the event loop. With the window as its context, it
  // is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before storing, so a change that arrives later schedules a new store.
    FGridStorePending = false;
    StoreGridLayouts();
  });
}

void TMainClinica::StoreGridLayouts() {
  storeHeader(cxDBTreeListClin->header(), kTreeLayout);
  storeHeader(cxGridCartOdonto->horizontalHeader(), kFolderLayout);
}

// Only the stored key is deleted; the columns on screen do not change, hence the message asking to
// reopen the window.
void TMainClinica::ResetGridLayout(bool treatments) {
  settings::UserRegistry reg;
  const QString key = kDBViewKey + QLatin1Char('\\') + (treatments ? kTreeLayout : kFolderLayout);
  if (!reg.KeyExists(key)) {
    ui::showMessage(QStringLiteral("Memorizzazione finestre non presente sul registry"));
    return;
  }
  reg.DeleteKey(key);
  ui::showMessage(QStringLiteral("Riavviare la finestra per rendere operativa la variazione"));
}

// The field chooser: a check per column; closing it applies the rights and stores the layout.
void TMainClinica::OpenFieldChooser(bool treatments) {
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("cxFieldChooser"));
  dlg.setWindowTitle(QStringLiteral("Personalizza Campi"));
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("ListCampi"));
  QAbstractItemModel* model = treatments ? static_cast<QAbstractItemModel*>(FTreeProxy) : cxGridCartOdonto->model();
  auto hidden = [this, treatments](int c) {
    return treatments ? cxDBTreeListClin->isColumnHidden(c) : cxGridCartOdonto->isColumnHidden(c);
  };
  for (int c = 0; c < model->columnCount(); ++c) {
    auto* item = new QListWidgetItem(model->headerData(c, Qt::Horizontal).toString(), list);
    // The cloud columns stay in the list as hidden items, not left out, so that item number and
    // column number remain equal. The loop after the dialog skips them and leaves their visibility
    // alone.
    if (!treatments && IsGridColumnCloud(cxGridCartOdonto, c)) item->setHidden(true);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(hidden(c) ? Qt::Unchecked : Qt::Checked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(list);
  lay->addWidget(buttons);
  // The result is not looked at: the Close button and Esc both reject, and the checks are applied
  // in either case. Nothing changes in the grid while the dialog is open.
  dlg.exec();
  for (int c = 0; c < list->count(); ++c) {
    if (list->item(c)->isHidden()) continue;
    const bool hide = list->item(c)->checkState() != Qt::Checked;
    if (treatments)
      cxDBTreeListClin->setColumnHidden(c, hide);
    else
      cxGridCartOdonto->setColumnHidden(c, hide);
  }
  FieldChooserClosed();
}

// The order is the rule here: the user's choice is already applied, the rights then hide what the
// operator may not see, and only then is the layout stored. A forbidden column checked in the
// chooser is thus hidden again before it can be saved as visible.
void TMainClinica::FieldChooserClosed() {
  if (dmshared::OPAv(*DMClt) && dmshared::RecOpState(*DMClt).State.contains(TOpState::noTerPrez))
    cxDBTreeListClin->setColumnHidden(columnOf("PREZZO"), true);
  ApplyListRights();
  StoreGridLayouts();
}
