#pragma once
// New values for many stored rows of a SqlDataSet, written in one pass.
//
//   ds::RowBatch batch(rows);
//   batch.setValues(pos, {{"PREZZO", QVariant::fromValue(price)}});   // pos: 0-based, as valueAt
//   batch.write();
//
// Each row is one execution of the dataset's modify statement (":FIELD" the new
// value, ":OLD_FIELD" the stored one, other names the dataset's params), in the
// dataset's transaction, in the order the rows were first given. A plain "update T
// set A = :A, ... where ..." is cut down to the assignments of the fields given: the
// other columns are not written again with the values read. No savepoint,
// read-back or event per row. A statement the file refuses undoes itself, so a
// failure leaves a known state: the rows before it written, the refused row and
// those after it as they were. What was written is committed once (commit
// retaining) when the dataset commits its posts, also when a row failed; the
// dataset is then read again once, and the failure thrown (another workstation's
// row as ds::WriteConflict, like a post). With setKeepValues(true) a batch written
// whole leaves its rows with the values given instead (SqlDataSet::keepWritten), with
// no re-read: for statements the file changes nothing else of the row by, where
// reading every row again would cost more than the writes (a failed batch still
// reads the rows again, to show what is stored).
//
// No before/after-post handler or field change handler runs: the caller applies
// its own rules to the values it gives.
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>
#include <vector>

namespace ds {

class SqlDataSet;

class RowBatch {
public:
  explicit RowBatch(SqlDataSet& rows) : m_rows(rows) {}

  // The row at visible position pos takes these values (each converted to its
  // field's type; on a value a field does not hold, ds::Error and none taken).
  // A field given again for the same row takes the later value.
  void setValues(int pos, std::initializer_list<std::pair<QString, QVariant>> values);
  int pending() const { return int(m_pending.size()); }
  void setKeepValues(bool on) { m_keepValues = on; }
  // Rows written by the last write(), the refused one not counted.
  int written() const { return m_written; }

  void write();

private:
  struct Row {
    int pos;
    std::vector<std::pair<int, QVariant>> values;  // field index, converted value
  };
  SqlDataSet& m_rows;
  std::vector<Row> m_pending;
  int m_written = 0;
  bool m_keepValues = false;
};

}  // namespace ds
