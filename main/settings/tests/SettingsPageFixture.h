#pragma once
// The settings dialog on a started data module (operator log-in in force, an
// administrator logged in), shown and moved to one page.
#include <QTabWidget>

#include "DMClt.h"
#include "OperatorFixture.h"
#include "ImpostazioniDlg.h"
#include "SettingsRules.h"

namespace settest {

class SettingsPage : public optest::OperatorFixture {
protected:
  std::unique_ptr<TImpostazioniDlg> dlg;

  void SetUp() override {
    OperatorFixture::SetUp();
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    addOperator("AA", "anna", {"OP_ADMIN"});
    prepare();
    start("anna");
    prompter.clear();
  }
  // Rows the test needs before the data module starts.
  virtual void prepare() {}
  void TearDown() override {
    if (dlg) dlg->reject();
    dlg.reset();
    if (dm) dm->ImpostazioniOpen = false;
    OperatorFixture::TearDown();
  }
  // As the general-settings command opens it (its posts wait for OK or "Annulla").
  void open(int page) {
    dm->ImpostazioniOpen = true;
    dlg = std::make_unique<TImpostazioniDlg>(*dm);
    dlg->show();
    dlg->PageControl1->setCurrentIndex(page);
    ASSERT_EQ(dlg->PageControl1->currentIndex(), page);
  }
  // Leaves the dialog with OK (posted rows committed).
  void ok() {
    dlg->accept();
    dlg.reset();
    dm->ImpostazioniOpen = false;
  }
  // What another workstation sees.
  QStringList committed(const QString& sql) { return configDb.rows(sql); }
};

}  // namespace settest
