#pragma once
// A tree model over any dataset: each row is a node, placed under the row whose
// key its parent field names (0, null, an unknown key or its own key: top
// level), siblings ordered by an order field, ties in dataset order. Columns are
// fields, as in DataSetModel. The tree is rebuilt from the dataset when rows
// arrive, go, or change key, parent or order; other changes refresh the row.
// The row being inserted at the end or edited joins the tree, or moves in it,
// when it is posted: its fields are written one by one, and the tree is made
// once for the row, not at every write.
//
// Between beginUpdate() and endUpdate() the model ignores the dataset (writes
// of many rows): endUpdate() rebuilds once when something changed.
#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

#include "DataSet.h"

namespace ds {

class DataSetTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit DataSetTreeModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

  void setDataSet(DataSet* dataSet);
  DataSet* dataSet() const { return m_ds; }
  // The key, parent and order fields (the order field may be empty: dataset order).
  void setTreeFields(const QString& key, const QString& parent, const QString& order);
  // Fields shown, in order; empty = every field of the dataset.
  void setColumns(const QStringList& fieldNames);
  Field* columnField(int column) const;
  int columnOf(const QString& fieldName) const;  // -1 when not shown

  // Editing in place (off by default): a cell is editable when the predicate says
  // so; a change moves the dataset to the row, edits, writes and posts it. A
  // refused post leaves the row in edit and is reported by errorOccurred.
  void setCellEditable(std::function<bool(const QModelIndex&)> editable) { m_editable = std::move(editable); }
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  void beginUpdate() { ++m_updating; }
  void endUpdate();
  bool updating() const { return m_updating > 0; }
  // Reads the dataset again (every row is fetched).
  void rebuild();

  // --- nodes
  int nodeCount() const { return int(m_nodes.size()); }
  qint64 keyOf(const QModelIndex& index) const;
  int level(const QModelIndex& index) const;            // 0 at the top
  int rowPosition(const QModelIndex& index) const;      // the row's position in the dataset, -1 none
  QVariant fieldValue(const QModelIndex& index, const QString& fieldName) const;
  QModelIndex indexOfKey(qint64 key, int column = 0) const;  // invalid when no node has it
  QModelIndex indexOfPosition(int position, int column = 0) const;
  QModelIndex currentIndex(int column = 0) const;      // the node of the dataset's current row
  void setCurrentIndex(const QModelIndex& index);       // moves the dataset
  std::vector<qint64> childKeys(const QModelIndex& parent) const;  // in tree order; invalid = top level
  std::vector<qint64> keysInTreeOrder() const;          // depth first, as a fully expanded tree shows them

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  void rebuilt();
  void errorOccurred(const QString& message);

private:
  struct Node {
    int pos = -1;           // dataset position
    int parent = -1;        // node index, -1 at the top
    int row = 0;            // place among its siblings
    qint64 key = 0, parentKey = 0, order = 0;
    bool keyNull = true;
    std::vector<int> children;
  };
  void onChanged(int pos);
  void onInserted(int pos);
  void onStateChanged();
  bool editedRow(int pos) const;
  bool joinLastRow();
  void changed();  // a change that needs a rebuild
  void build();
  std::vector<int> fieldIndexes() const;
  const Node* node(const QModelIndex& index) const;
  void collect(const std::vector<int>& list, std::vector<qint64>& out) const;

  QPointer<DataSet> m_ds;
  QList<QMetaObject::Connection> m_links;
  QString m_keyField, m_parentField, m_orderField;
  QStringList m_columns;
  std::vector<Node> m_nodes;
  std::vector<int> m_roots;
  std::vector<int> m_nodeOfPos;  // dataset position -> node
  QHash<qint64, int> m_byKey;    // key -> node (the first row of a key)
  std::function<bool(const QModelIndex&)> m_editable;
  int m_updating = 0;
  bool m_dirty = false;
  bool m_building = false;
  bool m_rowPending = false;  // the edited row's place waits for its post
};

}  // namespace ds
