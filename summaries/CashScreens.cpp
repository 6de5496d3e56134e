/*
 * Maps the numbers 1, 3 and 9 to factories, each creating its form under the parent widget it is
 * given.
 */
#include "CashScreens.h"

#include "EstrattoConto.h"
#include "PrimaNota.h"
#include "RegMovimenti.h"

void RegisterCashScreens() {
  RegisterRiepScreen(1, [](QWidget* p) -> TRiepForm* { return new TFormPrimaNota(p); });
  RegisterRiepScreen(3, [](QWidget* p) -> TRiepForm* { return new TEstrattoContoFrm(p); });
  RegisterRiepScreen(9, [](QWidget* p) -> TRiepForm* { return new TRegMovimentiFrm(p); });
}
