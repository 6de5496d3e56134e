/*
 * Shows a record as a two-column tree, captions on the left and editor widgets on the right.
 * Categories and rows share one map, m_rows, under their upper-case names; an entry without an
 * editor is a category. A category must be added before the rows and categories that name it.
 * Field binders link editors to the dataset, pictures redraw themselves, and dataset signals bring
 * the read-only state up to date. Hidden rows, folded categories and the caption width travel
 * through layout and restoreLayout, and layoutChanged reports the user's changes to them.
 */
#include "PropertyGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "DateEdit.h"
#include "DataSet.h"
#include "FieldBinder.h"
#include "ImageData.h"

namespace ui {

namespace {

constexpr int kCaptionColumn = 0, kEditorColumn = 1;

// The grid's tree. Spanning a title through QTreeWidgetItem lays the whole tree out at
// once when a layout is pending (every row inserted since the last one): a grid with
// several titles was laid out once per title while it was built. The pending layout
// reads the spans itself, so a title is spanned with the layout held back.
class GridTree : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;
  void spanFirstColumn(QTreeWidgetItem* item) {
    const State was = state();
    setState(CollapsingState);  // the one state in which a pending layout waits
    item->setFirstColumnSpanned(true);
    setState(was);
  }
};

// The widget class chosen here matters later: addRow and applyReadOnly tell the kinds of editor
// apart by casting to it.
QWidget* makeEditor(PropertyEditor kind, const PropertyRowOptions& o, QWidget* parent) {
  switch (kind) {
    case PropertyEditor::Text:
      return new QLineEdit(parent);
    case PropertyEditor::Memo: {
      auto* e = new QPlainTextEdit(parent);
      // Tab moves on to the next editor instead of typing a tab into the memo.
      e->setTabChangesFocus(true);
      e->setMaximumHeight(e->fontMetrics().lineSpacing() * 4 + 8);
      return e;
    }
    case PropertyEditor::Integer: {
      auto* e = new QSpinBox(parent);
      // A spin box starts with the range 0 to 99 and would clamp field values outside it.
      e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      return e;
    }
    case PropertyEditor::Number:
    case PropertyEditor::Currency: {
      auto* e = new QDoubleSpinBox(parent);
      // Each change of the decimals rounds the range and writes the text again.
      if (const int d = kind == PropertyEditor::Currency ? 2 : o.decimals; d != e->decimals()) e->setDecimals(d);
      // Set after the decimals, because the range is rounded to the decimals in force.
      e->setRange(-1e12, 1e12);
      e->setButtonSymbols(QAbstractSpinBox::NoButtons);
      return e;
    }
    case PropertyEditor::Date: {
      // The minimum date shown blank stands for an empty field.
      return new DateEdit(parent);
    }
    case PropertyEditor::Check:
      return new QCheckBox(parent);
    case PropertyEditor::Picture: {
      auto* e = new QLabel(parent);
      e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      // This is also the height pictures are scaled to, so it must be set before the first one is
      // shown.
      e->setFixedHeight(96);
      return e;
    }
    case PropertyEditor::PickList: {
      auto* e = new QComboBox(parent);
      e->setEditable(o.editableList);
      // The text is what the user sees; the value goes along as the entry's item data.
      for (const auto& [text, value] : o.items) e->addItem(text, value);
      return e;
    }
  }
  return new QLineEdit(parent);
}

}  // namespace

PropertyGrid::PropertyGrid(ds::DataSet* dataSet, QWidget* parent, const QString& name)
    : QWidget(parent), m_ds(dataSet), m_tree(new GridTree(this)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_tree);
  m_tree->setObjectName(name + QStringLiteral("Tree"));
  m_tree->setColumnCount(2);
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(true);
  m_tree->setSelectionMode(QAbstractItemView::NoSelection);
  m_tree->setFocusPolicy(Qt::NoFocus);
  m_tree->setAlternatingRowColors(true);
  m_tree->header()->setStretchLastSection(true);
  m_tree->header()->setSectionResizeMode(kCaptionColumn, QHeaderView::ResizeToContents);
  // Folding done by restoreLayout raises the same signals as folding by the user, so m_restoring
  // keeps it from being reported as a change.
  auto user = [this] {
    if (!m_restoring) emit layoutChanged();
  };
  connect(m_tree, &QTreeWidget::itemExpanded, this, user);
  connect(m_tree, &QTreeWidget::itemCollapsed, this, user);
  connect(m_tree->header(), &QHeaderView::sectionResized, this, [this, user](int section) {
    // While the column fits its contents, Qt resizes it by itself. Only in Interactive mode, which
    // restoreLayout switches to for a saved width, does a new size count as a layout change.
    if (section == kCaptionColumn && m_tree->header()->sectionResizeMode(kCaptionColumn) == QHeaderView::Interactive)
      user();
  });
}

PropertyGrid::~PropertyGrid() = default;

ds::DataSet* PropertyGrid::dataSet() const { return m_ds; }

// The default name of a row: a grid named "Grid" with the field "Nome" gives "GridNome1".
QString PropertyGrid::rowNameOf(const QString& field) const {
  return objectName() + field + QLatin1Char('1');
}

void PropertyGrid::addCategory(const QString& name, const QString& caption, const QString& parentCategory) {
  const Row* outer = parentCategory.isEmpty() ? nullptr : find(parentCategory);
  // Filled before it joins the tree: each change of an item in the tree is a signal.
  auto* item = new QTreeWidgetItem;
  item->setText(kCaptionColumn, caption);
  QFont f = item->font(kCaptionColumn);
  f.setBold(true);
  item->setFont(kCaptionColumn, f);
  item->setFlags(Qt::ItemIsEnabled);
  // An unknown parent name, or one that belongs to an editor row, puts the category at the top
  // level.
  if (outer && !outer->editor) outer->item->addChild(item);
  else m_tree->addTopLevelItem(item);
  // Expanding and spanning are carried out by the tree, so both have to wait until the item has
  // joined it.
  item->setExpanded(true);
  static_cast<GridTree*>(m_tree)->spanFirstColumn(item);
  // The null editor is what marks this entry as a category. Names must differ in more than case,
  // also between categories and rows, since an insert under an existing key replaces the entry.
  m_rows.insert(name.toUpper(), Row{item, nullptr, nullptr, false, QString(), false});
}

// Builds the tree item first, then the editor, then its link to the dataset, and records the row
// last. The returned editor belongs to the tree; the row's name is options.name or, when that is
// empty, the one rowNameOf makes from the field.
QWidget* PropertyGrid::addRow(const QString& field, const QString& caption, PropertyEditor kind,
                              const PropertyRowOptions& options) {
  const QString name = options.name.isEmpty() ? rowNameOf(field) : options.name;
  QTreeWidgetItem* parent = nullptr;
  if (!options.category.isEmpty()) {
    const Row* c = find(options.category);
    // A row whose category is not found goes to the top level.
    if (c && !c->editor) parent = c->item;
  }
  // Filled before it joins the tree: each change of an item in the tree is a signal.
  auto* item = new QTreeWidgetItem;
  item->setText(kCaptionColumn, caption);
  item->setFlags(Qt::ItemIsEnabled);
  if (!options.hint.isEmpty()) item->setToolTip(kCaptionColumn, options.hint);
  if (parent) parent->addChild(item);
  else m_tree->addTopLevelItem(item);
  QWidget* e = makeEditor(kind, options, m_tree);
  e->setObjectName(name);
  e->setProperty("Tag", options.tag);
  if (!options.hint.isEmpty()) e->setToolTip(options.hint);
  if (auto* line = qobject_cast<QLineEdit*>(e); line && m_ds && m_ds->active())
    if (ds::Field* f = m_ds->findField(field); f && f->size() > 0) line->setMaxLength(f->size());
  QToolButton* button = nullptr;
  if (options.ellipsis) {
    // A tree cell holds one widget, so the editor and its button are put together in a box that
    // fills the cell.
    auto* box = new QWidget(m_tree);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(e, 1);
    button = new QToolButton(box);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setText(QStringLiteral("..."));
    // A click on the button leaves the keyboard focus where it is, so the editor is not left.
    button->setFocusPolicy(Qt::NoFocus);
    h->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, name] { emit ellipsisClicked(name); });
  }
  // With a button, its parent is the box made above, and the box goes into the cell instead of the
  // bare editor.
  m_tree->setItemWidget(item, kEditorColumn, button ? button->parentWidget() : e);
  // A picture gets no binder: it is only displayed, and binder() returns null for its row.
  if (auto* picture = qobject_cast<QLabel*>(e); picture && m_ds) {
    // The picture follows the row: shown again whenever the dataset moves or changes.
    auto show = [this, picture, field] {
      QPixmap p;
      const ds::Field* f = m_ds && m_ds->active() ? m_ds->findField(field) : nullptr;
      if (f && !f->isNull()) LoadImageData(p, f->asBytes());
      // A null pixmap is set when there is no picture, so the one of the previous record does not
      // stay on screen.
      picture->setPixmap(p.isNull() ? QPixmap() : p.scaledToHeight(picture->height(), Qt::SmoothTransformation));
    };
    // The label is the context of these connections, so they end with it and the lambda does not
    // run on a deleted label.
    for (auto sig : {&ds::DataSet::dataSetChanged, &ds::DataSet::stateChanged}) connect(m_ds, sig, picture, show);
    for (auto sig : {&ds::DataSet::scrolled, &ds::DataSet::rowChanged}) connect(m_ds, sig, picture, show);
    show();
  } else if (m_ds) {
    ds::FieldBinder* b = ds::FieldBinder::bind(e, m_ds, field);
    b->setWriteOnLeave(m_writeOnLeave);
    if (options.validate) b->setValidator(options.validate);
    if (kind == PropertyEditor::Check) b->setCheckValues(options.checkValues.first, options.checkValues.second);
    // The field's own read-only state may change with the record: each of these
    // signals applies it again with the row's (a line edit's binder, told the row's
    // state, has already shown both, so nothing changes twice).
    const QString key = name.toUpper();
    // The row is looked up by key at each signal instead of keeping its address, so later inserts
    // into m_rows cannot leave the lambda with a stale one.
    auto again = [this, key] {
      if (Row* r = find(key); r && r->editor) applyReadOnly(*r);
    };
    for (auto sig : {&ds::DataSet::dataSetChanged, &ds::DataSet::stateChanged}) connect(m_ds, sig, e, again);
    connect(m_ds, &ds::DataSet::scrolled, e, again);
    connect(m_ds, &ds::DataSet::rowChanged, e, again);
  }
  m_rows.insert(name.toUpper(), Row{item, e, button, options.ellipsisOnReadOnly, field, false});
  // Only rows with an editor are listed here, in the order added. Categories are therefore absent
  // from rowNames, commitPending and the list in customize.
  m_order << name;
  return e;
}

// Names match in any case. The result is null for an unknown name, and the pointer should not be
// kept across an insert into m_rows.
PropertyGrid::Row* PropertyGrid::find(const QString& name) {
  auto it = m_rows.find(name.toUpper());
  return it == m_rows.end() ? nullptr : &it.value();
}

const PropertyGrid::Row* PropertyGrid::find(const QString& name) const {
  auto it = m_rows.constFind(name.toUpper());
  return it == m_rows.constEnd() ? nullptr : &it.value();
}

QStringList PropertyGrid::rowNames() const { return m_order; }

bool PropertyGrid::hasRow(const QString& name) const { return find(name) != nullptr; }

QWidget* PropertyGrid::editor(const QString& name) const {
  const Row* r = find(name);
  return r ? r->editor.data() : nullptr;
}

QString PropertyGrid::field(const QString& name) const {
  const Row* r = find(name);
  return r ? r->field : QString();
}

// Gives -1 for an unknown name or a category, as the tag is kept as a property of the editor.
int PropertyGrid::tag(const QString& name) const {
  const Row* r = find(name);
  return r && r->editor ? r->editor->property("Tag").toInt() : -1;
}

// Works on categories too, and hiding one takes the rows under it out of view without changing
// their own hidden state.
void PropertyGrid::setRowVisible(const QString& name, bool visible) {
  if (Row* r = find(name)) r->item->setHidden(!visible);
}

bool PropertyGrid::rowVisible(const QString& name) const {
  const Row* r = find(name);
  return r && !r->item->isHidden();
}

// Unlike rowVisible, this also looks at the categories around the row: a row that is not hidden
// itself but sits in a folded category gives true there and false here.
bool PropertyGrid::rowShown(const QString& name) const {
  const Row* r = find(name);
  if (!r || r->item->isHidden()) return false;
  for (QTreeWidgetItem* p = r->item->parent(); p; p = p->parent())
    if (p->isHidden() || !p->isExpanded()) return false;
  return true;
}

// Records the row's own state, which applyReadOnly then combines with the field's. Categories and
// unknown names are ignored.
void PropertyGrid::setRowReadOnly(const QString& name, bool readOnly) {
  Row* r = find(name);
  if (!r || !r->editor) return;
  r->readOnly = readOnly;
  // The binder shows a line edit's read-only state itself, the row's included.
  if (qobject_cast<QLineEdit*>(r->editor))
    if (ds::FieldBinder* b = r->editor->findChild<ds::FieldBinder*>(QString(), Qt::FindDirectChildrenOnly))
      b->setReadOnly(readOnly);
  applyReadOnly(*r);
}

bool PropertyGrid::rowReadOnly(const QString& name) const {
  const Row* r = find(name);
  return r && r->readOnly;
}

void PropertyGrid::setCategoryExpanded(const QString& name, bool expanded) {
  if (Row* r = find(name); r && !r->editor) r->item->setExpanded(expanded);
}

bool PropertyGrid::categoryExpanded(const QString& name) const {
  const Row* r = find(name);
  return r && !r->editor && r->item->isExpanded();
}

void PropertyGrid::setCaption(const QString& name, const QString& caption) {
  if (Row* r = find(name)) r->item->setText(kCaptionColumn, caption);
}

QString PropertyGrid::caption(const QString& name) const {
  const Row* r = find(name);
  return r ? r->item->text(kCaptionColumn) : QString();
}

// Each editor is touched only when its state changes: this runs at every change of
// the record, and setting a spin box read-only again sends events and repaints it.
void PropertyGrid::applyReadOnly(Row& row) {
  QWidget* e = row.editor;
  ds::Field* f = m_ds && m_ds->active() ? m_ds->findField(row.field) : nullptr;
  // Either side is enough: a row set writable stays read-only while its field is read-only or
  // calculated.
  const bool ro = row.readOnly || (f && (f->isReadOnly() || f->isCalculated()));
  const auto enable = [](QWidget* w, bool on) {
    // The attribute tells whether the widget itself was disabled. isEnabled() is also false when
    // only a parent is disabled, so testing it would call setEnabled(true) again at every signal.
    // With the attribute clear, a request to enable does nothing and a request to disable goes
    // through.
    if (w->testAttribute(Qt::WA_ForceDisabled) == on) w->setEnabled(on);
  };
  // A row with buttonOnReadOnly keeps its button usable even when the editor is locked.
  if (row.button) enable(row.button, !ro || row.buttonOnReadOnly);
  if (auto* x = qobject_cast<QLineEdit*>(e)) {
    if (x->isReadOnly() != ro) x->setReadOnly(ro);
  } else if (auto* x = qobject_cast<QPlainTextEdit*>(e)) {
    if (x->isReadOnly() != ro) x->setReadOnly(ro);
  } else if (auto* x = qobject_cast<QAbstractSpinBox*>(e)) {
    if (x->isReadOnly() != ro) x->setReadOnly(ro);
  } else if (auto* x = qobject_cast<QCheckBox*>(e)) {
    // A check box has no read-only mode, so it is made to ignore the mouse and refuse the focus,
    // which keeps its normal look.
    if (x->testAttribute(Qt::WA_TransparentForMouseEvents) != ro) x->setAttribute(Qt::WA_TransparentForMouseEvents, ro);
    const Qt::FocusPolicy focus = ro ? Qt::NoFocus : Qt::StrongFocus;
    if (x->focusPolicy() != focus) x->setFocusPolicy(focus);
  } else if (auto* x = qobject_cast<QComboBox*>(e)) {
    // A combo box as a whole has no read-only mode either; it is disabled.
    enable(x, !ro);
  }
}

ds::FieldBinder* PropertyGrid::binder(const QString& name) const {
  const Row* r = find(name);
  return r && r->editor ? r->editor->findChild<ds::FieldBinder*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Writes edits still held by the binders, in the order the rows were added, for use before the
// record is saved or left.
void PropertyGrid::commitPending() {
  for (const QString& n : m_order)
    if (ds::FieldBinder* b = binder(n); b && b->pending()) b->commit();
}

QWidget* PropertyGrid::button(const QString& name) const {
  const Row* r = find(name);
  return r ? r->button.data() : nullptr;
}

// Only departures from the default are listed: one folded category "Dati" and nothing hidden gives
// {"folded":["DATI"],"hidden":[]}. The names are the upper-case keys, which find accepts as they
// are.
QByteArray PropertyGrid::layout() const {
  QJsonArray hidden, folded;
  for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
    if (it->item->isHidden()) hidden.append(it.key());
    if (!it->editor && !it->item->isExpanded()) folded.append(it.key());
  }
  QJsonObject o{{"hidden", hidden}, {"folded", folded}};
  // A column that fits its contents has no width worth keeping, so the entry is left out.
  if (m_tree->header()->sectionResizeMode(kCaptionColumn) == QHeaderView::Interactive)
    o.insert("captionWidth", m_tree->header()->sectionSize(kCaptionColumn));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Hides and folds what the layout lists but shows and unfolds nothing, so it is meant for a grid
// still in its default state. Names without a row are ignored.
void PropertyGrid::restoreLayout(const QByteArray& layout) {
  const QJsonObject o = QJsonDocument::fromJson(layout).object();
  // Empty or unreadable JSON ends here as an empty object and leaves the grid as it is.
  if (o.isEmpty()) return;
  m_restoring = true;
  for (const QJsonValue& v : o.value("hidden").toArray()) setRowVisible(v.toString(), false);
  for (const QJsonValue& v : o.value("folded").toArray()) setCategoryExpanded(v.toString(), false);
  if (const int w = o.value("captionWidth").toInt(); w > 0) {
    // The mode has to change first: a column that fits its contents would take its own width
    // again.
    m_tree->header()->setSectionResizeMode(kCaptionColumn, QHeaderView::Interactive);
    m_tree->header()->resizeSection(kCaptionColumn, w);
  }
  m_restoring = false;
}

// Lets the user tick the rows to show. Nothing in the grid changes until the dialog is accepted;
// the result is true only if at least one row changed.
bool PropertyGrid::customize() {
  QDialog d(this);
  d.setObjectName(objectName() + QStringLiteral("Customize"));
  d.setWindowTitle(QStringLiteral("Personalizzazione"));
  auto* list = new QListWidget(&d);
  list->setObjectName(QStringLiteral("Rows"));
  for (const QString& n : m_order) {
    const Row* r = find(n);
    auto* it = new QListWidgetItem(r->item->text(kCaptionColumn), list);
    // The row name is stored with the entry because captions need not be unique.
    it->setData(Qt::UserRole, n);
    it->setCheckState(r->item->isHidden() ? Qt::Unchecked : Qt::Checked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  auto* l = new QVBoxLayout(&d);
  l->addWidget(list);
  l->addWidget(buttons);
  if (d.exec() != QDialog::Accepted) return false;
  bool changed = false;
  for (int i = 0; i < list->count(); ++i) {
    const QString n = list->item(i)->data(Qt::UserRole).toString();
    const bool shown = list->item(i)->checkState() == Qt::Checked;
    if (rowVisible(n) != shown) {
      setRowVisible(n, shown);
      changed = true;
    }
  }
  // Hiding an item raises none of the tree signals the constructor listens to, so the change is
  // reported here, once for all rows.
  if (changed) emit layoutChanged();
  return changed;
}

}  // namespace ui
