#pragma once
// Fills DMDialogs().Impostazioni with TImpostazioniDlg on the running data module.
void RegisterSettingsDialog();
