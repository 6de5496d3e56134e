/*
 * Turns the flat rows of a source model into shown rows of three kinds: group, data and footer.
 * Source signals lead to regroup, which sorts the source rows by their key values and builds the
 * groups; layOut then lists what is visible given which groups are open. The index mapping, data
 * and the table's painting all read that list, so it may change only inside a model reset or a
 * begin/end row pair. Footer sums are worked out when first asked for and cached until rows or
 * summaries change. The table class adds the group bands and the mouse and keyboard folding on
 * top.
 */
#include "GridGroups.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <numeric>

#include "DataSet.h"
#include "DataSetModel.h"
#include "Currency.h"

namespace ui {

// Count returns the given count without reading a row, so rows with an empty value are counted
// too. The sums skip empty values and rows for which datasetRowAt gives a negative number.
// Exceptions from reading a value pass to the caller.
QString GridSummaryText(ds::DataSet& d, const ds::Field& f, GridSummary s, int count,
                        const std::function<int(int)>& datasetRowAt) {
  if (s == GridSummary::None) return {};
  if (s == GridSummary::Count) return QString::number(count);
  Currency sum;
  double fsum = 0;
  const bool money = f.dataType() == ds::FieldType::Currency;
  for (int r = 0; r < count; ++r) {
    const int row = datasetRowAt(r);
    if (row < 0) continue;
    const QVariant v = d.valueAt(row, f.index());
    if (!v.isValid() || v.isNull()) continue;
    // Money is added up as Currency rather than through double; the other types are added as
    // double.
    if (money)
      sum = sum + v.value<Currency>();
    else
      fsum += v.toDouble();
  }
  // A double sum passes through Currency here just to get the fixed two decimals and the thousands
  // grouping; a plain Sum follows the field's own display format instead.
  if (s == GridSummary::SumTwoDecimals) return (money ? sum : Currency::fromDouble(fsum)).toString(2, true);
  return money ? ds::formatValue(ds::FieldType::Currency, QVariant::fromValue(sum), true)
               : ds::formatValue(f.dataType(), fsum, true);
}

// With "Entrate #,##;;Entrate 0", 1234 takes the first section with no decimals and with grouping,
// 0 takes the third and gives "Entrate 0", and -5 finds the second section empty and gives
// "-Entrate 5".
QString FormatSectioned(double value, const QString& format) {
  const QStringList sections = format.split(QLatin1Char(';'));
  QString section = sections.value(0);
  bool minus = false;
  // Just an exact zero takes the third section; a tiny value that rounds to 0 still uses the
  // positive or negative one.
  if (value == 0 && !sections.value(2).isEmpty()) {
    section = sections.value(2);
  } else if (value < 0) {
    if (!sections.value(1).isEmpty())
      section = sections.value(1);
    else
      minus = true;
    // The sign is dropped because the negative section's own text, or the minus put in front at
    // the end, shows it.
    value = -value;
  }
  static const QString patternChars = QStringLiteral("#0,.");
  // The number pattern is the first unbroken run of these characters, so a comma or dot in the
  // literal text before it would be taken as its start. What follows the run is copied as it is,
  // and a section without a pattern gives its text alone.
  int from = 0;
  while (from < section.size() && !patternChars.contains(section[from])) ++from;
  int to = from;
  while (to < section.size() && patternChars.contains(section[to])) ++to;
  const QString pattern = section.mid(from, to - from);
  QString number;
  if (!pattern.isEmpty()) {
    const int dot = pattern.indexOf(QLatin1Char('.'));
    // For "#,##0.00" the dot is at 5 and the size is 8, so 8 - 5 - 1 = 2 decimals. '#' and '0'
    // count alike.
    const int decimals = dot < 0 ? 0 : int(pattern.size() - dot - 1);
    const bool thousands = pattern.contains(QLatin1Char(','));
    number = Currency::fromDouble(value).toString(decimals, thousands);
  }
  const QString text = section.left(from) + number + section.mid(to);
  return minus ? QLatin1Char('-') + text : text;
}

namespace {

// Empty values first, then the values' own order; text when they have none.
int compareValues(const QVariant& a, const QVariant& b) {
  const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  const QPartialOrdering o = QVariant::compare(a, b);
  if (o == QPartialOrdering::Less) return -1;
  if (o == QPartialOrdering::Greater) return 1;
  if (o == QPartialOrdering::Equivalent) return 0;
  return QString::compare(a.toString(), b.toString());
}

// An empty value gets a control character as its key, so its group is not confused with that of an
// empty string.
QString keyText(const QVariant& v) { return !v.isValid() || v.isNull() ? QStringLiteral("\x1e") : v.toString(); }

}  // namespace

TGridGroupModel::TGridGroupModel(QAbstractItemModel* source, ds::DataSetModel* data, QObject* parent)
    : QAbstractProxyModel(parent), m_source(source), m_data(data) {
  QAbstractProxyModel::setSourceModel(source);
  connectSource();
}

// Each "about to" signal opens what its partner closes, so both handlers of a pair must find
// grouped() the same. That is why regroup, which may change the levels, runs inside closeReset.
void TGridGroupModel::connectSource() {
  QAbstractItemModel* s = m_source;
  // Ungrouped, each change is passed on as it is; grouped, changes regroup once the
  // source is done (or once released when held).
  connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int f, int l) {
    grouped() ? openReset() : beginInsertRows({}, f, l);
  });
  connect(s, &QAbstractItemModel::rowsInserted, this, [this] { grouped() ? closeReset() : endInsertRows(); });
  connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int f, int l) {
    grouped() ? openReset() : beginRemoveRows({}, f, l);
  });
  connect(s, &QAbstractItemModel::rowsRemoved, this, [this] { grouped() ? closeReset() : endRemoveRows(); });
  connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this,
          [this](const QModelIndex&, int f, int l, const QModelIndex&, int to) {
            grouped() ? openReset() : (void)beginMoveRows({}, f, l, {}, to);
          });
  connect(s, &QAbstractItemModel::rowsMoved, this, [this] { grouped() ? closeReset() : endMoveRows(); });
  connect(s, &QAbstractItemModel::columnsAboutToBeInserted, this, [this](const QModelIndex&, int f, int l) {
    grouped() ? openReset() : beginInsertColumns({}, f, l);
  });
  connect(s, &QAbstractItemModel::columnsInserted, this, [this] { grouped() ? closeReset() : endInsertColumns(); });
  connect(s, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this](const QModelIndex&, int f, int l) {
    grouped() ? openReset() : beginRemoveColumns({}, f, l);
  });
  connect(s, &QAbstractItemModel::columnsRemoved, this, [this] { grouped() ? closeReset() : endRemoveColumns(); });
  connect(s, &QAbstractItemModel::columnsAboutToBeMoved, this,
          [this](const QModelIndex&, int f, int l, const QModelIndex&, int to) {
            grouped() ? openReset() : (void)beginMoveColumns({}, f, l, {}, to);
          });
  connect(s, &QAbstractItemModel::columnsMoved, this, [this] { grouped() ? closeReset() : endMoveColumns(); });
  connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { grouped() ? openReset() : beginResetModel(); });
  connect(s, &QAbstractItemModel::modelReset, this, [this] { grouped() ? closeReset() : endResetModel(); });
  connect(s, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
  connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
    if (grouped()) return openReset();
    m_layoutProxy = persistentIndexList();
    m_layoutSource.clear();
    // Ungrouped rows match one to one, so each of this model's persistent indexes is paired with a
    // persistent source index at the same place. The source moves those while it sorts, and
    // layoutChanged reads the new places back from them.
    for (const QModelIndex& i : m_layoutProxy) m_layoutSource << QPersistentModelIndex(m_source->index(i.row(), i.column()));
    emit layoutAboutToBeChanged();
  });
  connect(s, &QAbstractItemModel::layoutChanged, this, [this] {
    if (grouped()) return closeReset();
    QModelIndexList to;
    for (const QPersistentModelIndex& p : m_layoutSource) to << (p.isValid() ? index(p.row(), p.column()) : QModelIndex());
    changePersistentIndexList(m_layoutProxy, to);
    m_layoutProxy.clear();
    m_layoutSource.clear();
    emit layoutChanged();
  });
  connect(s, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
            if (!grouped()) return emit dataChanged(index(tl.row(), tl.column()), index(br.row(), br.column()), roles);
            // With a reset open, the keys are rebuilt when it closes, so comparing them now would
            // be wasted.
            if (m_resetOpen) return;
            for (int r = tl.row(); r <= br.row(); ++r)
              if (r >= int(m_keys.size()) || keyOf(r) != m_keys[size_t(r)]) {
                openReset();  // a row changed group
                return closeReset();
              }
            // The groups stand, but a changed value can alter the footers of its group and of the
            // groups around it, so the sums are dropped and the whole table is announced.
            m_footerCache.clear();
            if (!m_items.empty())
              emit dataChanged(index(0, 0), index(int(m_items.size()) - 1, std::max(0, columnCount() - 1)), roles);
          });
}

// Further changes join the reset already open, so views see one reset however many signals arrive.
void TGridGroupModel::openReset() {
  if (m_resetOpen) return;
  m_resetOpen = true;
  beginResetModel();
}

void TGridGroupModel::closeReset() {
  // While held, the reset stays open and the last release closes it. A release after no change
  // finds nothing open and costs nothing.
  if (!m_resetOpen || m_hold > 0) return;
  regroup();
  m_resetOpen = false;
  endResetModel();
}

void TGridGroupModel::hold() { ++m_hold; }

void TGridGroupModel::release() {
  if (m_hold > 0 && --m_hold == 0) closeReset();
}

// Names are replaced by the field's own spelling, so one field given twice in different case is
// kept once, at its first place.
void TGridGroupModel::setGroupFields(const QStringList& fields) {
  QStringList clean;
  for (const QString& f : fields) {
    const int c = m_data->columnOf(f);
    const ds::Field* field = c >= 0 ? m_data->columnField(c) : nullptr;
    if (field && !clean.contains(field->fieldName(), Qt::CaseInsensitive)) clean << field->fieldName();
  }
  if (clean == m_fields) return;
  // This must come before beginResetModel: while ungrouped, fetched rows are passed on as row
  // insertions, which may not be nested in a reset.
  if (!clean.isEmpty() && !grouped())  // every row before grouping; passed on one to one
    while (m_source->canFetchMore({})) m_source->fetchMore({});
  beginResetModel();
  m_fields = clean;
  // m_expanded is left alone here, so groups whose keys come up again in a later grouping open as
  // before.
  if (clean.isEmpty()) {
    m_levels.clear();
    m_order.clear();
    m_posOfSource.clear();
    m_rowOfPos.clear();
    m_groups.clear();
    m_items.clear();
    m_keys.clear();
  } else {
    regroup();
  }
  endResetModel();
}

// Takes the edit values, not the shown text, so sorting follows the real values. The level columns
// are data-model columns used directly on the source, which therefore has to keep the same column
// order.
QList<QVariant> TGridGroupModel::keyOf(int sourceRow) const {
  QList<QVariant> key;
  for (int c : m_levels) key << m_source->index(sourceRow, c).data(Qt::EditRole);
  return key;
}

// Rebuilds all grouping state from the source, and ends in layOut. It emits no signals of its own,
// so the caller must have a reset open.
void TGridGroupModel::regroup() {
  // Each fetched batch ends in closeReset, which without this count would start another regroup
  // inside this one.
  ++m_hold;  // the rows fetched now come in while the reset is open
  while (m_source->canFetchMore({})) m_source->fetchMore({});
  --m_hold;
  m_footerCache.clear();
  m_levels.clear();
  for (const QString& f : m_fields) {
    // A field whose column is gone is skipped but stays in m_fields. If none is left, the model
    // counts as ungrouped.
    const int c = m_data->columnOf(f);
    if (c >= 0) m_levels.push_back(c);
  }
  const int n = m_source->rowCount();
  m_keys.assign(size_t(n), {});
  for (int r = 0; r < n; ++r) m_keys[size_t(r)] = keyOf(r);
  m_order.resize(size_t(n));
  std::iota(m_order.begin(), m_order.end(), 0);
  // A stable sort keeps rows with equal keys in the source's order, so the grid's own sorting
  // still holds inside each group.
  std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
    const QList<QVariant>&ka = m_keys[size_t(a)], &kb = m_keys[size_t(b)];
    for (int i = 0; i < ka.size(); ++i)
      if (const int c = compareValues(ka[i], kb[i])) return c < 0;
    return false;
  });
  // The inverse of m_order: for keys C, A, B the order is 1, 2, 0 and the positions by source row
  // are 2, 0, 1.
  m_posOfSource.assign(size_t(n), -1);
  for (int p = 0; p < n; ++p) m_posOfSource[size_t(m_order[size_t(p)])] = p;

  m_groups.clear();
  std::function<void(int, int, int, int, const QString&)> build = [&](int level, int first, int last, int parent,
                                                                      const QString& parentKey) {
    const int col = m_levels[size_t(level)];
    const QString caption = m_data->headerData(col, Qt::Horizontal).toString();
    int p = first;
    while (p <= last) {
      const QVariant v = m_keys[size_t(m_order[size_t(p)])][level];
      // Rows are sorted by the same comparison, so equal values are neighbours and the group is
      // simply the run from p to end.
      int end = p;
      while (end + 1 <= last && compareValues(m_keys[size_t(m_order[size_t(end + 1)])][level], v) == 0) ++end;
      const QModelIndex cell = m_source->index(m_order[size_t(p)], col);
      QString shown = cell.data(Qt::DisplayRole).toString();
      // A cell that shows no text although it has a value is named by the value itself.
      if (shown.isEmpty() && v.isValid() && !v.isNull()) shown = v.toString();
      Group g{level, parent, p, end, 0, parentKey + QChar(0x1f) + keyText(v),
              QStringLiteral("%1: %2 (%3)").arg(caption, shown).arg(end - p + 1), false};
      g.expanded = m_expanded.contains(g.key);
      const int at = int(m_groups.size());
      m_groups.push_back(g);
      if (level + 1 < int(m_levels.size())) build(level + 1, p, end, at, m_groups[size_t(at)].key);
      // Groups are stored parent first. With A holding X and Y, then B holding X, the indexes are
      // A 0, X 1, Y 2, B 3, X 4; A's subtreeEnd is 3, so the next group beside A is found without
      // visiting its children.
      m_groups[size_t(at)].subtreeEnd = int(m_groups.size());
      p = end + 1;
    }
  };
  if (!m_levels.empty() && n > 0) build(0, 0, n - 1, -1, QString());
  layOut();
}

// Relies on m_groups and m_order being current and emits nothing; callers wrap it in a reset or in
// row signals. Positions not laid out stay -1 in m_rowOfPos, which mapFromSource reads as hidden.
void TGridGroupModel::layOut() {
  m_items.clear();
  m_rowOfPos.assign(m_order.size(), -1);
  // Footer rows exist just when at least one column of the data has a summary, and then for each
  // open group.
  bool footers = false;
  if (m_summaries)
    for (int c = 0; c < m_data->columnCount() && !footers; ++c)
      if (const ds::Field* f = m_data->columnField(c))
        footers = m_summaries->value(f->fieldName().toUpper(), GridSummary::None) != GridSummary::None;
  const auto dataRows = [this](int first, int last) {
    for (int p = first; p <= last; ++p) {
      m_rowOfPos[size_t(p)] = int(m_items.size());
      m_items.push_back({RowKind::Data, p});
    }
  };
  if (m_groups.empty()) return dataRows(0, int(m_order.size()) - 1);
  std::function<void(int)> add = [&](int g) {
    const Group& grp = m_groups[size_t(g)];
    m_items.push_back({RowKind::Group, g});
    // A folded group shows its own row alone, without a footer.
    if (!grp.expanded) return;
    // A group with subgroups lists those, a group without lists its data rows. Going from child to
    // child by subtreeEnd keeps grandchildren for the inner calls.
    if (grp.subtreeEnd > g + 1)
      for (int c = g + 1; c < grp.subtreeEnd; c = m_groups[size_t(c)].subtreeEnd) add(c);
    else
      dataRows(grp.first, grp.last);
    // Added after the content, so an inner group's footer comes above that of the group around it.
    if (footers) m_items.push_back({RowKind::Footer, g});
  };
  for (int g = 0; g < int(m_groups.size()); g = m_groups[size_t(g)].subtreeEnd) add(g);
}

// Needed after the summaries are edited, since the model keeps just a pointer to them. It is a
// full reset because footer rows may appear or vanish.
void TGridGroupModel::summariesChanged() {
  if (!grouped()) return;
  beginResetModel();
  m_footerCache.clear();
  layOut();
  endResetModel();
}

// A row out of range, -1 included, also answers Data, so callers that need a real row check the
// number themselves.
TGridGroupModel::RowKind TGridGroupModel::rowKind(int row) const {
  if (!grouped() || row < 0 || row >= int(m_items.size())) return RowKind::Data;
  return m_items[size_t(row)].kind;
}

int TGridGroupModel::groupLevel(int row) const {
  const RowKind k = rowKind(row);
  return k == RowKind::Data ? -1 : m_groups[size_t(m_items[size_t(row)].index)].level;
}

bool TGridGroupModel::isExpanded(int row) const {
  return rowKind(row) == RowKind::Group && m_groups[size_t(m_items[size_t(row)].index)].expanded;
}

QString TGridGroupModel::groupText(int row) const {
  return rowKind(row) == RowKind::Group ? m_groups[size_t(m_items[size_t(row)].index)].text : QString();
}

// Counts the shown rows after fromRow that belong to group g, its footer included. Data items are
// tested by position, group and footer items by group index. An open group of three rows with a
// footer gives 4.
int TGridGroupModel::itemsUnder(int g, int fromRow) const {
  const Group& grp = m_groups[size_t(g)];
  int k = 0;
  for (int r = fromRow + 1; r < int(m_items.size()); ++r, ++k) {
    const Item& it = m_items[size_t(r)];
    const bool inside = it.kind == RowKind::Data ? it.index >= grp.first && it.index <= grp.last
                                                 : it.index >= g && it.index < grp.subtreeEnd;
    if (!inside) break;
  }
  return k;
}

// Subgroups keep their own open state while the outer group is folded, and show it again when it
// opens.
void TGridGroupModel::setExpanded(int row, bool on) {
  if (rowKind(row) != RowKind::Group || isExpanded(row) == on) return;
  const int g = m_items[size_t(row)].index;
  Group& grp = m_groups[size_t(g)];
  if (on) {
    m_expanded.insert(grp.key);
    grp.expanded = true;
    // the rows the group shows now, laid out aside first to announce them
    std::vector<Item> oldItems = std::move(m_items);
    std::vector<int> oldRows = std::move(m_rowOfPos);
    layOut();
    const int k = itemsUnder(g, row);
    std::vector<Item> newItems = std::move(m_items);
    std::vector<int> newRows = std::move(m_rowOfPos);
    // The old layout goes back in place because views must still see the old row count at
    // beginInsertRows; the new one is put in before endInsertRows.
    m_items = std::move(oldItems);
    m_rowOfPos = std::move(oldRows);
    if (k > 0) beginInsertRows({}, row + 1, row + k);
    m_items = std::move(newItems);
    m_rowOfPos = std::move(newRows);
    if (k > 0) endInsertRows();
  } else {
    // Counted before the layout changes, as the rows to be removed are no longer listed
    // afterwards.
    const int k = itemsUnder(g, row);
    if (k > 0) beginRemoveRows({}, row + 1, row + k);
    m_expanded.remove(grp.key);
    grp.expanded = false;
    layOut();
    if (k > 0) endRemoveRows();
  }
}

void TGridGroupModel::expandAll(bool on) {
  if (!grouped()) return;
  beginResetModel();
  // Also forgets keys of groups that no longer exist, which single folding leaves in the set.
  m_expanded.clear();
  for (Group& g : m_groups) {
    g.expanded = on;
    if (on) m_expanded.insert(g.key);
  }
  layOut();
  endResetModel();
}

int TGridGroupModel::orderedCount() const { return grouped() ? int(m_order.size()) : m_source->rowCount(); }

// Ungrouped, the number is returned unchecked; grouped, one out of range gives -1.
int TGridGroupModel::orderedSourceRow(int i) const {
  if (!grouped()) return i;
  return i >= 0 && i < int(m_order.size()) ? m_order[size_t(i)] : -1;
}

// The source must be a proxy model itself, as the cast is not checked, and p must be a valid
// position in m_order. A row that does not map gives -1, which the sums skip.
int TGridGroupModel::datasetRowOfOrdered(int p) const {
  return static_cast<const QAbstractProxyModel*>(m_source)->mapToSource(m_source->index(m_order[size_t(p)], 0)).row();
}

QString TGridGroupModel::footerText(int g, int column) const {
  // Group and column share one number, the column in the low 20 bits: group 2, column 3 gives 2 *
  // 1048576 + 3 = 2097155. Columns must stay below 1048576.
  const qint64 key = (qint64(g) << 20) | column;
  const auto it = m_footerCache.constFind(key);
  if (it != m_footerCache.constEnd()) return *it;
  QString text;
  if (m_resetOpen) return text;  // the rows are changing: nothing to sum yet
  const ds::Field* f = m_data->columnField(column);
  ds::DataSet* d = m_data->dataSet();
  if (f && d && d->active() && m_summaries) {
    const GridSummary s = m_summaries->value(f->fieldName().toUpper(), GridSummary::None);
    const Group& grp = m_groups[size_t(g)];
    try {
      auto rowAt = [&](int i) { return datasetRowOfOrdered(grp.first + i); };
      const QString format =
          m_groupFormats ? m_groupFormats->value(f->fieldName().toUpper()) : QString();
      // Sectioned formats apply to sums alone; a count is written as a plain number even when the
      // field has a format.
      if (!format.isEmpty() && (s == GridSummary::Sum || s == GridSummary::SumTwoDecimals)) {
        double sum = 0;
        for (int i = 0; i < grp.last - grp.first + 1; ++i) {
          const int row = rowAt(i);
          const QVariant v = row < 0 ? QVariant() : d->valueAt(row, f->index());
          if (v.isValid() && !v.isNull())
            sum += f->dataType() == ds::FieldType::Currency ? v.value<Currency>().toDouble() : v.toDouble();
        }
        text = FormatSectioned(sum, format);
      } else {
        text = GridSummaryText(*d, *f, s, grp.last - grp.first + 1, rowAt);
      }
    } catch (const std::exception&) {
      text.clear();  // a row that cannot be read leaves the sum empty
    }
  }
  // Empty results are kept too, so a sum that failed is not tried again until the cache is
  // cleared. The early return during a reset stores nothing.
  m_footerCache.insert(key, text);
  return text;
}

QModelIndex TGridGroupModel::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid()) return {};
  if (!grouped()) return m_source->index(proxy.row(), proxy.column());
  if (proxy.row() >= int(m_items.size())) return {};
  const Item& it = m_items[size_t(proxy.row())];
  // Group and footer rows have no source cell, so they map to an invalid index; setData refuses
  // them for that reason.
  return it.kind == RowKind::Data ? m_source->index(m_order[size_t(it.index)], proxy.column()) : QModelIndex();
}

// Gives an invalid index for a row inside a folded group and for a row that came after the last
// regroup.
QModelIndex TGridGroupModel::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid()) return {};
  if (!grouped()) return index(source.row(), source.column());
  if (source.row() >= int(m_posOfSource.size())) return {};
  const int p = m_posOfSource[size_t(source.row())];
  const int row = p >= 0 ? m_rowOfPos[size_t(p)] : -1;
  return row >= 0 ? index(row, source.column()) : QModelIndex();
}

QModelIndex TGridGroupModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
  return createIndex(row, column);
}

int TGridGroupModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return grouped() ? int(m_items.size()) : m_source->rowCount();
}

int TGridGroupModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_source->columnCount();
}

QVariant TGridGroupModel::data(const QModelIndex& idx, int role) const {
  if (!idx.isValid()) return {};
  const RowKind k = rowKind(idx.row());
  if (k == RowKind::Data) return m_source->data(mapToSource(idx), role);
  const int g = m_items[size_t(idx.row())].index;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:  // (the spreadsheet export reads this one)
      // The text goes in one column, so an export writes it once; without a callback that is
      // column 0.
      if (k == RowKind::Group) return idx.column() == (m_firstColumn ? m_firstColumn() : 0) ? m_groups[size_t(g)].text : QString();
      return footerText(g, idx.column());
    case Qt::FontRole: {
      QFont f;
      f.setBold(true);
      return f;
    }
    case Qt::TextAlignmentRole:
      return k == RowKind::Footer ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default: return {};
  }
}

// Columns are the source's own; a row header is looked up through the source row, and group and
// footer rows have none.
QVariant TGridGroupModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal || !grouped()) return m_source->headerData(section, o, role);
  const QModelIndex s = mapToSource(index(section, 0));
  return s.isValid() ? m_source->headerData(s.row(), o, role) : QVariant();
}

Qt::ItemFlags TGridGroupModel::flags(const QModelIndex& idx) const {
  if (!idx.isValid()) return Qt::NoItemFlags;
  switch (rowKind(idx.row())) {
    case RowKind::Data: return m_source->flags(mapToSource(idx));
    case RowKind::Group: return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Footers cannot be selected or edited.
    default: return Qt::ItemIsEnabled;
  }
}

bool TGridGroupModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
  const QModelIndex s = mapToSource(idx);
  return s.isValid() && m_source->setData(s, value, role);
}

// Grouping has already fetched every row, so a grouped model never offers more.
bool TGridGroupModel::canFetchMore(const QModelIndex& parent) const {
  return !grouped() && !parent.isValid() && m_source->canFetchMore({});
}

void TGridGroupModel::fetchMore(const QModelIndex& parent) {
  if (!grouped() && !parent.isValid()) m_source->fetchMore({});
}

// ---------------------------------------------------------------- the table

TGridGroupModel* TGridTable::groups() const { return qobject_cast<TGridGroupModel*>(model()); }

// Starts at minus the scroll offset and spans all columns, so the band scrolls sideways with the
// cells.
QRect TGridTable::groupRowRect(int row) const {
  return QRect(-horizontalOffset(), rowViewportPosition(row), horizontalHeader()->length(), rowHeight(row));
}

void TGridTable::paintEvent(QPaintEvent* e) {
  // The cells are painted first and the group bands are drawn over them.
  QTableView::paintEvent(e);
  TGridGroupModel* g = groups();
  if (!g || !g->grouped() || g->rowCount() == 0) return;
  int first = rowAt(0), last = rowAt(viewport()->height() - 1);
  if (first < 0) return;
  // rowAt gives -1 below the last row, when the rows do not fill the viewport.
  if (last < 0) last = g->rowCount() - 1;
  QPainter p(viewport());
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  const QColor line = QColor::fromRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, this));
  for (int r = first; r <= last; ++r) {
    if (g->rowKind(r) != TGridGroupModel::RowKind::Group) continue;
    const QRect rect = groupRowRect(r);
    if (!rect.intersects(e->rect())) continue;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(r, {});
    p.fillRect(rect, selected ? palette().highlight() : palette().button());
    p.setPen(line.isValid() ? line : palette().color(QPalette::Mid));
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    const int x = rect.left() + g->groupLevel(r) * kIndent;
    QStyleOption mark;
    mark.initFrom(this);
    mark.rect = QRect(x, rect.top(), kIndent, rect.height());
    mark.state = QStyle::State_Children | QStyle::State_Item | QStyle::State_Enabled |
                 (g->isExpanded(r) ? QStyle::State_Open : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &mark, &p, this);
    p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    // At level 1, unscrolled, the mark takes 18 to 35 and the text starts at 38. The width is held
    // at 0 or more for very narrow tables.
    p.drawText(QRect(x + kIndent + 2, rect.top(), std::max(0, rect.right() - x - kIndent - 4), rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter, g->groupText(r));
  }
}

void TGridTable::mousePressEvent(QMouseEvent* e) {
  TGridGroupModel* g = groups();
  const int r = rowAt(e->position().toPoint().y());
  if (g && e->button() == Qt::LeftButton && g->rowKind(r) == TGridGroupModel::RowKind::Group && r >= 0) {
    const int x = groupRowRect(r).left() + g->groupLevel(r) * kIndent;
    const int px = e->position().toPoint().x();
    // Just the mark's own strip folds, shifted by the level's indent as in paintEvent; elsewhere
    // on the row a click selects as usual.
    if (px >= x && px < x + kIndent) {
      // The base class handles the press first, while the rows are still those that were clicked;
      // folding then moves the rows below.
      QTableView::mousePressEvent(e);
      g->setExpanded(r, !g->isExpanded(r));
      return;
    }
  }
  QTableView::mousePressEvent(e);
}

void TGridTable::mouseDoubleClickEvent(QMouseEvent* e) {
  TGridGroupModel* g = groups();
  const int r = rowAt(e->position().toPoint().y());
  if (g && r >= 0 && g->rowKind(r) != TGridGroupModel::RowKind::Data) {
    // a group row folds; no double click reaches the grid's owner
    if (g->rowKind(r) == TGridGroupModel::RowKind::Group) g->setExpanded(r, !g->isExpanded(r));
    // Double clicks on footer rows end here too, without any effect.
    return;
  }
  QTableView::mouseDoubleClickEvent(e);
}

void TGridTable::keyPressEvent(QKeyEvent* e) {
  TGridGroupModel* g = groups();
  const int r = currentIndex().row();
  if (g && r >= 0 && g->rowKind(r) == TGridGroupModel::RowKind::Group) {
    switch (e->key()) {
      case Qt::Key_Left:
      case Qt::Key_Minus:
        if (g->isExpanded(r)) return g->setExpanded(r, false);
        // Left or minus on a group already folded falls through to the table's normal key
        // handling, as does Right or plus on an open one.
        break;
      case Qt::Key_Right:
      case Qt::Key_Plus:
        if (!g->isExpanded(r)) return g->setExpanded(r, true);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter: return g->setExpanded(r, !g->isExpanded(r));
      default: break;
    }
  }
  QTableView::keyPressEvent(e);
}

}  // namespace ui
