#pragma once
// The compensation screens of LMRiep: "Compensi per operatore" (tag 14) and "Analisi
// Economica Listini" (tag 22), registered by RegisterCompensationScreens() (called by
// the program).
namespace ds {
class SqlDataSet;
}

void RegisterCompensationScreens();

namespace compens {
// IBImpCont's one update statement: DATA_CONSOLID of the row by ID (set when missing).
void PrepareConsolidationDate(ds::SqlDataSet& impCont);
}
