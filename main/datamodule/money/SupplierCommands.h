#pragma once
// The supplier side's commands of the data module: "Schede Fornitori"
// (ActionFornitori) opens or brings forward the supplier folder,
// "Elimina Periodo Contabile" (ActionFornDelAll, visible only while the folder
// exists) opens the period deletion. The windows come from the dialog table.
class TMoneyContext;

namespace money {

void WireForn(TMoneyContext& dm);  // binds ActionFornitori and ActionFornDelAll
void ActionFornitoriExecute(TMoneyContext& dm);
void ActionFornDelAllExecute(TMoneyContext& dm);
// Runs an invokable method of the open supplier folder (SetReadOnly); nothing while none is open.
void FornWindowCall(const char* method);

}  // namespace money
