#pragma once
// The command line of the summaries program LMRiep: "1"/other enables the
// accounting summaries (first) and the patient-registry summaries (second), the
// third is the operator's code, and any argument holding "/scad" opens the
// due-date schedule over today to today + 7. Fewer than two: the program ends
// before any window.
#include <QString>
#include <QStringList>

struct TRiepArgs {
  bool start = false;         // at least two arguments
  bool contab = true;         // accounting summaries (section 2)
  bool anag = true;           // patient-registry summaries (section 4)
  QString operatorCode;       // proposed when due dates are paid
  bool scad = false;          // "/scad": the due-date schedule at start
};

// args: without the program's own name.
TRiepArgs ParseRiepArgs(const QStringList& args);
