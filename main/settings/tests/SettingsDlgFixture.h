#pragma once
// The settings dialog opened through "Configurazione generale" on a started data
// module, with operator log-in in force unless a test says otherwise; a second
// attachment shows what is committed when.
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include "DMClt.h"
#include "OperatorFixture.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "ImpostazioniDlg.h"
#include "PageOperatori.h"
#include "RegisterSettingsDialog.h"
#include "SettingsRules.h"
#include "SqlDataSet.h"

namespace settingstest {

class SettingsDlg : public optest::OperatorFixture {
protected:
  void SetUp() override {
    OperatorFixture::SetUp();
    if (!withLogIn()) exec("update IMP_CLINICA set POST_OP_FISSO = 0");
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    exec("delete from PWD where SEZIONE = 14");
    exec("update IMP_CONTAB set NO_SUDDCONTI = 1");
    addOperator("AA", "anna", {"OP_ADMIN"});
    addOperator("BB", "bruno", {});
    start(withLogIn() ? "anna" : "");
    RegisterSettingsDialog();
  }
  // Operator log-in in force (the default) or not.
  virtual bool withLogIn() const { return true; }
  void TearDown() override {
    DMDialogs().Impostazioni = nullptr;
    OperatorFixture::TearDown();
  }
  // What another workstation sees (committed rows only).
  QString committed(const QString& sql) { return configDb.scalar(sql).toString().trimmed(); }
  // Opens the dialog through its command and runs act on it while it is shown.
  void run(std::function<void(TImpostazioniDlg&)> act, const char* action = "ActionImpostazioni") {
    bool ran = false;
    dmtest::whenShown<TImpostazioniDlg>([&](TImpostazioniDlg& d) {
      ran = true;
      try {
        act(d);
      } catch (const std::exception& e) {
        ADD_FAILURE() << ds::errorText(e).toStdString();
      } catch (const ui::UnansweredQuestion& q) {
        ADD_FAILURE() << "unanswered: " << q.question.text.toStdString();
      }
      if (d.isVisible()) d.reject();
    });
    dm->Action(action)->trigger();
    EXPECT_TRUE(ran);
  }
  // Ticks "Abilita suddivisione in conti dei pagamenti" and leaves the page (posted).
  void tickSuddConti(TImpostazioniDlg& d) {
    d.PageControl1->setCurrentIndex(settingsdlg::pgOperatori);
    d.PageOperatori->CheckSuddConti->click();
    EXPECT_EQ(dm->IBImpCont->fieldByName("NO_SUDDCONTI").asInteger(), 0);
    d.PageControl1->setCurrentIndex(settingsdlg::pgAnagrafiche);
    EXPECT_NE(dm->IBImpCont->state(), ds::State::Edit);
  }
};


}  // namespace settingstest
