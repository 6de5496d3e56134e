// Folder totals, money helpers and their dataset handlers.
#include "DMClt.h"

void TDMClt::WireTotali() {}
