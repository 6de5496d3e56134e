#pragma once
// Reading a column of a dataset's current row the way the data module's rules
// read settings and patient rows: trimmed text, empty when the dataset is closed
// or has no such column (an older schema), never an exception.
#include <QString>

#include "DataSet.h"

inline QString FieldText(const ds::DataSet* d, const char* column) {
  if (!d || !d->active()) return {};
  ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}

inline int FieldInt(const ds::DataSet* d, const char* column) { return FieldText(d, column).toInt(); }
