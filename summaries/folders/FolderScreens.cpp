/*
 * Registers a factory under each tag; a screen is built only when its factory runs, with the
 * parent given there.
 */
#include "FolderScreens.h"

#include "ElencoCartelle.h"
#include "Previsioni.h"
#include "Sospesi.h"

void RegisterFolderScreens() {
  RegisterRiepScreen(5, [](QWidget* p) -> TRiepForm* { return new TSospesiFrm(p); });
  RegisterRiepScreen(6, [](QWidget* p) -> TRiepForm* { return new TPrevisioniFrm(p); });
  RegisterRiepScreen(21, [](QWidget* p) -> TRiepForm* { return new TElencoCartelleFrm(p); });
}
