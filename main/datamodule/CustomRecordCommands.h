#pragma once
// The commands of the custom record masks and of the image reports: "Imposta
// Registrazioni Varie" (ActionClinImpPannReg: the mask designer on IBImpFunction, then
// 2226 to the window owning the current report) and "Referti per immagini"
// (ActionRefertiImg: the reports page of the chart shown first, the reports window,
// then the chart refreshed and 1027 to the active document window). The windows live
// in main/chart/forms and fill this table (RegisterRecordWindows there); the table
// sits apart from DMDialogs.h so that the tree does not rebuild for two entries.
#include <functional>

class TDMClt;
namespace ds {
class DataSet;
}

struct TRecordWindows {
  std::function<void(ds::DataSet& imp)> NoteClinImp;  // TNoteClinImpDlg, modal
  std::function<void()> Referti;                      // TRefertiFrm, modal
};
TRecordWindows& RecordWindows();

void BindCustomRecordCommands(TDMClt& dm);
