#pragma once
// Small helpers the chart-row commands share (DMCltTerapie.cpp, DMCltPrestazioni.cpp,
// DMCltChiusura.cpp).
#include <QScopeGuard>

#include "DataSetModel.h"
#include "LogFile.h"
#include "SqlDataSet.h"

namespace clinsteps {

// The end steps of a command run even when it fails; their own failure is logged,
// never allowed to replace the command's error.
template <class F>
auto finally(F f) {
  return qScopeGuard([f] {
    try {
      f();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Prestazioni: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
    }
  });
}

// Commits a dataset's work so far, keeping its transaction (and its rows) open.
inline void commitRetaining(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace clinsteps
