#pragma once
// The stock program's two data modules, made once for the run. The configuration
// module stock::TDMClt is only named here: a file that uses it includes its
// header (stock/rules/DMClt.h) itself.
#include "DMMag.h"

namespace stock {

class TDMClt;

// The modules; null before OpenStockDataModules.
TDMClt* DMClt();
TDMMag* DMMag();

// Creates TDMClt and TDMMag when they do not exist yet (a second call makes
// nothing), then TDMClt::ApriConfig, then copies no_stampefr4. A stock file
// that cannot be opened is told and the start goes on with it closed. False
// when the program must end: the configuration database could not be opened
// (told) or the section password was refused.
bool OpenStockDataModules();
// Frees both modules (the program's end; tests).
void FreeStockDataModules();

}  // namespace stock
