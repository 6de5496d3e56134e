/*
 * Arranges the flat rows of a dataset as a tree, linking them by integer key and parent key and
 * sorting siblings by an order field. Nodes sit in one vector in dataset order; parents, children
 * and the internal id of a QModelIndex are all indexes into it, so they hold until the next
 * rebuild. Dataset signals normally lead to rebuild(), which reads all the rows again inside a
 * model reset. Two flags put that off: m_dirty while updates are grouped, until endUpdate(), and
 * m_rowPending while the current row is being edited or appended, until the dataset leaves edit
 * state.
 */
#include "DataSetTreeModel.h"

#include "DataSetModel.h"

#include <algorithm>

namespace ds {

DataSetTreeModel::DataSetTreeModel(DataSet* dataSet, QObject* parent) : QAbstractItemModel(parent) {
  setDataSet(dataSet);
}

void DataSetTreeModel::setDataSet(DataSet* d) {
  for (const auto& c : m_links) disconnect(c);
  m_links.clear();
  m_ds = d;
  if (d) {
    m_links << connect(d, &DataSet::dataSetChanged, this, &DataSetTreeModel::changed);
    m_links << connect(d, &DataSet::rowsAppended, this, &DataSetTreeModel::changed);
    m_links << connect(d, &DataSet::rowInserted, this, &DataSetTreeModel::onInserted);
    m_links << connect(d, &DataSet::stateChanged, this, &DataSetTreeModel::onStateChanged);
    m_links << connect(d, &DataSet::rowRemoved, this, &DataSetTreeModel::changed);
    m_links << connect(d, &DataSet::rowChanged, this, &DataSetTreeModel::onChanged);
    // The nodes go together with the dataset, because their positions would refer to rows that no
    // longer exist.
    m_links << connect(d, &QObject::destroyed, this, [this] {
      beginResetModel();
      m_nodes.clear();
      m_roots.clear();
      m_nodeOfPos.clear();
      m_byKey.clear();
      endResetModel();
    });
  }
  rebuild();
}

// An empty or unknown name switches that field off: without a parent field, for example, each row
// is top-level.
void DataSetTreeModel::setTreeFields(const QString& key, const QString& parent, const QString& order) {
  m_keyField = key;
  m_parentField = parent;
  m_orderField = order;
  rebuild();
}

// Nodes do not depend on the columns, so a reset is enough and the rows are not read again.
void DataSetTreeModel::setColumns(const QStringList& fieldNames) {
  beginResetModel();
  m_columns = fieldNames;
  endResetModel();
}

std::vector<int> DataSetTreeModel::fieldIndexes() const { return FieldColumns{m_columns}.indexes(m_ds); }

Field* DataSetTreeModel::columnField(int column) const { return FieldColumns{m_columns}.field(m_ds, column); }

int DataSetTreeModel::columnOf(const QString& fieldName) const { return FieldColumns{m_columns}.columnOf(m_ds, fieldName); }

void DataSetTreeModel::endUpdate() {
  // The test keeps an unmatched call from driving the count below zero. Groups may nest; the
  // outermost end makes one rebuild however many changes came in.
  if (m_updating > 0) --m_updating;
  if (m_updating == 0 && m_dirty) rebuild();
}

void DataSetTreeModel::changed() {
  // build() fetches rows itself and the dataset signals them; a rebuild from here would re-enter
  // the one in progress, which reads those rows anyway.
  if (m_building) return;
  if (m_updating > 0) {
    m_dirty = true;
    return;
  }
  rebuild();
}

// The current row while the dataset inserts or edits it.
bool DataSetTreeModel::editedRow(int pos) const { return m_ds && m_ds->isEditing() && pos == m_ds->recNo() - 1; }

// A row appended at the end leaves every node where it is: it joins the tree at its post
// (or goes with its cancel). A row inserted before others moves them: the tree is made now.
void DataSetTreeModel::onInserted(int pos) {
  if (m_building) return;
  // With 5 nodes, an appended row has position 5, is current and makes fetchedCount() 6: it waits
  // without a node. A row inserted at 2 fails the test, since the positions stored in the nodes
  // after it would be wrong.
  if (m_updating == 0 && editedRow(pos) && pos == m_ds->fetchedCount() - 1 && pos >= int(m_nodeOfPos.size())) {
    m_rowPending = true;
    return;
  }
  changed();
}

// Settles the pending row once the dataset is back out of edit and insert, after a post as after a
// cancel. The views see a reset either way; joining the row just saves reading all the others
// again.
void DataSetTreeModel::onStateChanged() {
  if (!m_rowPending || !m_ds || m_ds->isEditing() || m_building || m_updating > 0) return;
  m_dirty = false;
  m_rowPending = false;
  beginResetModel();
  if (!joinLastRow()) build();
  endResetModel();
  emit rebuilt();
}

// The row posted at the end of the dataset joins the tree as a leaf, without reading the
// other rows again, when it is the tree's one new row and no node names it as parent
// (those would move under it: the tree is made again).
bool DataSetTreeModel::joinLastRow() {
  // The node to add takes the next index, and index and dataset position must stay equal. With 5
  // nodes the dataset must hold 6 rows and stand on the sixth; otherwise the caller builds the
  // whole tree.
  const int pos = int(m_nodes.size());
  if (!m_ds->active() || m_ds->recNo() - 1 != pos || m_ds->fetchedCount() != pos + 1) return false;
  Field* keyF = m_keyField.isEmpty() ? nullptr : m_ds->findField(m_keyField);
  Field* parentF = m_parentField.isEmpty() ? nullptr : m_ds->findField(m_parentField);
  Field* orderF = m_orderField.isEmpty() ? nullptr : m_ds->findField(m_orderField);
  Node n;
  n.pos = pos;
  if (keyF) {
    const QVariant k = m_ds->valueAt(pos, keyF->index());
    n.keyNull = k.isNull();
    n.key = k.toLongLong();
  }
  if (parentF) n.parentKey = m_ds->valueAt(pos, parentF->index()).toLongLong();
  if (orderF) n.order = m_ds->valueAt(pos, orderF->index()).toLongLong();
  // As in build(), the first row with a key owns it; a later duplicate is shown but takes no
  // children. Returning false from the check below leaves the tree untouched, as nothing has been
  // added yet.
  const bool ownsKey = !n.keyNull && !m_byKey.contains(n.key);
  if (ownsKey)
    for (const Node& other : m_nodes)
      if (other.parentKey == n.key) return false;
  // Looked up before the new key is registered, so a row that names itself as parent finds no node
  // and goes to the top.
  const int p = n.parentKey != 0 ? m_byKey.value(n.parentKey, -1) : -1;
  n.parent = p;
  // Must come before the sibling list is taken by reference: growing the vector can move the nodes
  // and their lists.
  m_nodes.push_back(std::move(n));
  m_nodeOfPos.push_back(pos);
  if (ownsKey) m_byKey.insert(m_nodes.back().key, pos);
  // Among its siblings after those of a lower or equal order (ties keep dataset order:
  // it is the last row).
  std::vector<int>& siblings = p >= 0 ? m_nodes[p].children : m_roots;
  const qint64 order = m_nodes.back().order;
  // With sibling orders 10, 20, 20, a new 20 goes to index 3 and a new 10 to index 1.
  const auto at = std::upper_bound(siblings.begin(), siblings.end(), order,
                                   [this](qint64 o, int i) { return o < m_nodes[i].order; });
  const auto it = siblings.insert(at, pos);
  // The siblings from the insertion point on have shifted, and a node's row must equal its place
  // in the list, because parent() and the index lookups build their indexes from it.
  for (auto i = it; i != siblings.end(); ++i) m_nodes[*i].row = int(i - siblings.begin());
  return true;
}

// Decides whether a changed row can be repainted where it stands or has moved in the tree. While
// updates are grouped it just marks the tree dirty.
void DataSetTreeModel::onChanged(int pos) {
  if (m_building) return;
  if (m_updating > 0) {
    m_dirty = true;
    return;
  }
  const bool known = pos >= 0 && pos < int(m_nodeOfPos.size());
  // The edited row waiting for its post: its cells are refreshed, its place is not.
  if (editedRow(pos) && (m_rowPending || !known)) {
    m_rowPending = true;
    if (known) {
      const QModelIndex i = createIndex(m_nodes[m_nodeOfPos[pos]].row, 0, quintptr(m_nodeOfPos[pos]));
      emit dataChanged(i, i.siblingAtColumn(std::max(0, columnCount() - 1)));
    }
    return;
  }
  if (!m_ds || !known) return changed();
  const Node& n = m_nodes[m_nodeOfPos[pos]];
  // A missing field gives a null value, which reads as 0, as do NULLs. A parent going from NULL to
  // 0 is therefore no move, while for the key the null state is compared separately.
  auto number = [this, pos](const QString& field) -> QVariant {
    Field* f = field.isEmpty() ? nullptr : m_ds->findField(field);
    return f ? m_ds->valueAt(pos, f->index()) : QVariant();
  };
  const QVariant key = number(m_keyField);
  // A new key, parent or order moves the node: the tree is made again, for the edited
  // row when it is posted.
  if (key.isNull() != n.keyNull || key.toLongLong() != n.key || number(m_parentField).toLongLong() != n.parentKey ||
      number(m_orderField).toLongLong() != n.order) {
    // Moving the node during the edit would reset the views under the open editor, so its cells
    // are repainted and onStateChanged() does the rest.
    if (editedRow(pos)) {
      m_rowPending = true;
      const QModelIndex i = createIndex(n.row, 0, quintptr(m_nodeOfPos[pos]));
      emit dataChanged(i, i.siblingAtColumn(std::max(0, columnCount() - 1)));
      return;
    }
    return rebuild();
  }
  const QModelIndex i = createIndex(n.row, 0, quintptr(m_nodeOfPos[pos]));
  emit dataChanged(i, i.siblingAtColumn(std::max(0, columnCount() - 1)));
}

// Both flags are cleared because a full build covers whatever was waiting. rebuilt comes after the
// reset has ended, when receivers can ask for indexes again.
void DataSetTreeModel::rebuild() {
  m_dirty = false;
  m_rowPending = false;
  beginResetModel();
  build();
  endResetModel();
  emit rebuilt();
}

// Must run between beginResetModel() and endResetModel(), as it replaces the nodes that existing
// indexes refer to. A missing or closed dataset leaves the tree empty.
void DataSetTreeModel::build() {
  m_nodes.clear();
  m_roots.clear();
  m_nodeOfPos.clear();
  m_byKey.clear();
  if (!m_ds || !m_ds->active()) return;
  Field* keyF = m_keyField.isEmpty() ? nullptr : m_ds->findField(m_keyField);
  Field* parentF = m_parentField.isEmpty() ? nullptr : m_ds->findField(m_parentField);
  Field* orderF = m_orderField.isEmpty() ? nullptr : m_ds->findField(m_orderField);
  m_building = true;
  // All the rows are needed before linking, since a parent may come after its children.
  m_ds->fetchAll();
  m_building = false;
  const int count = m_ds->fetchedCount();
  m_nodes.resize(count);
  m_nodeOfPos.resize(count);
  QHash<qint64, int>& byKey = m_byKey;
  byKey.reserve(count);
  for (int i = 0; i < count; ++i) {
    Node& n = m_nodes[i];
    n.pos = i;
    m_nodeOfPos[i] = i;
    if (keyF) {
      const QVariant k = m_ds->valueAt(i, keyF->index());
      n.keyNull = k.isNull();
      n.key = k.toLongLong();
    }
    if (parentF) n.parentKey = m_ds->valueAt(i, parentF->index()).toLongLong();
    if (orderF) n.order = m_ds->valueAt(i, orderF->index()).toLongLong();
    // The first row of a key owns it.
    if (!n.keyNull && !byKey.contains(n.key)) byKey.insert(n.key, i);
  }
  // Linking is a second pass because the key table is complete only now. Parent key 0, an unknown
  // key or the row itself means top level: for key/parent pairs 1/0, 2/1 and 3/9, rows 1 and 3 are
  // roots and 2 is under 1.
  for (int i = 0; i < count; ++i) {
    Node& n = m_nodes[i];
    const int p = n.parentKey != 0 ? byKey.value(n.parentKey, -1) : -1;
    if (p >= 0 && p != i) {
      n.parent = p;
      m_nodes[p].children.push_back(i);
    } else {
      m_roots.push_back(i);
    }
  }
  // Rows whose parents point at each other reach no top-level row: they go to the top.
  std::vector<char> reached(count, 0);
  // Each node is in a single child list and no loop can be reached from a root, so the walk ends.
  // It recurses as deep as the tree.
  auto mark = [&](auto&& self, int i) -> void {
    reached[i] = 1;
    for (int c : m_nodes[i].children) self(self, c);
  };
  for (int r : m_roots) mark(mark, r);
  // An unreached row has a parent, so it is in that node's list and is taken out of it. For keys 1
  // and 2 naming each other, the first row becomes a root, marking it reaches the second, and that
  // one stays its child. A row that just hangs from a loop is lifted too if it comes before the
  // loop's rows.
  for (int i = 0; i < count; ++i) {
    if (reached[i]) continue;
    Node& n = m_nodes[i];
    auto& siblings = m_nodes[n.parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), i));
    n.parent = -1;
    m_roots.push_back(i);
    mark(mark, i);
  }
  // Ties keep dataset order: node indexes are dataset positions.
  auto byOrder = [this](int a, int b) {
    const Node &x = m_nodes[a], &y = m_nodes[b];
    // std::sort does not keep equal elements in order, so the position is compared explicitly.
    return x.order != y.order ? x.order < y.order : a < b;
  };
  auto place = [&](std::vector<int>& list) {
    std::sort(list.begin(), list.end(), byOrder);
    for (int r = 0; r < int(list.size()); ++r) m_nodes[list[r]].row = r;
  };
  // Rows are numbered last, when the lists have their final members.
  place(m_roots);
  for (Node& n : m_nodes)
    if (!n.children.empty()) place(n.children);
}

// Refuses indexes of another model, such as a proxy's, whose internal id would mean something else
// here.
const DataSetTreeModel::Node* DataSetTreeModel::node(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  const quintptr i = index.internalId();
  return i < m_nodes.size() ? &m_nodes[i] : nullptr;
}

// 0 stands for an invalid index but also for a row whose key is NULL or 0.
qint64 DataSetTreeModel::keyOf(const QModelIndex& index) const {
  const Node* n = node(index);
  return n ? n->key : 0;
}

// Top-level rows are level 0 and an invalid index is -1. The climb ends because build() has broken
// the parent loops.
int DataSetTreeModel::level(const QModelIndex& index) const {
  const Node* n = node(index);
  if (!n) return -1;
  int l = 0;
  for (int p = n->parent; p >= 0; p = m_nodes[p].parent) ++l;
  return l;
}

int DataSetTreeModel::rowPosition(const QModelIndex& index) const {
  const Node* n = node(index);
  return n ? n->pos : -1;
}

// The field need not be among the columns shown.
QVariant DataSetTreeModel::fieldValue(const QModelIndex& index, const QString& fieldName) const {
  const Node* n = node(index);
  Field* f = (n && m_ds) ? m_ds->findField(fieldName) : nullptr;
  return f ? m_ds->valueAt(n->pos, f->index()) : QVariant();
}

// For a duplicated key this gives the first row that has it; NULL keys are not found.
QModelIndex DataSetTreeModel::indexOfKey(qint64 key, int column) const {
  const int i = m_byKey.value(key, -1);
  return i < 0 ? QModelIndex() : createIndex(m_nodes[i].row, column, quintptr(i));
}

QModelIndex DataSetTreeModel::indexOfPosition(int position, int column) const {
  // An appended row waiting for its post has no node yet and gives an invalid index.
  if (position < 0 || position >= int(m_nodeOfPos.size())) return {};
  const int i = m_nodeOfPos[position];
  return createIndex(m_nodes[i].row, column, quintptr(i));
}

QModelIndex DataSetTreeModel::currentIndex(int column) const {
  if (!m_ds || !m_ds->active() || m_ds->isEmpty()) return {};
  return indexOfPosition(m_ds->recNo() - 1, column);
}

void DataSetTreeModel::setCurrentIndex(const QModelIndex& index) {
  const Node* n = node(index);
  if (n && m_ds) m_ds->setRecNo(n->pos + 1);
}

// An invalid parent stands for the top level, but an index that resolves to no node gives an empty
// list.
std::vector<qint64> DataSetTreeModel::childKeys(const QModelIndex& parent) const {
  std::vector<qint64> out;
  const std::vector<int>* list = &m_roots;
  if (parent.isValid()) {
    const Node* n = node(parent);
    if (!n) return out;
    list = &n->children;
  }
  for (int i : *list) out.push_back(m_nodes[i].key);
  return out;
}

// Puts each node before its children: roots 1 and 4, with 2 and 3 under 1, give 1, 2, 3, 4.
void DataSetTreeModel::collect(const std::vector<int>& list, std::vector<qint64>& out) const {
  for (int i : list) {
    out.push_back(m_nodes[i].key);
    collect(m_nodes[i].children, out);
  }
}

std::vector<qint64> DataSetTreeModel::keysInTreeOrder() const {
  std::vector<qint64> out;
  out.reserve(m_nodes.size());
  collect(m_roots, out);
  return out;
}

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columnCount()) return {};
  const std::vector<int>* list = &m_roots;
  if (parent.isValid()) {
    const Node* n = node(parent);
    if (!n) return {};
    list = &n->children;
  }
  if (row < 0 || row >= int(list->size())) return {};
  // The internal id is the node's own index, not its parent's, so node() needs no search.
  return createIndex(row, column, quintptr((*list)[row]));
}

QModelIndex DataSetTreeModel::parent(const QModelIndex& child) const {
  const Node* n = node(child);
  if (!n || n->parent < 0) return {};
  // Parents are given in column 0, the one column for which rowCount() reports children.
  return createIndex(m_nodes[n->parent].row, 0, quintptr(n->parent));
}

int DataSetTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(m_roots.size());
  if (parent.column() > 0) return 0;
  const Node* n = node(parent);
  return n ? int(n->children.size()) : 0;
}

int DataSetTreeModel::columnCount(const QModelIndex&) const {
  // Chosen columns count even while the dataset is closed, so the headers stay; without them a
  // closed dataset has no columns.
  if (!m_ds || !m_ds->active() || !m_columns.isEmpty()) return int(m_columns.size());
  return m_ds->fieldCount();
}

QVariant DataSetTreeModel::data(const QModelIndex& index, int role) const {
  const Node* n = node(index);
  if (!n || !m_ds) return {};
  Field* column = columnField(index.column());
  if (!column) return {};
  Field& f = *column;
  switch (role) {
    case Qt::DisplayRole:
      return formatValue(f.dataType(), m_ds->valueAt(n->pos, f.index()), true);
    case Qt::EditRole:
      return m_ds->valueAt(n->pos, f.index());
    case Qt::TextAlignmentRole:
      switch (f.dataType()) {
        case FieldType::SmallInt: case FieldType::Integer: case FieldType::Int64:
        case FieldType::Float: case FieldType::Currency:
          return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
          return {};
      }
    default:
      return {};
  }
}

QVariant DataSetTreeModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (Field* f = columnField(section)) return f->displayLabel();
  return section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
}

Qt::ItemFlags DataSetTreeModel::flags(const QModelIndex& index) const {
  if (!node(index)) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Without the predicate the whole tree is read-only; with it, the field must also be a stored,
  // writable one.
  if (m_editable && m_editable(index)) {
    Field* field = columnField(index.column());
    if (field && !field->isCalculated() && !field->isReadOnly()) f |= Qt::ItemIsEditable;
  }
  return f;
}

bool DataSetTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const Node* n = node(index);
  if (!n || !m_ds || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  Field* f = columnField(index.column());
  if (!f) return false;
  // Copied because the node pointer may not survive the calls below: their signals can rebuild the
  // vector it points into.
  const int pos = n->pos;
  try {
    if (m_ds->recNo() != pos + 1) m_ds->setRecNo(pos + 1);
    // An unchanged value counts as success without an edit or a post, so the dataset's handlers do
    // not run for it.
    if (m_ds->field(f->index()).value() == value) return true;
    if (!m_ds->isEditing()) m_ds->edit();
    m_ds->field(f->index()).setValue(value);
    m_ds->post();
    return true;
  } catch (const std::exception& e) {
    // An Abort has no text and is refused silently; the view just gets false.
    if (const QString text = errorText(e); !text.isEmpty()) emit errorOccurred(text);
    return false;
  }
}

}  // namespace ds
