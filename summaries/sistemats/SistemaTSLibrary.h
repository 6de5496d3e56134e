#pragma once
// The health-expense transmission library libQSSistemaTS.so, bound once from the
// program's folder.
#include <cstdint>

class ISistemaTS;

// 1 once bound; -1 when loading or binding failed (the "Errore" box shown once,
// never tried again). The library stays loaded until the program ends.
std::intptr_t LoadSistemaTSLibrary();
// The operations object of the bound library (nullptr when not bound).
ISistemaTS* SistemaTSOperations();
// Forgets the outcome of the load, so that the next call tries again (a program
// folder that changed: tests).
void ForgetSistemaTSLibrary();
