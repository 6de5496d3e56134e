/*
 * Puts a factory into the dialog table, so callers get TImpostazioniDlg behind the
 * IImpostazioniDialog interface. Options are set before Execute, and the result flags are read
 * after it.
 */
#include "RegisterSettingsDialog.h"

#include "DMShared.h"
#include "DMDialogs.h"
#include "ImpostazioniDlg.h"
#include <QApplication>

namespace {

class TImpostazioniDialog : public IImpostazioniDialog {
public:
  // DMClt is dereferenced when a dialog is created, not at registration, so the data module must
  // exist by then.
  TImpostazioniDialog() : m_dlg(*DMClt, QApplication::activeWindow()) {}
  void SetGeneralMedicine() override { m_dlg.generalMedicine = true; }
  void OpenOnPage(int page) override { m_dlg.openpage = page; }
  bool Execute() override { return m_dlg.exec() == QDialog::Accepted; }
  bool reOpenconfig() const override { return m_dlg.reOpenconfig; }
  bool reOpendataset() const override { return m_dlg.reOpendataset; }
  bool ImgAprClinica() const override { return m_dlg.ImgAprClinica(); }

private:
  TImpostazioniDlg m_dlg;
};

}  // namespace

void RegisterSettingsDialog() {
  DMDialogs().Impostazioni = [] { return std::make_unique<TImpostazioniDialog>(); };
}
