#pragma once
// Fills the data module's dialog table with the administration windows: the
// database file dialogs, the "Apri Breve" question and the partial-deletion choice.
void RegisterAdminDialogs();
