#pragma once
// A grid's filter condition on one field (the filter row of a grid, the print
// filter of a summary screen): the field, an operator and a value, or a list of
// conditions joined by "and". One evaluation serves the grid and the record
// filter of its table, so a report holds the rows the grid shows.
#include <QList>
#include <QString>
#include <QVariant>

namespace ds {

class DataSet;
class Field;

// Like: contains the value; LikePattern: SQL LIKE on the whole text ("%" any run of
// characters, "_" one character), both without regard to case.
enum class FilterOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, Blank, NonBlank, LikePattern };

struct FilterCondition {
  QString field;     // field name; empty for a list
  FilterOp op = FilterOp::Equal;
  QVariant value;    // converted to the field's type when evaluated
  QList<FilterCondition> list;  // a list of conditions (all must hold)
  bool isList() const { return !list.isEmpty(); }
};

// The typed text of a filter-row cell: "=x", "<>x", "<x", "<=x", ">x", ">=x",
// "*x" (contains), "vuoto" / "non vuoto"; a bare text means "contains" on a text
// field and "equal" otherwise. Empty text: no condition (nullopt-like: field empty).
FilterCondition ParseFilterText(const QString& fieldName, const QString& text, bool textField);
// The cell text that gives back the condition (the filter row shows it).
QString FilterText(const FilterCondition& c);

// Whether the current row of the field's dataset satisfies the condition. A value
// that cannot be read as the field's type never matches. An empty field name holds.
bool FilterMatches(const DataSet& ds, const FilterCondition& c);
// SQL LIKE without an escape character, case-insensitive: "%" matches any run of
// characters, "_" exactly one.
bool LikeMatches(const QString& text, const QString& pattern);
bool FilterMatches(const Field& f, const FilterCondition& c);
// The same for a value of the field's type read from any row (a grid's rows).
bool FilterMatches(const Field& f, const QVariant& value, const FilterCondition& c);

}  // namespace ds
