/*
 * Shows a dataset through a chain of models: DataSetModel supplies the rows, FilterProxy hides
 * those that fail the filter row, and TGridGroupModel arranges the rest under group rows for the
 * table. A row number means something different at each stage, so selection, deletion and the
 * footer map back through the chain before they touch the dataset. The filter editors and footer
 * labels are two parallel lists indexed by logical column; they lie outside the table and are
 * repositioned whenever the header moves. Filter changes end in applyFilter() and grouping changes
 * go through setGroupFields(), which refresh the dependent parts and then emit the signal.
 */
#include "GridView.h"

#include "ColumnChooser.h"

#include <QItemSelectionModel>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "Prompter.h"
#include "UserRegistry.h"

namespace ui {

namespace {

// Keeps the grid's rows that satisfy every root condition of the filter row.
class FilterProxy : public QSortFilterProxyModel {
public:
  explicit FilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {}
  // Borrowed from the view, which owns the list. The proxy can't see the list change, so refresh()
  // must follow each change to it.
  const QList<ds::FilterCondition>* conditions = nullptr;
  ds::DataSetModel* source = nullptr;
  // invalidateFilter() is protected in Qt; this opens it to the view.
  void refresh() { invalidateFilter(); }

protected:
  // The source model's row number is used directly as the dataset position. Without a dataset or a
  // list, nothing is filtered out.
  bool filterAcceptsRow(int row, const QModelIndex&) const override {
    ds::DataSet* d = source ? source->dataSet() : nullptr;
    if (!d || !conditions) return true;
    for (const ds::FilterCondition& c : *conditions)
      if (!accepts(*d, row, c)) return false;
    return true;
  }

private:
  static bool accepts(ds::DataSet& d, int row, const ds::FilterCondition& c) {
    // A nested list is joined by "and" just like the roots, at any depth, and an empty list
    // accepts the row.
    if (c.isList()) {
      for (const ds::FilterCondition& sub : c.list)
        if (!accepts(d, row, sub)) return false;
      return true;
    }
    // A condition without a field restricts nothing, while one naming a field the dataset lacks
    // rejects every row.
    if (c.field.isEmpty()) return true;
    const ds::Field* f = d.findField(c.field);
    return f && ds::FilterMatches(*f, d.valueAt(row, f->index()), c);
  }
};

// A null field counts as not text, so callers may pass the result of a failed lookup.
bool isTextField(const ds::Field* f) {
  return f && (f->dataType() == ds::FieldType::String || f->dataType() == ds::FieldType::Memo);
}

}  // namespace

TGridView::TGridView(QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  m_groupBox = new QFrame(this);
  m_groupBox->setObjectName(QStringLiteral("GroupByBox"));
  m_groupBox->setFrameShape(QFrame::StyledPanel);
  m_groupBox->setAutoFillBackground(true);
  m_groupBox->setBackgroundRole(QPalette::Dark);
  m_groupBoxLayout = new QHBoxLayout(m_groupBox);
  m_groupBoxLayout->setContentsMargins(4, 3, 4, 3);
  m_groupBox->hide();
  m_filterRow = new QWidget(this);
  m_filterRow->setObjectName(QStringLiteral("FilterRow"));
  m_table = new TGridTable(this);
  m_footer = new QWidget(this);
  m_footer->setObjectName(QStringLiteral("Footer"));
  m_model = new ds::DataSetModel(nullptr, this);
  auto* proxy = new FilterProxy(this);
  // The proxy keeps the address of the member, so setFilterConditions() can replace the contents
  // without handing the list over again.
  proxy->conditions = &m_conditions;
  proxy->source = m_model;
  proxy->setSourceModel(m_model);
  m_proxy = proxy;
  m_groups = new TGridGroupModel(m_proxy, m_model, this);
  m_groups->setSummaries(&m_summaries);
  m_groups->setGroupFormats(&m_groupFormats);
  // Asked through a callback because the first shown column changes as the user moves or hides
  // columns.
  m_groups->setFirstColumn([this] { return firstShownColumn(); });
  // setModel() creates the table's selection model, so the currentRowChanged connection below has
  // to come after it.
  m_table->setModel(m_groups);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_table->horizontalHeader()->setSectionsMovable(true);
  m_table->horizontalHeader()->setSortIndicatorShown(false);
  m_table->installEventFilter(this);
  // the row the user makes current is the dataset's current row (double clicks and
  // row commands act on it)
  // (a group row moves nothing)
  connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    const int row = datasetRowOf(current);
    // The comparison stops a loop: when followDataSetRow() moves the table to the dataset's row,
    // the dataset isn't told to move again.
    if (row >= 0 && row != m_model->currentRow()) m_model->setCurrentRow(row);
  });
  // regrouped: the dataset's row stays the grid's current row
  connect(m_groups, &QAbstractItemModel::modelReset, this, [this] {
    // A model reset clears the table's current index, so it has to be set again from the dataset.
    if (m_groups->grouped()) followDataSetRow();
  });
  const int h = m_table->fontMetrics().height() + 8;
  m_filterRow->setFixedHeight(h);
  m_footer->setFixedHeight(h);
  lay->addWidget(m_groupBox);
  lay->addWidget(m_filterRow);
  lay->addWidget(m_table, 1);
  lay->addWidget(m_footer);

  m_popup = new QMenu(this);
  m_popup->setObjectName(QStringLiteral("TBXPopupMenuGrid"));
  m_popup->addAction(QStringLiteral("Personalizza campi"), this, [this] { showColumnChooser(QCursor::pos()); });
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { m_popup->popup(m_table->viewport()->mapToGlobal(p)); });

  QHeaderView* hv = m_table->horizontalHeader();
  // Mouse events of a scroll area arrive at its viewport, so a filter on the header itself would
  // miss the drags.
  hv->viewport()->installEventFilter(this);
  hv->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(hv, &QWidget::customContextMenuRequested, this, [this, hv](const QPoint& p) {
    const int c = hv->logicalIndexAt(p);
    // The menu still opens with the group-by box hidden if something is grouped, which leaves the
    // user a way to ungroup.
    if (c >= 0 && (groupingAllowed() || !groupFields().isEmpty())) headerPopupMenu(c)->popup(hv->mapToGlobal(p));
  });
  connect(hv, &QHeaderView::sectionClicked, this, [this](int c) { emit headerClicked(c); });
  // Hiding or showing a section also arrives as a resize, so this connection covers column
  // visibility too.
  connect(hv, &QHeaderView::sectionResized, this, [this] { placeStrips(); });
  connect(hv, &QHeaderView::sectionMoved, this, [this] { placeStrips(); });
  connect(hv, &QHeaderView::geometriesChanged, this, [this] { placeStrips(); });
  connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeStrips(); });
  // The footer sums the rows that pass the filter, so it listens to the proxy and not to the
  // dataset model.
  connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] { updateFooter(); });
  connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] { updateFooter(); });
  connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this] { updateFooter(); });
  connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] { updateFooter(); });
  connect(m_proxy, &QAbstractItemModel::dataChanged, this, [this] { updateFooter(); });
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
    // A reset with the same number of columns keeps the editors and what is typed in them;
    // otherwise the lists would no longer match the columns.
    if (m_filterEdits.size() != m_model->columnCount()) rebuildStrips();
  });
}

TGridView::~TGridView() {
  // Closing a shown grid hides the table after this object's members are gone: the
  // header's and the models' signals must not reach the strips any more.
  for (QObject* sender : std::initializer_list<QObject*>{header(), m_table->horizontalScrollBar(), m_proxy, m_groups,
                                                         m_model, m_table->selectionModel()})
    disconnect(sender, nullptr, this, nullptr);
}

void TGridView::setDataSet(ds::DataSet* dataSet, const QStringList& columns) {
  m_model->setDataSet(dataSet);
  m_model->setColumns(columns);
  // Called outright because the modelReset handler rebuilds only when the column count differs,
  // and new columns can be equal in number.
  rebuildStrips();
  if (!groupFields().isEmpty()) setGroupFields(groupFields());  // fields the new columns lack go
  // setGroupFields() returns early when the fields stay the same, yet the captions on the box
  // entries may differ with the new dataset.
  rebuildGroupBox();
}

ds::DataSet* TGridView::dataSet() const { return m_model->dataSet(); }
QHeaderView* TGridView::header() const { return m_table->horizontalHeader(); }

QString TGridView::fieldOfColumn(int column) const {
  const ds::Field* f = m_model->columnField(column);
  return f ? f->fieldName() : QString();
}

int TGridView::columnOfField(const QString& field) const { return m_model->columnOf(field); }

QString TGridView::sortFieldsOf(const QString& field) const {
  // After setLookupKeyFields("Cassa", "IDCASSA"), asking for "cassa" gives "IDCASSA"; a field with
  // no entry sorts on itself.
  return m_lookupKeys.value(field.toUpper(), field);
}

// --- filter row

void TGridView::rebuildStrips() {
  qDeleteAll(m_filterEdits);
  qDeleteAll(m_footerLabels);
  m_filterEdits.clear();
  m_footerLabels.clear();
  for (int c = 0; c < m_model->columnCount(); ++c) {
    auto* e = new QLineEdit(m_filterRow);
    e->setObjectName(QStringLiteral("Filtro_") + fieldOfColumn(c));
    e->setPlaceholderText(QStringLiteral("filtro"));
    e->setToolTip(QStringLiteral("=, <>, <, <=, >, >=, *testo, vuoto, non vuoto"));
    // The captured number is the logical column, which stays the same when the user drags the
    // column elsewhere in the header.
    connect(e, &QLineEdit::editingFinished, this, [this, c] { onFilterEdited(c); });
    m_filterEdits << e;
    auto* l = new QLabel(m_footer);
    l->setObjectName(QStringLiteral("Totale_") + fieldOfColumn(c));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_footerLabels << l;
  }
  placeStrips();
  updateFooter();
}

void TGridView::placeStrips() {
  const QHeaderView* hv = header();
  // The offset takes in the table's frame and vertical header. With the viewport at x = 30 and a
  // section at 100 in it, the editor goes to 130; scrolled right by 50, the section reports 50 and
  // the editor goes to 80. This relies on the layout's zero margins, which make x in the strips
  // equal x in the grid.
  const int x0 = m_table->viewport()->mapTo(this, QPoint(0, 0)).x();
  for (int c = 0; c < m_filterEdits.size(); ++c) {
    const bool shown = !hv->isSectionHidden(c);
    const QRect r(x0 + hv->sectionViewportPosition(c), 0, hv->sectionSize(c), m_filterRow->height());
    m_filterEdits[c]->setGeometry(r);
    m_filterEdits[c]->setVisible(shown);
    // The label ends 3 pixels before the column's right edge, so right-aligned figures don't touch
    // the next column.
    m_footerLabels[c]->setGeometry(r.adjusted(0, 0, -3, 0));
    m_footerLabels[c]->setVisible(shown);
  }
}

void TGridView::onFilterEdited(int column) {
  // While setFilterConditions() is writing the editors, their text is output and must not be read
  // back as a new filter.
  if (m_settingFilter) return;
  const QString field = fieldOfColumn(column);
  setColumnFilterText(field, m_filterEdits.value(column) ? m_filterEdits[column]->text() : QString());
}

void TGridView::setColumnFilterText(const QString& field, const QString& text) {
  const ds::Field* f = dataSet() ? dataSet()->findField(field) : nullptr;
  const ds::FilterCondition c = ds::ParseFilterText(field, text, isTextField(f));
  // A copy is edited and handed over whole, so that typing and setting conditions from code take
  // the same path. With roots A, B: retyping A gives A', B; clearing A gives B; typing A again
  // then gives B, A.
  QList<ds::FilterCondition> list = m_conditions;
  // The column's condition keeps its place among the roots; a new one goes last.
  auto it = std::find_if(list.begin(), list.end(), [&](const ds::FilterCondition& x) {
    return !x.isList() && x.field.compare(field, Qt::CaseInsensitive) == 0;
  });
  // A parsed condition without a field stands for no condition, so the column's old one is
  // removed.
  if (c.field.isEmpty()) {
    if (it != list.end()) list.erase(it);
  } else if (it != list.end()) {
    *it = c;
  } else {
    list << c;
  }
  setFilterConditions(list);
}

void TGridView::setFilterConditions(const QList<ds::FilterCondition>& conditions) {
  m_conditions = conditions;
  m_settingFilter = true;
  for (int c = 0; c < m_filterEdits.size(); ++c) {
    QString text;
    // If several roots name the same column, the editor shows the last one, though all of them
    // filter. Nested lists filter as well but appear in no editor.
    for (const ds::FilterCondition& x : m_conditions)
      if (!x.isList() && x.field.compare(fieldOfColumn(c), Qt::CaseInsensitive) == 0) text = ds::FilterText(x);
    m_filterEdits[c]->setText(text);
  }
  m_settingFilter = false;
  applyFilter();
}

void TGridView::applyFilter() {
  m_groups->hold();  // one regrouping for the whole filter
  // The cast holds because the constructor stores a FilterProxy in m_proxy. m_conditions must
  // already have its new value here, since the proxy rereads it at once.
  static_cast<FilterProxy*>(m_proxy)->refresh();
  m_groups->release();
  // The proxy sends no row signals when the same rows still pass, so the footer is brought up to
  // date explicitly.
  updateFooter();
  emit filterChanged();
}

int TGridView::datasetRow(int visibleRow) const {
  // Two steps back: the group model turns the visible position into a proxy row, and the proxy
  // turns that into a dataset row. If the filter hides dataset rows 0 and 1, proxy row 0 gives 2.
  // A proxy row out of range yields an invalid index, hence -1.
  return m_proxy->mapToSource(m_proxy->index(m_groups->orderedSourceRow(visibleRow), 0)).row();
}

int TGridView::datasetRowOf(const QModelIndex& tableIndex) const {
  const QModelIndex filtered = m_groups->mapToSource(tableIndex);
  return filtered.isValid() ? m_proxy->mapToSource(filtered).row() : -1;
}

void TGridView::setFilterRowVisible(bool on) {
  // Cleared before hiding, since otherwise rows would stay hidden with no editor to show why. This
  // also emits filterChanged().
  if (!on && !m_conditions.isEmpty()) clearFilter();
  m_filterRow->setVisible(on);
}

// isHidden() reflects the explicit setting; isVisible() would also be false while the window
// itself isn't shown yet.
bool TGridView::filterRowVisible() const { return !m_filterRow->isHidden(); }

// The model may load its rows in portions, so everything is fetched first to count the whole
// result. On a large dataset this call can therefore be slow, and it adds rows to the model
// although it is const.
int TGridView::visibleRowCount() const {
  while (m_model->canFetchMore({})) m_model->fetchMore({});
  return m_proxy->rowCount();
}

// --- sort indicator

void TGridView::setSortIndicator(int column, Qt::SortOrder order) {
  // Only draws the arrow and remembers the choice; sorting is left to the owner. A negative column
  // means no sort and hides the arrow.
  m_sortColumn = column;
  m_sortOrder = order;
  header()->setSortIndicatorShown(column >= 0);
  header()->setSortIndicator(column, order);
}

void TGridView::clearSortIndicator() { setSortIndicator(-1, Qt::AscendingOrder); }

// --- footer

void TGridView::setFooterSummary(const QString& field, Summary s) {
  // Keys are upper-cased here and again on lookup, so the field name matches in any case.
  m_summaries.insert(field.toUpper(), s);
  updateFooter();
  // The group footers use the same summaries, and the group model can't notice the insertion into
  // the hash by itself.
  m_groups->summariesChanged();
}

void TGridView::setGroupSummaryFormat(const QString& field, const QString& format) {
  m_groupFormats.insert(field.toUpper(), format);
  m_groups->summariesChanged();
}

QString TGridView::footerText(const QString& field) const {
  const int c = columnOfField(field);
  return c >= 0 && c < m_footerLabels.size() ? m_footerLabels[c]->text() : QString();
}

void TGridView::updateFooter() {
  ds::DataSet* d = dataSet();
  m_footer->setVisible(!m_summaries.isEmpty());
  for (int c = 0; c < m_footerLabels.size(); ++c) {
    const Summary s = m_summaries.value(fieldOfColumn(c).toUpper(), Summary::None);
    const ds::Field* f = m_model->columnField(c);
    if (s == Summary::None || !d || !d->active() || !f) {
      m_footerLabels[c]->clear();
      continue;
    }
    const int rows = m_proxy->rowCount();
    // GridSummaryText() counts in proxy rows from 0 to rows - 1; the callback turns each into a
    // dataset row, so hidden rows stay out of the sum.
    m_footerLabels[c]->setText(GridSummaryText(*d, *f, s, rows, [this](int r) {
      return m_proxy->mapToSource(m_proxy->index(r, 0)).row();
    }));
  }
}

// --- selection and deletion

void TGridView::setMultiSelect(bool on) {
  m_table->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> TGridView::selectedRows() const {
  QList<int> rows;
  for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
    if (const int r = datasetRowOf(i); r >= 0) rows << r;
  // The selection comes in no useful order; deleteSelectedRows() relies on the ascending one.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TGridView::deleteSelectedRows(bool confirm) {
  ds::DataSet* d = dataSet();
  const QList<int> rows = selectedRows();
  // Permission is checked here too, not just in the key handler, so calls from code obey
  // setDeletingAllowed() as well.
  if (!m_deleting || !d || rows.isEmpty()) return 0;
  if (confirm && !ui::confirm(rows.size() == 1 ? QStringLiteral("Eliminare la riga selezionata?")
                                               : QStringLiteral("Eliminare le %1 righe selezionate?").arg(rows.size()),
                              ui::Button::No))
    return 0;
  int done = 0;
  m_groups->hold();  // one regrouping at the end
  try {
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {  // from the last, so positions hold
      // Positions count from 0 and record numbers from 1, so row 7 is record 8. For rows 2, 5, 7
      // the order is 7, 5, 2; removing 2 first would shift the old row 5 to 4.
      d->setRecNo(*it + 1);
      d->remove();
      ++done;
    }
  } catch (...) {
    // Without this a failed removal would leave the group model on hold. Rows removed before the
    // failure stay removed, and the caller gets the exception instead of a count.
    m_groups->release();
    throw;
  }
  m_groups->release();
  return done;
}

bool TGridView::eventFilter(QObject* o, QEvent* e) {
  if (o == m_table && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete &&
      m_deleting) {
    deleteSelectedRows();
    // The key is consumed even when nothing was deleted, so the table doesn't handle it too.
    return true;
  }
  // A column dragged from the header and let go over the group-by box groups.
  if (o == header()->viewport() && groupingAllowed()) {
    // The pointer is read only after the event type has proved to be a mouse event; other events
    // pass through here as well.
    const auto* m = static_cast<QMouseEvent*>(e);
    if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
      m_dragSection = header()->logicalIndexAt(m->position().toPoint());
      // The visual position is noted at the press because the header moves the section while it is
      // being dragged.
      m_dragVisual = m_dragSection >= 0 ? header()->visualIndex(m_dragSection) : -1;
    } else if (e->type() == QEvent::MouseMove && m_dragSection >= 0) {
      // The pressed viewport keeps receiving the mouse moves outside its own area, which is how
      // the pointer is seen over the group-by box.
      m_groupBox->setBackgroundRole(overGroupBox(m->globalPosition().toPoint()) ? QPalette::Highlight : QPalette::Dark);
    } else if (e->type() == QEvent::MouseButtonRelease && m_dragSection >= 0) {
      // Copied for the queued call below, because the members are reset now and may belong to
      // another drag by the time it runs.
      const int section = m_dragSection, visual = m_dragVisual;
      m_dragSection = -1;
      m_groupBox->setBackgroundRole(QPalette::Dark);
      if (overGroupBox(m->globalPosition().toPoint())) {
        // after the header has finished its own move: the column goes back, and groups
        QMetaObject::invokeMethod(this, [this, section, visual] {
          // Pressed at visual position 2 and left by the header at 0, the section is moved from 0
          // back to 2.
          if (header()->visualIndex(section) != visual) header()->moveSection(header()->visualIndex(section), visual);
          const QString field = fieldOfColumn(section);
          if (!groupFields().contains(field, Qt::CaseInsensitive)) setGroupFields(groupFields() << field);
        }, Qt::QueuedConnection);
      }
    }
  }
  // Header events are passed on, so clicks, resizing and column moves keep working beside the
  // grouping drag.
  return QWidget::eventFilter(o, e);
}

// --- grouping

bool TGridView::overGroupBox(const QPoint& globalPos) const {
  return m_groupBox->isVisible() && m_groupBox->rect().contains(m_groupBox->mapFromGlobal(globalPos));
}

void TGridView::setGroupingAllowed(bool on) { m_groupBox->setVisible(on); }

// Asks for the explicit setting, as filterRowVisible() does, so the answer is right before the
// window is shown.
bool TGridView::groupingAllowed() const { return !m_groupBox->isHidden(); }

void TGridView::setGroupFields(const QStringList& fields) {
  const QStringList before = groupFields();
  m_groups->setGroupFields(fields);
  // Compared with what the model accepted, not with what was asked for, since it may drop fields.
  // An unchanged grouping rebuilds nothing and emits nothing.
  if (groupFields() == before) return;
  rebuildGroupBox();
  emit groupingChanged();
}

void TGridView::rebuildGroupBox() {
  while (QLayoutItem* i = m_groupBoxLayout->takeAt(0)) {
    // A layout item doesn't own its widget, so both are deleted. For the stretch at the end
    // widget() is null, and deleting null does nothing.
    delete i->widget();
    delete i;
  }
  const QStringList fields = groupFields();
  if (fields.isEmpty()) {
    auto* hint = new QLabel(QStringLiteral("Trascinare qui l'intestazione di una colonna per raggruppare"), m_groupBox);
    hint->setObjectName(QStringLiteral("GroupByHint"));
    hint->setForegroundRole(QPalette::BrightText);
    m_groupBoxLayout->addWidget(hint);
  }
  for (const QString& field : fields) {
    auto* b = new QToolButton(m_groupBox);
    b->setObjectName(QStringLiteral("Gruppo_") + field);
    b->setText(m_model->headerData(columnOfField(field), Qt::Horizontal).toString());
    b->setToolTip(QStringLiteral("Clic per togliere il raggruppamento"));
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this, [this, field] {
      QStringList left = groupFields();
      // An exact match is enough because the name was taken from groupFields() when the button was
      // made.
      left.removeAll(field);
      setGroupFields(left);
    });
    m_groupBoxLayout->addWidget(b);
  }
  // The stretch takes the spare width, so the entries stay together on the left.
  m_groupBoxLayout->addStretch();
}

QMenu* TGridView::headerPopupMenu(int column) {
  // One menu serves all columns: it is built on first use and aimed at a column on each call, so a
  // later call retargets the same menu.
  if (!m_headerPopup) {
    m_headerPopup = new QMenu(this);
    m_headerPopup->setObjectName(QStringLiteral("HeaderPopupMenu"));
    QAction* a = m_headerPopup->addAction(QStringLiteral("Raggruppa per questa colonna"));
    a->setObjectName(QStringLiteral("RaggruppaColonna"));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a](bool on) {
      // The column is read when the action fires, from the data set by the latest
      // headerPopupMenu() call.
      const QString field = fieldOfColumn(a->data().toInt());
      QStringList fields = groupFields();
      // Removed first and then appended if ticked, so the field isn't listed twice and becomes the
      // innermost group.
      fields.removeAll(field);
      if (on) fields << field;
      setGroupFields(fields);
    });
  }
  QAction* a = m_headerPopup->actions().value(0);
  a->setData(column);
  // setChecked() emits toggled but not triggered, so setting the tick here doesn't change the
  // grouping.
  a->setChecked(groupFields().contains(fieldOfColumn(column), Qt::CaseInsensitive));
  // With the group-by box hidden the action can still undo a grouping but can't start one.
  a->setEnabled(groupingAllowed() || a->isChecked());
  return m_headerPopup;
}

int TGridView::firstShownColumn() const {
  const QHeaderView* hv = header();
  // Walks in visual order but returns a logical index. With columns shown as 3, 1, 0, 2 and column
  // 3 hidden, the result is 1; if every column is hidden it is 0.
  for (int v = 0; v < hv->count(); ++v)
    if (!hv->isSectionHidden(hv->logicalIndex(v))) return hv->logicalIndex(v);
  return 0;
}

void TGridView::followDataSetRow() {
  const int row = m_model->currentRow();
  // The dataset may have no current row, or one the model doesn't hold.
  if (row < 0 || row >= m_model->rowCount()) return;
  const QModelIndex shown = m_groups->mapFromSource(m_proxy->mapFromSource(m_model->index(row, 0)));
  // A row the filter hides maps to an invalid index and the table is left alone. NoUpdate moves
  // the current cell without altering the selection.
  if (shown.isValid()) m_table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
}

// --- look and layout

void TGridView::setRowColors(const QColor& even, const QColor& odd) {
  // AlternateBase is painted only when alternating rows are switched on.
  m_table->setAlternatingRowColors(true);
  QPalette p = m_table->palette();
  p.setColor(QPalette::Base, even);
  p.setColor(QPalette::AlternateBase, odd);
  m_table->setPalette(p);
}

namespace {
// The grouping beside the header's state: "Raggruppamento" in the layout's own key
// (removed with the layout), the fields joined by ";".
const char* const kGroupingValue = "Raggruppamento";
QString layoutKey(const QString& name) { return QString::fromLatin1(DBViewKey) + QLatin1Char('\\') + name; }
}  // namespace

bool TGridView::restoreLayout(const QString& name) {
  const bool done = RestoreGridLayout(header(), name);
  // The strips must follow the restored order, widths and hidden columns.
  placeStrips();
  settings::UserRegistry reg;
  // A missing value leaves the present grouping as it is, while an empty one splits into no fields
  // and ungroups. The return value reports on the header alone.
  if (reg.OpenKeyReadOnly(layoutKey(name)) && reg.ValueExists(QLatin1String(kGroupingValue)))
    setGroupFields(reg.ReadString(QLatin1String(kGroupingValue)).split(QLatin1Char(';'), Qt::SkipEmptyParts));
  return done;
}

void TGridView::saveLayout(const QString& name) const {
  SaveGridLayout(header(), name);
  // an ungrouped grid writes no key of its own, unless a grouping is to be forgotten
  settings::UserRegistry reg;
  // A layout saved as "A;B" and saved again ungrouped gets an empty value, so the next restore
  // doesn't bring the old groups back.
  const bool stored = reg.OpenKeyReadOnly(layoutKey(name)) && reg.ValueExists(QLatin1String(kGroupingValue));
  if ((stored || !groupFields().isEmpty()) && reg.OpenKey(layoutKey(name), true))
    reg.WriteString(QLatin1String(kGroupingValue), groupFields().join(QLatin1Char(';')));
}

void TGridView::showColumnChooser(const QPoint& globalPos) {
  // The callback realigns the editors and totals once the chooser has changed the columns.
  ShowColumnChooser(header(), globalPos, this, [this] { placeStrips(); });
}

}  // namespace ui
