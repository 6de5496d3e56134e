// The data module's entries of the compensation, fee, cost, operator-change,
// relinking and small accounting dialogs.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

#include "ClinicaAnalisiPrev.h"
#include "CompensoOp.h"
#include "CostiCartella.h"
#include "DMDialogs.h"
#include "ElencoPagamenti.h"
#include "RegPagCompensazione.h"
#include "RegPagWidgets.h"
#include "RelinkClinCont.h"
#include "RelinkConti.h"
#include "StornoOp.h"
#include "DMShared.h"
#include "money/Money.h"
#include "SqlDataSet.h"

namespace {

// Like the adapters below, holds the real dialog as a member, so its widgets can be set before
// Execute and still be read after it returns.
class CompensazioneDialog : public ICompensazioneDialog {
public:
  explicit CompensazioneDialog(ds::DataSet* d) : dlg(d) {}
  TRegPagCompensazioneDlg dlg;
  void SetDateEnabled(bool enabled) override { dlg.cxDBDateEditData->setEnabled(enabled); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

class CompensoOpDialog : public ICompensoOpDialog {
public:
  TCompensoOpDlg dlg;
  void SetPagPaz(Currency paid) override { dlg.SetPagPaz(paid); }
  void SetDescrizione(const QString& text) override { dlg.EditDescrizione->setText(text); }
  void SetOperatore(const QString& sigla) override { dlg.SetOperatore(sigla); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  // Trimmed, so a description of blanks reaches the caller as empty text.
  QString Descrizione() const override { return dlg.EditDescrizione->text().trimmed(); }
  QDate Data() const override { return dlg.cxDateEditData->date(); }
  Currency Importo() const override { return dlg.Importo(); }
  QString Operatore() const override { return dlg.Operatore(); }
  bool PagatoOperatore() const override { return dlg.CheckBoxPagato->isChecked(); }
};

class CostiDialog : public ICostiCartellaDialog {
public:
  TCostiCartellaClinicaDlg dlg;
  // Gives the dialog's own dataset, not a copy: what the caller changes in it is what the dialog
  // works on.
  ds::DataSet& IBContabCosti() override { return *dlg.IBContabCosti; }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

class StornoDialog : public IStornoOpDialog {
public:
  // The dialog gets the row's address, so the row must stay alive as long as this adapter is in
  // use.
  explicit StornoDialog(ds::DataSet& row) : dlg(&row) {}
  TStornoOpDlg dlg;
  void SetDataConsolid(const QDate& date) override { dlg.SetDataConsolid(date); }
  void SetStorno(bool shown, bool locked) override { dlg.SetStorno(shown, locked); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  // Asked after Execute, when the dialog is closed and isVisible() would be false for the panel
  // too. isHidden() tells whether the panel itself was hidden, so a tick counts only if the choice
  // was offered.
  bool Storno() const override { return !dlg.PanelStorno->isHidden() && dlg.CheckBoxStorno->isChecked(); }
  QDate DataCambio() const override { return dlg.cxDateEditCambio->date(); }
};

}  // namespace

// Fills the shared table through which the data module opens these dialogs, so it must run before
// the first of them is asked for. Entries using make_unique build a fresh dialog per call and hand
// it to the caller; the others run theirs directly.
void RegisterCostDialogs() {
  auto& t = DMDialogs();
  t.RegPagCompensazione = [](ds::DataSet* d) { return std::make_unique<CompensazioneDialog>(d); };
  t.CompensoOp = [] { return std::make_unique<CompensoOpDialog>(); };
  t.CostiCartella = [] { return std::make_unique<CostiDialog>(); };
  t.StornoOp = [](ds::DataSet& row) { return std::make_unique<StornoDialog>(row); };
  t.RelinkClinCont = [](int cod, int cart, bool readOnly) { return ApriRelinkClinCont(cod, cart, readOnly); };
  t.RelinkConti = [] { RiassociaContoPagamenti(); };
  RegisterAnalisiPrevDialog();
  t.ElencoPagamenti = [](ds::DataSet& payments) {
    // Without a data module the dialog gets a null invoice dataset. It lives on the stack for this
    // one call, and the result is true only when it was accepted.
    TElencoPagamentiDlg dlg(DMClt ? dmshared::Money(*DMClt).IBContabFat : nullptr, payments);
    return dlg.exec() == QDialog::Accepted;
  };
}
