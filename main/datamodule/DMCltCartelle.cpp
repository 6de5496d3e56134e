// Folders: dataset handlers, calculated fields and chart background.
#include "DMClt.h"

void TDMClt::WireCartelle() {}
