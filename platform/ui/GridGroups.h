#pragma once
// The grouping behind ui::TGridView: a flat model between the grid's filter and
// its table that puts the rows under group rows ("Caption: value (n)", nested
// for several fields, each group folding on its own) and closes each open group
// with a footer row of the grid's sums and counts. With no group fields it passes
// the rows through one to one, signals included, so an ungrouped grid behaves as
// before. Also the one summary computation of the grid's footer and group footers.
#include <QAbstractProxyModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

namespace ds {
class DataSet;
class DataSetModel;
class Field;
}

namespace ui {

// SumTwoDecimals: the sum shown as "#,##0.00" (thousands, two decimals) whatever
// the field's type, e.g. a price computed by the database as a double.
enum class GridSummary { None, Sum, Count, SumTwoDecimals };

// Sum (money with two decimals, as the cells show it) or count over `count` rows;
// datasetRowAt(i) gives the dataset row of the i-th.
QString GridSummaryText(ds::DataSet& d, const ds::Field& f, GridSummary s, int count,
                        const std::function<int(int)>& datasetRowAt);

// A number written by a sectioned display format "positive;negative;zero", each
// section literal text around one number pattern of '#', '0', ',' (thousands) and
// '.' (decimals), e.g. "Entrate #,##;;Entrate 0". An empty or missing negative
// section writes the positive one after a minus sign; an empty or missing zero
// section writes zero with the positive one.
QString FormatSectioned(double value, const QString& format);

class TGridGroupModel : public QAbstractProxyModel {
  Q_OBJECT
public:
  enum class RowKind { Data, Group, Footer };

  // source: the grid's filter proxy over `data`.
  TGridGroupModel(QAbstractItemModel* source, ds::DataSetModel* data, QObject* parent);

  // Fields of the data model's columns, outermost first; unknown fields are left out.
  void setGroupFields(const QStringList& fields);
  QStringList groupFields() const { return m_fields; }
  bool grouped() const { return !m_levels.empty(); }
  // The summaries of the group footers (field upper-case -> kind); the first
  // visible column (the group rows' text goes there for exports).
  void setSummaries(const QHash<QString, GridSummary>* summaries) { m_summaries = summaries; }
  // Sectioned formats of the group footers' sums (field upper-case -> format, see
  // FormatSectioned); a field without one shows the sum as the cells do.
  void setGroupFormats(const QHash<QString, QString>* formats) { m_groupFormats = formats; }
  void setFirstColumn(std::function<int()> fn) { m_firstColumn = std::move(fn); }
  void summariesChanged();

  RowKind rowKind(int row) const;
  int groupLevel(int row) const;     // group and footer rows; -1 for data rows
  bool isExpanded(int row) const;    // a group row's state
  void setExpanded(int row, bool on);
  void expandAll(bool on);
  QString groupText(int row) const;  // "Caption: value (n)"
  // Data rows (source rows) in the grid's order, collapsed groups included.
  int orderedCount() const;
  int orderedSourceRow(int i) const;

  // Several source changes (a filter, a deletion of many rows) make one regrouping.
  void hold();
  void release();

  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override { return index(row, column, idx.parent()); }

private:
  struct Group {
    int level, parent;
    int first, last;   // positions in m_order
    int subtreeEnd;    // index past the last group under this one
    QString key, text;
    bool expanded;
  };
  struct Item {
    RowKind kind;
    int index;  // position in m_order (data) or group index
  };

  void connectSource();
  void openReset();
  void closeReset();
  void regroup();
  void layOut();  // m_items from the groups' states
  QList<QVariant> keyOf(int sourceRow) const;
  int itemsUnder(int groupIndex, int fromRow) const;
  QString footerText(int group, int column) const;
  int datasetRowOfOrdered(int i) const;

  QAbstractItemModel* m_source;
  ds::DataSetModel* m_data;
  const QHash<QString, GridSummary>* m_summaries = nullptr;
  const QHash<QString, QString>* m_groupFormats = nullptr;
  std::function<int()> m_firstColumn;
  QStringList m_fields;
  std::vector<int> m_levels;  // data-model columns grouped by
  std::vector<int> m_order;   // source rows in grouped order
  std::vector<int> m_posOfSource;
  std::vector<int> m_rowOfPos;  // shown row of each ordered position, -1 when folded
  std::vector<Group> m_groups;
  std::vector<Item> m_items;
  std::vector<QList<QVariant>> m_keys;  // per source row, to see a regrouping change
  QSet<QString> m_expanded;             // keys of the open groups
  mutable QHash<qint64, QString> m_footerCache;
  int m_hold = 0;
  bool m_resetOpen = false;
  QList<QPersistentModelIndex> m_layoutSource;
  QModelIndexList m_layoutProxy;
};

// The grid's table: group rows drawn across the row with their fold mark; a
// click on the mark, a double click, Left/Right, +/- or Enter fold and unfold.
class TGridTable : public QTableView {
  Q_OBJECT
public:
  using QTableView::QTableView;
  TGridGroupModel* groups() const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  QRect groupRowRect(int row) const;
  static constexpr int kIndent = 18;
};

}  // namespace ui
