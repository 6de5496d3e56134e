// The data module's side of TMoneyContext (money/MoneyContext.h): what the money gateway
// reads of it and is not a plain field (DMClt.h has those inline).
#include "DMClt.h"
#include "DMCltMenu.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"

int TDMClt::PatientFileCount() const { return int(listDB.size()); }

db::Database* TDMClt::PatientFile(int index) {
  return index >= 0 && index < int(listDB.size()) ? listDB[size_t(index)].get() : nullptr;
}

void TDMClt::RebuildChartList() {
  if (cxDBTreeListClin && DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) emit cxDBTreeListClin->ChartRebuildRequested();
}
