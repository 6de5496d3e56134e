#pragma once
// In-memory table: fields declared in code, rows kept in memory (also while
// closed), optional order by index fields, rows copied from another dataset.
#include "DataSet.h"

namespace ds {

class MemDataSet : public DataSet {
  Q_OBJECT
public:
  explicit MemDataSet(QObject* parent = nullptr);

  // Field definitions, while closed. Declaring fields drops the rows.
  Field& addField(const QString& name, FieldType type, int size = 0, bool required = false);
  void addFieldDef(const FieldDef& def);
  void clearFields();

  // Order by "A;B" (case-insensitive for text); empty = insertion order.
  void setIndexFieldNames(const QString& fields);
  QString indexFieldNames() const { return m_indexNames; }

  // Drops every row ("empty table"); the table stays open when it was.
  void emptyTable();
  // Copies the rows of another dataset, from its first row, into the fields of
  // the same name; with copyStructure the fields are taken from it first. The
  // source's position is kept. Opens this table.
  void loadFromDataSet(DataSet& source, bool copyStructure = false);

  // Adds many rows at once, in browse mode, each value in the place of its field
  // (a short row leaves its last fields null); the order and the view are made
  // once at the end, where append and post per row re-sort a sorted table.
  void appendRows(std::vector<std::vector<QVariant>>&& rows);
  // Orders rows of values (every field, in field order, each of its field's type) as the index orders the
  // table's rows, ties keeping their order: a program that works through its rows in the
  // table's order before adding them (appendRows then finds them in order and moves none).
  void sortRows(std::vector<std::vector<QVariant>>& rows) const;

  void refresh() override;

protected:
  void doOpen() override;
  void doClose() override {}
  int sourceCount() const override { return int(m_rows.size()); }
  QVariant sourceValue(int row, int fieldIndex) const override;
  db::DirectValue sourceDirect(int row, int fieldIndex) const override;
  int writeRow(bool inserting, int row, std::vector<QVariant>& values,
               const std::vector<QVariant>& oldValues) override;
  void deleteRow(int row) override;
  bool sourceDeleted(int row) const override { return m_deleted[row]; }
  bool lessThan(int a, int b) const override;
  bool sorted() const override { return !m_index.empty(); }

private:
  void compact();
  void resolveIndex();
  bool lessRows(const std::vector<QVariant>& a, const std::vector<QVariant>& b) const;

  std::vector<FieldDef> m_defs;
  std::vector<std::vector<QVariant>> m_rows;
  std::vector<bool> m_deleted;
  QString m_indexNames;
  std::vector<int> m_index;  // field indexes of the order
  std::vector<FieldType> m_indexTypes;  // their types
};

}  // namespace ds
