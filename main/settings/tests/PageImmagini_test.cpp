// The device settings of the images page: a device renamed through
// "Impostazioni sensore" keeps its position, so its values stay with it; names
// that cannot be keys of [Sensori] are refused; choosing VixWin turns per-patient
// folders on.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "DMClt.h"
#include "OperatorFixture.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "ImpostazioniDlg.h"
#include "IniFile.h"
#include "PageImmagini.h"
#include "PropertyGrid.h"
#include "RegisterSettingsDialog.h"
#include "images/SensorSettings.h"
#include "SettingsRules.h"
#include "SqlDataSet.h"
#include "DataSetModel.h"
#include "SecretStore.h"

using namespace settingsdlg;
using namespace sensors;

// Covers the imaging devices kept in sensori.ini and the storage settings kept in IMP_IMMAGINI.
// The first test calls the name rule directly; the others log in an operator, open the settings
// dialog from its menu action and work on the images page inside run(). A device is identified by
// its number in [Sensori], which is also its key in sections such as [Dpi] and [AppName]. Results
// are read back from the ini file, the database and the data module, because the dialog is closed
// by then.
TEST(SensorSettings, NamesThatCannotBeKeys) {
  const QStringList devices{"Nessuno", "VistaScan", "Sidexis"};
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"VistaScan 2", true}, {"vistascan", true},  // its own name in another case
      {"", false},           {"a=b", false},        {"[Sensori]", false}, {";nota", false},
      {"#uno", false},       {" Sidexis", false},   {"due\nrighe", false}, {"SIDEXIS", false},
  };
  // An empty refusal means the name is accepted. The device being renamed is at index 1,
  // VistaScan, so "vistascan" passes as its own name, while "SIDEXIS" collides with index 2
  // whatever its case.
  for (const auto& c : cases)
    EXPECT_EQ(SensorNameRefusal(QString::fromUtf8(c.name), devices, 1).isEmpty(), c.accepted) << c.name;
}

namespace {

// Prepares an administrator and a known set of devices, and gives the tests run() to act inside
// the settings dialog.
class ImagesPage : public optest::OperatorFixture {
protected:
  void SetUp() override {
    OperatorFixture::SetUp();
    exec("delete from OP_VAR");
    exec("delete from OPERATORI");
    addOperator("AA", "anna", {"OP_ADMIN"});
    exec("update IMP_IMMAGINI set UNIQUE_DIR = '0'");
    // Written before start() and CaricaSensori(), which must find these devices. Position 1 is
    // VistaScan with 600 dpi and vista.exe; position 2 is VixWin with 300 dpi and no AppName.
    settings::IniFile s(bin + "/sensori.ini");
    s.SetText(
        "[Sensori]\nNessuno=0\nVistaScan=1\nVixWin=2\n[Selected]\nSensore1=1\nSensore2=2\n"
        "[Dpi]\n1=600\n2=300\n[SaveToJpeg]\n1=0\n[AppName]\n1=vista.exe\n");
    start("anna");
    dm->CaricaSensori();
    RegisterSettingsDialog();
  }
  void TearDown() override {
    DMDialogs().Impostazioni = nullptr;
    OperatorFixture::TearDown();
  }
  // Arms the callback before triggering the action, then runs act on the images page once the
  // dialog shows. The ran flag turns a dialog that never appeared into a failure; otherwise the
  // checks inside act would be skipped without notice.
  void run(std::function<void(TImpostazioniDlg&)> act) {
    bool ran = false;
    dmtest::whenShown<TImpostazioniDlg>([&](TImpostazioniDlg& d) {
      ran = true;
      // Exceptions are turned into test failures here because Qt does not support letting them
      // escape through its event handling.
      try {
        d.PageControl1->setCurrentIndex(pgImmagini);
        act(d);
      } catch (const std::exception& e) {
        ADD_FAILURE() << ds::errorText(e).toStdString();
      } catch (const ui::UnansweredQuestion& q) {
        ADD_FAILURE() << "unanswered: " << q.question.text.toStdString();
      }
      // A failed ASSERT returns from act early and leaves the dialog open; rejecting it lets the
      // test go on.
      if (d.isVisible()) d.reject();
    });
    dm->Action("ActionImpostazioni")->trigger();
    EXPECT_TRUE(ran);
  }
};

TEST_F(ImagesPage, RenamedDeviceKeepsItsPositionAndValues) {
  ASSERT_EQ(dm->listSensori, QStringList({"Nessuno", "VistaScan", "VixWin"}));
  run([&](TImpostazioniDlg& d) {
    ASSERT_EQ(d.ComboSensore1->currentText(), "VistaScan");
    // Registered before the click on SpeedButton16, which opens the form it waits for.
    dmtest::whenShown<TImpSensoreDlg>([](TImpSensoreDlg& s) {
      EXPECT_EQ(s.EditDpi->text(), "600");
      EXPECT_FALSE(s.CheckSaveToJpeg->isChecked());
      EXPECT_EQ(s.EditAppName->text(), "vista.exe");
      s.EditNome->setText("VixWin");  // another device's name: refused, the form stays
      s.BtnOk->click();
      EXPECT_TRUE(s.isVisible());
      s.EditNome->setText("Vista Scan PSP");
      s.EditDpi->setText("1200");
      s.CheckSaveToJpeg->setChecked(true);
      s.CheckExParam->setChecked(true);
      s.CheckVaiA->setChecked(true);
      s.BtnOk->click();
    });
    d.PageImmagini->SpeedButton16->click();
    EXPECT_EQ(d.ComboSensore1->currentText(), "Vista Scan PSP");
    EXPECT_EQ(d.ComboSensore2->itemText(1), "Vista Scan PSP");
    // The settings dialog is cancelled, yet the ini checks below expect the new name and values:
    // they are written by the device form's own OK.
    d.BtnCancel->click();
  });
  EXPECT_TRUE(AcqSaveToJpeg);
  settings::IniFile s(bin + "/sensori.ini");
  EXPECT_EQ(s.ReadSectionValues("Sensori"), QStringList({"Nessuno=0", "Vista Scan PSP=1", "VixWin=2"}));
  EXPECT_EQ(s.ReadString("Dpi", "1"), "1200");
  EXPECT_EQ(s.ReadString("Dpi", "2"), "300");  // the other device's value stays
  EXPECT_EQ(s.ReadString("AppName", "1"), "vista.exe");
  EXPECT_EQ(s.ReadString("ExParam", "1"), "Si");
  // [Selected] holds positions, not names, so the renamed device stays chosen without any change
  // here.
  EXPECT_EQ(s.ReadInteger("Selected", "Sensore1"), 1);
  EXPECT_EQ(s.ReadInteger("Selected", "Sensore2"), 2);
  // The data module reads [VaiA] by the same position: the renamed device's
  // toolbar item shows, the other device (never ticked) stays hidden.
  EXPECT_TRUE(s.ReadBool("VaiA", "1", false));
  dm->CaricaSensori();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->sensors[0], "Vista Scan PSP");
  EXPECT_EQ(frame->sensors[1], "");
}

TEST_F(ImagesPage, NoDeviceAtPositionZeroAndVixWinTurnsPerPatientFoldersOn) {
  run([&](TImpostazioniDlg& d) {
    // Position 0 is "Nessuno", which has no values to edit.
    d.ComboSensore1->setCurrentIndex(0);
    d.PageImmagini->SpeedButton16->click();  // position 0: no form
    EXPECT_TRUE(prompter.unanswered().isEmpty());
    d.ComboSensore1->setCurrentIndex(2);
    // Index 2 is VixWin. UNIQUE_DIR starts at '0' from SetUp(), so this first choice both shows
    // the message and sets the field.
    d.PageImmagini->CBSensore1CloseUp(d.ComboSensore1);
    EXPECT_TRUE(shown("per poter utilizzare VixWin"));
    EXPECT_EQ(dm->IB_IMPIMG->fieldByName("UNIQUE_DIR").asString(), "1");
    // Cleared so that the first message cannot be taken for a second one.
    prompter.clear();
    d.PageImmagini->CBSensore1CloseUp(d.ComboSensore1);  // already on: no message
    EXPECT_TRUE(prompter.texts().isEmpty());
    d.BtnOk->click();
  });
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select UNIQUE_DIR from IMP_IMMAGINI").toString().trimmed(), "1");
}

TEST_F(ImagesPage, StorageGridChoosesTheFolderAndMasksTheFtpPassword) {
  // The password is stored in clear here, so that the save has something to seal.
  exec("update IMP_IMMAGINI set HOSTFTP = 'ftp.studio', PWDFTP = 'segreta', EXTERNAL_FOLDER = '/srv/vecchia'");
  run([&](TImpostazioniDlg& d) {
    ui::PropertyGrid& g = *d.PageImmagini->cxDBVerticalGrid1;
    auto* pwd = qobject_cast<QLineEdit*>(g.editor(g.rowNameOf("PWDFTP")));
    ASSERT_TRUE(pwd);
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(g.rowVisible(g.rowNameOf("CACHEFTP")));
    EXPECT_TRUE(g.hasRow("CatFtp"));
    QString offered;
    // Replaces the folder chooser: it notes the path it was offered and returns a fixed one, so no
    // window waits for a user.
    d.PageImmagini->ChooseFolder = [&](const QString& current) {
      offered = current;
      return QStringLiteral("/srv/immagini");
    };
    auto* choose = d.findChild<QAction*>("cxDBVerticalGrid1EXTERNAL_FOLDER1EditPropertiesButton");
    ASSERT_TRUE(choose);
    choose->trigger();
    EXPECT_EQ(offered, "/srv/vecchia");
    EXPECT_EQ(qobject_cast<QLineEdit*>(g.editor(g.rowNameOf("EXTERNAL_FOLDER")))->text(), "/srv/immagini");
    d.BtnOk->click();
  });
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select EXTERNAL_FOLDER from IMP_IMMAGINI").toString(), "/srv/immagini");
  // The password an older version left in clear is stored sealed with the row,
  // and the data module's FTP client gets it clear.
  const QString stored = cfgtest::Conn(configPath()).scalar("select PWDFTP from IMP_IMMAGINI").toString();
  EXPECT_TRUE(secrets::IsSealed(stored)) << stored.toStdString();
  EXPECT_EQ(secrets::Open(stored), "segreta");
  // Run after the save, so the client's password has to be opened from the sealed value now
  // stored.
  dm->ImpostaServerFtp();
  EXPECT_EQ(dm->IdFTP1.password, "segreta");
}

}  // namespace
