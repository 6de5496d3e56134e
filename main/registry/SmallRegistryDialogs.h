#pragma once
// Fills the data module's dialog table with the registry's small dialogs:
// TVaiADlg, TImpFileCentralizzatiDlg, TStRegCloudDlg, Tclient_closeFrm.
void RegisterSmallRegistryDialogs();
