#pragma once
// Registers the cash screens with the main window: "Prima Nota" (1), "Estratto Conto"
// (3), "Registrazione movimenti" (9).
void RegisterCashScreens();
