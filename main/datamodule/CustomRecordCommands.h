#pragma once
// The commands of the custom record masks and of the image reports: "Imposta
// Registrazioni Varie" (ActionClinImpPannReg: the mask designer on IBImpFunction, then
// 2226 to the window owning the current report) and "Referti per immagini"
// (ActionRefertiImg: the reports page of the chart shown first, the reports window,
// then the chart refreshed and 1027 to the active document window). The windows live
// in main/chart/forms and fill this table (RegisterRecordWindows there); the table
// sits apart from DMDialogs.h so that the tree does not rebuild for its entries.
// A chart library's own window gets its custom-record panel here too.
#include <QList>
#include <functional>

class QPushButton;
class QWidget;
class TDMClt;
namespace ds {
class DataSet;
class SqlDataSet;
}

// TRegistersPanel "Registrazioni varie" (main/chart/forms) in a chart library's own
// window: one button per custom record mask; a click opens the records of its kind.
class IRegistersPanel {
public:
  virtual ~IRegistersPanel() = default;
  virtual QWidget* Widget() = 0;   // the panel, owned by the parent it was made in
  virtual void LoadButtons() = 0;  // the buttons made again from the masks
  QList<QPushButton*> Buttons;     // the masks' buttons, in order (LoadButtons)
};

struct TRecordWindows {
  std::function<void(ds::DataSet& imp)> NoteClinImp;  // TNoteClinImpDlg, modal
  std::function<void()> Referti;                      // TRefertiFrm, modal
  // The custom-record panel, a child of parent, on the masks (IMP_MODULE) a chart library
  // keeps; the data module's IBImpFunction when masks is nullptr.
  std::function<IRegistersPanel*(QWidget* parent, ds::SqlDataSet* masks)> RegistersPanel;
};
TRecordWindows& RecordWindows();

void BindCustomRecordCommands(TDMClt& dm);
