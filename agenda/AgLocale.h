#pragma once
// The appointment book's numbered texts ("LMAg_ita.txt" beside the program),
// kept apart from the main program's own texts in the same process.
#include "QsLocale.h"

TQsLocale& AgLocale();
