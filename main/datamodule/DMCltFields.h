#pragma once
// Reading a column of a dataset's current row the way the data module's rules
// read settings and patient rows: trimmed text, empty when the dataset is closed
// or has no such column (an older schema), never an exception.
#include <QString>
#include <QVariant>

#include "DataSet.h"

// The current row's column, trimmed, whether the dataset is open or not; empty
// for a column it has not.
inline QString ColumnText(const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}

inline QString FieldText(const ds::DataSet* d, const char* column) {
  return d && d->active() ? ColumnText(*d, column) : QString();
}

inline int FieldInt(const ds::DataSet* d, const char* column) { return FieldText(d, column).toInt(); }

// Sets a column of the current row; nothing for a column the dataset has not.
inline void SetColumn(ds::DataSet& d, const char* column, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
}
