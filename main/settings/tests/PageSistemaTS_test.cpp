// The page "Sistema TS" of the settings dialog on a started data module with the
// real health-expense library against a relay fake: "Configura ..." opens the account
// dialog for the heading chosen in the grid and what it stores stays; the disclaimer
// shows from its button and from ticking the switch.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "../../cloudlink/tests/CloudLinkFixture.h"
#include "ImpostazioniDlg.h"
#include "PageSistemaTS.h"
#include "SettingsRules.h"
#include "SistemTSDisclDlg.h"
#include "SistemaTSDlg.h"
#include "SistemaTSRules.h"

namespace {

class SistemaTSPage : public cltest::CloudLinkTest {
protected:
  std::unique_ptr<TImpostazioniDlg> dlg;
  TPageSistemaTS* page = nullptr;

  void TearDown() override {
    if (dlg) {
      dlg->reject();
      dlg.reset();
    }
    if (dm) dm->ImpostazioniOpen = false;
    CloudLinkTest::TearDown();
  }
  void open(int switchOn) {
    cfg(QString("update IMP_CONTAB set SISTEMATS = %1").arg(switchOn));
    start();
    dm->ImpostazioniOpen = true;
    dlg = std::make_unique<TImpostazioniDlg>(*dm);
    dlg->show();
    dlg->PageControl1->setCurrentIndex(settingsdlg::pgSistemaTS);
    ASSERT_EQ(dlg->PageControl1->currentIndex(), settingsdlg::pgSistemaTS);
    page = dlg->PageSistemaTS;
    prompter.clear();
  }
  json::Object committed(const QString& sigla, const char* column) {
    return json::parseObject(sistemats::HeadingText(
        cfgtest::Conn(configPath()).scalar(QString("select %1 from INTESTAZIONI where SIGLA = '%2'").arg(column, sigla))));
  }
};

TEST_F(SistemaTSPage, ConfiguraOpensTheAccountDialogForTheChosenHeading) {
  withAccount = false;
  addHeading("A1", QVariant(), R"({"user_studio":"ua","pwd_studio":"p"})");
  addHeading("B2", R"({"abilita":false,"spesa":"SR","piva":""})", R"({"user_studio":"ub","pwd_studio":"p"})");
  ASSERT_NO_FATAL_FAILURE(open(1));
  ASSERT_TRUE(page->Button20->isEnabled());
  ASSERT_TRUE(dm->IBIntestazioni->locate("SIGLA", "B2"));
  QString user;
  dmtest::whenShown<TSistemaTSDlg>([&](TSistemaTSDlg& d) {
    user = d.EditUsr->text();
    d.CBTS1->click();
    d.EditIva->setText("00743110157");
    d.BtnEsci->click();
  });
  page->Button20->click();
  EXPECT_EQ(user, "ub");
  dlg->reject();  // "Annulla" of the settings dialog keeps what the account dialog stored
  dlg.reset();
  const json::Object s = committed("B2", "SISTEMATS");
  EXPECT_TRUE(s.B("abilita"));
  EXPECT_EQ(s.S("piva"), "00743110157");
  EXPECT_TRUE(committed("A1", "SISTEMATS").isNull());
}

TEST_F(SistemaTSPage, DisclaimerFromTheButtonAndFromTheSwitch) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  EXPECT_FALSE(page->Button20->isEnabled());
  int shown = 0;
  const auto answer = [&] {
    dmtest::whenShown<TSistemTSDisclDlg>([&](TSistemTSDisclDlg& d) {
      if (d.RichEdit1->toPlainText().contains("Sistema Tessera Sanitaria")) ++shown;
      d.OKBtn->click();
    });
  };
  answer();
  page->Button22->click();
  EXPECT_EQ(shown, 1);
  answer();
  page->cxDBCheckBox14->click();  // switched on: the disclaimer first
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(page->Button20->isEnabled());
  EXPECT_TRUE(prompter.texts().filter("non ancora disponibile").isEmpty());
}

}  // namespace
