#include "ClinicalScreens.h"

#include "PrestFatt.h"
#include "StatClin.h"

void RegisterClinicalScreens() {
  RegisterRiepScreen(13, [](QWidget* p) -> TRiepForm* { return new TStatClinFrm(p); });
  RegisterRiepScreen(24, [](QWidget* p) -> TRiepForm* { return new TPrestFattFrm(p); });
}
