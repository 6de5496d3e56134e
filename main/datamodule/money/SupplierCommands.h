#pragma once
// The supplier side's commands of the data module: "Schede Fornitori"
// (ActionFornitori) opens or brings forward the supplier folder,
// "Elimina Periodo Contabile" (ActionFornDelAll, visible only while the folder
// exists) opens the period deletion. The windows come from the dialog table.
class TDMClt;

namespace money {

void WireForn(TDMClt& dm);  // binds ActionFornitori and ActionFornDelAll
void ActionFornitoriExecute(TDMClt& dm);
void ActionFornDelAllExecute(TDMClt& dm);
// Runs an invokable method of the open supplier folder (SetReadOnly); nothing while none is open.
void FornWindowCall(const char* method);

}  // namespace money
