/*
 * Ties each screen's tag to a factory that creates it, and supplies the statement needed to save
 * the consolidation date.
 */
#include "CompensationScreens.h"

#include "AnalisiListini.h"
#include "CompensiMedici.h"
#include "SqlDataSet.h"

void RegisterCompensationScreens() {
  RegisterRiepScreen(14, [](QWidget* p) -> TRiepForm* { return new TCompensiMediciFrm(p); });
  RegisterRiepScreen(22, [](QWidget* p) -> TRiepForm* { return new TAnalisiListiniFrm(p); });
}

namespace compens {
void PrepareConsolidationDate(ds::SqlDataSet& impCont) {
  // A statement already set is kept, so repeated calls change nothing.
  if (impCont.modifySQL().isEmpty())
    impCont.setModifySQL(QStringLiteral("update IMP_CONTAB set DATA_CONSOLID = :DATA_CONSOLID where ID = :OLD_ID"));
}
}  // namespace compens
