/*
 * Puts four functions into the data module's dialog table, each building its dialog only when
 * called. Registration has to come before the first use of these entries.
 */
#include "SmallRegistryDialogs.h"

#include <QLabel>

#include "ClientCloseFrm.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "ImpFileCentralizzatiDlg.h"
#include "StRegCloudDlg.h"
#include "VaiADlg.h"

namespace {

// Holds one dialog for its whole life, so Button1Click and Execute act on the same instance and
// its state.
class CentralFilesDialog : public ICentralFilesDialog {
public:
  explicit CentralFilesDialog(TDMClt& dm) : m_dlg(dm) {}
  bool Execute() override { return m_dlg.exec() == QDialog::Accepted; }
  void Button1Click() override { m_dlg.Button1Click(); }

private:
  TImpFileCentralizzatiDlg m_dlg;
};

}  // namespace

void RegisterSmallRegistryDialogs() {
  TDMDialogs& t = DMDialogs();
  t.VaiA = [] {
    TVaiADlg dlg;
    return dlg.exec() == QDialog::Accepted;
  };
  // DMClt is dereferenced at the call, not at registration.
  t.ImpFileCentralizzati = []() -> std::unique_ptr<ICentralFilesDialog> {
    return std::make_unique<CentralFilesDialog>(*DMClt);
  };
  t.StRegCloud = [](const QMap<QString, QString>& obj, bool sample) {
    // obj is filled before exec, which copies it into the report.
    TStRegCloudDlg dlg;
    dlg.obj = obj;
    dlg.LabelPers->setVisible(sample);
    dlg.exec();
  };
  t.ClientClose = [](int tag) -> QWidget* { return new Tclient_closeFrm(tag); };
}
