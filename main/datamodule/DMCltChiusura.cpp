// End-of-cycle offer of a folder. Until the folder-level actions are built the offer is
// not made: nothing is closed and the call is logged.
#include "DMClt.h"
#include "DMDialogs.h"

void TDMClt::ProponiChiusuraCartella() { DialogMissing("ProponiChiusuraCartella"); }
