#pragma once
// The data module's side of the registry's small dialogs (DMDialogs().VaiA,
// StRegCloud, ClientClose): the start-window command "All'avvio vai al modulo",
// the cloud registration sheet of a new patient and the end of the program asked
// by another workstation.
#include <QString>

class TDMClt;

// Binds ActionGoto; called once by the data module's creation.
void WireRegistryHousekeeping(TDMClt& dm);
// ActionGoto: the dialog; after OK, a start window chosen opens at once.
void ActionGotoExecute(TDMClt& dm);
// The cloud log-in sheet of the registration text (JSON with "usr", "pwd",
// "url_studio"): false (a message said why) when the text does not parse.
bool StampaRegCuranimbus(TDMClt& dm, const QString& json);
// Ends the program asking nothing (a forced close from another workstation):
// the main window closes as on SIGTERM; without one, pending edits are posted,
// the patient closed (his lock released) and the program ends.
void CloseProgramWithoutQuestions();
