#include "AnagrafForn.h"
#include "RegPrev.h"

#include "DMDialogs.h"
#include "FatAddPrest.h"
#include "DepositoDati.h"
#include "RegPagCompensazione.h"
#include "MainContab.h"
#include "RegPagDlg.h"
#include "RegFat.h"
#include "FornDialogs.h"
#include "MainContabForn.h"

TAnagrafFornDlg::TAnagrafFornDlg(QWidget* parent) : TAnagrafDlg(parent) {
  setObjectName(QStringLiteral("AnagrafFornDlg"));
  for (const char* patientOnly : {"NOME", "SESSO", "DATA_DI_NASCITA", "NATO_A", "INCURA", "DOTTORE", "GRUPP_FAM",
                                  "GRUPP_AZ", "COLPROTESI", "BADGE"})
    SetRowVisible(QString::fromLatin1(patientOnly), false);
}

namespace {

class AnagrafFornDialog : public IRecordDialog {
public:
  TAnagrafFornDlg dlg;
  void SetNuova(int fileIndex, bool isNew) override { dlg.SetNuova(fileIndex, isNew); }
  void SetItemVisible(const QString& name, bool visible) override { dlg.SetRowVisible(name, visible); }
  std::function<void(ds::DataSet&)> ConvAnEnteNewRecord() override { return {}; }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  QString CloudRegistration() const override { return {}; }
};

}  // namespace

void RegisterBillingDialogs() {
  DMDialogs().AnagrafForn = [] { return std::make_unique<AnagrafFornDialog>(); };
  RegisterDepositDialogs();
  RegisterContabWindow();
  RegisterPaymentDialogs();
  RegisterRegFatDialog();
  RegisterRegPrevDialog();
  RegisterFatAddPrestDialog();
  RegisterCostDialogs();
  RegisterContabFornWindow();
  RegisterFornDialogs();
}
