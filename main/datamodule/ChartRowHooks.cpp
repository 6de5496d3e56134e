/*
 * Hands each call straight to the matching member of the data module, so a chart library can reach
 * these through a forward-declared TDMClt. No state or check is added: a handler's effects and
 * failures are the data module's own.
 */
#include "ChartRowHooks.h"

#include "DMClt.h"

namespace chartrows {

void NewRecord(TDMClt& dm, ds::DataSet& row) { dm.IBClinNewRecord(row); }
void BeforePost(TDMClt& dm, ds::DataSet& row) { dm.IBClinBeforePost(row); }
void AfterPost(TDMClt& dm, ds::DataSet& row) { dm.IBClinAfterPost(row); }
void BeforeDelete(TDMClt& dm, ds::DataSet& row) { dm.IBClinBeforeDelete(row); }
void AfterDelete(TDMClt& dm, ds::DataSet& row) { dm.IBClinAfterDelete(row); }
const TImageComboItems& DocIconItems(TDMClt& dm) { return dm.cxEditRepository1ImageDocIcona; }
void EditClinicalNote(TDMClt& dm, ds::DataSet* rows, const QString& field) {
  dm.cxEditRepository1NoteClinicaPropertiesButtonClick(rows, field);
}

}  // namespace chartrows
