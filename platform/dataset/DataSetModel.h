#pragma once
// A table model over any dataset for grids: one column per field (or the
// fields chosen with setColumns), rows as the dataset shows them (filters,
// order, rows still to fetch come with fetchMore). Edits go through the
// dataset: the row is made current, edited and posted.
#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

#include "DataSet.h"

namespace ds {

// The fields a model shows as columns: the names chosen, or every field of the dataset.
struct FieldColumns {
  QStringList names;
  std::vector<int> indexes(const DataSet* ds) const;  // -1 for a name the dataset lacks
  Field* field(const DataSet* ds, int column) const;
  int columnOf(const DataSet* ds, const QString& fieldName) const;  // -1 when not shown
};

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

  void setDataSet(DataSet* dataSet);
  DataSet* dataSet() const { return m_ds; }

  // Fields shown, in order; empty = every field of the dataset.
  void setColumns(const QStringList& fieldNames);
  // Caption of a field's column; the field's display label otherwise.
  void setColumnLabel(const QString& fieldName, const QString& label);
  // What a field's cells show, from the stored value: the name of a code ("1" ->
  // "Odontoiatria"); the stored value itself is what the cell edits and sorts by.
  using ValueText = std::function<QString(const QVariant& stored)>;
  void setColumnText(const QString& fieldName, ValueText text);
  Field* columnField(int column) const;
  int columnOf(const QString& fieldName) const;  // -1 when not shown

  int currentRow() const;            // the dataset's current row, -1 when none
  void setCurrentRow(int row);       // moves the dataset
  QString lastError() const { return m_lastError; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

signals:
  void currentRowChanged(int row);
  void errorOccurred(const QString& message);

private:
  void reset();
  void onAppended(int first, int last);
  void onInserted(int pos);
  void onRemoved(int pos);
  void onChanged(int pos);
  std::vector<int> fieldIndexes() const;

  QPointer<DataSet> m_ds;
  QList<QMetaObject::Connection> m_links;
  QStringList m_columns;
  QHash<QString, QString> m_labels;  // upper-case field name -> caption
  QHash<QString, ValueText> m_texts;  // upper-case field name -> the text of its values
  int m_rows = 0;
  QString m_lastError;
};

// The message of an exception thrown by a dataset or the database layer.
QString errorText(const std::exception& e);

}  // namespace ds
