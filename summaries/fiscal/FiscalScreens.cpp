/*
 * Ties screen tags 20 and 23 to factories that build their forms on request.
 */
#include "FiscalScreens.h"

#include "SpesometroFrm.h"
#include "StudiSettoreForm.h"

void RegisterFiscalScreens() {
  RegisterRiepScreen(20, [](QWidget* p) -> TRiepForm* { return new TStudiSettoreForm(p); });
  RegisterRiepScreen(23, [](QWidget* p) -> TRiepForm* { return new TSpesometroFrm(p); });
}
