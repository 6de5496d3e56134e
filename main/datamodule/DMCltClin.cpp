// Chart rows: dataset handlers and data rules.
#include "DMClt.h"

void TDMClt::WireClin() {}
