#pragma once
// In-memory table: fields declared in code, rows kept in memory (also while
// closed), optional order by index fields, rows copied from another dataset.
#include "DataSet.h"

#include <memory>

namespace ds {

// Rows of a fixed number of values, kept in blocks of about 64 KiB: a row is added
// without moving the rows before it (a table of 150,000 rows is never copied to grow),
// and blocks of that size come back from the allocator's free lists from one filling
// to the next instead of being mapped and faulted in afresh.
class RowBlocks {
public:
  explicit RowBlocks(int width = 0) { reset(width); }
  void reset(int width);  // drops every row; rows of `width` values from now on
  int width() const { return int(m_width); }
  size_t rows() const { return m_rows; }
  QVariant* addRow();     // room for one more row, every value null
  QVariant* row(size_t r) { return m_blocks[r / m_perBlock].get() + (r % m_perBlock) * m_width; }
  const QVariant* row(size_t r) const { return m_blocks[r / m_perBlock].get() + (r % m_perBlock) * m_width; }
  void truncate(size_t rows);  // keeps the first `rows`
  void clear() { truncate(0); }
  // other's rows after these; other is left empty. Its blocks are taken over as they are
  // when these end at a block's end (an empty table: always).
  void append(RowBlocks&& other);

private:
  size_t m_width = 0, m_perBlock = 1, m_rows = 0;
  std::vector<std::unique_ptr<QVariant[]>> m_blocks;
};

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
  // The same for rows built in place by position (RowBlocks of fieldCount() values, a
  // table's fields being data fields only), with no vector per row; rows is left empty.
  // Values already of their field's type are taken as they are.
  void appendRows(RowBlocks&& rows);

  void refresh() override;

protected:
  void doOpen() override;
  void doClose() override {}
  int sourceCount() const override { return int(m_deleted.size()); }
  QVariant sourceValue(int row, int fieldIndex) const override;
  int writeRow(bool inserting, int row, std::vector<QVariant>& values,
               const std::vector<QVariant>& oldValues) override;
  void deleteRow(int row) override;
  bool sourceDeleted(int row) const override { return m_deleted[row]; }
  bool lessThan(int a, int b) const override;
  bool sorted() const override { return !m_index.empty(); }

private:
  void compact();
  void resolveIndex();
  const QVariant& cell(int row, int fieldIndex) const { return m_cells.row(size_t(row))[fieldIndex]; }
  // Converts the values of rows [fromRow, rowCount) to their fields' types; a refused
  // value throws with those rows dropped.
  void convertFrom(size_t fromRow);

  std::vector<FieldDef> m_defs;
  RowBlocks m_cells;
  std::vector<bool> m_deleted;  // one per row: also the row count
  QString m_indexNames;
  std::vector<int> m_index;  // field indexes of the order
};

}  // namespace ds
