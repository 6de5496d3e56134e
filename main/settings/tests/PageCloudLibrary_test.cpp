// The cloud page of the settings dialog with the real cloud library and its own
// windows: "Registrati", "Recupera" and "Chiudi Account su Curanimbus" show the
// library's sign-up and recovery dialogs, driven through their controls.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "../../cloudlink/tests/CloudLinkFixture.h"
#include "CloudRules.h"
#include "ImpostazioniDlg.h"
#include "PageCloud.h"
#include "SettingsRules.h"

namespace {

// Runs fn on the next modal dialog with that object name once it is shown.
void whenShown(const QString& name, std::function<void(QDialog*)> fn) {
  // A modal dialog blocks the caller in its own event loop, so the code that fills it has to be
  // armed before the click that opens it. The timer is polled inside that nested loop every 10 ms,
  // until the active modal widget carries the wanted object name.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, name, fn] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (w && w->objectName() == name) {
      // The timer is stopped before fn runs, because fn may spin another event loop and a second
      // tick would enter it again. deleteLater is used since this lambda is still running inside
      // the timer's own signal.
      timer->stop();
      timer->deleteLater();
      fn(w);
    }
  });
  timer->start();
}

void type(QDialog* d, const char* edit, const QString& text) {
  // Controls are found by object name. A failed ASSERT returns from this helper only, so the
  // dialog code that called it goes on with its next step.
  auto* e = d->findChild<QLineEdit*>(QString::fromLatin1(edit));
  ASSERT_NE(e, nullptr) << edit;
  e->setText(text);
}

class CloudPageLibrary : public cltest::CloudLinkTest {
protected:
  std::unique_ptr<TImpostazioniDlg> dlg;
  TPageCloud* page = nullptr;
  // The identifier S9 comes from the server's answers and is never typed at sign-up, so finding it
  // in the stored row proves that an answer was used.
  QByteArray loginReply = R"({"codice":0,"dati":[{"user_studio":"nuovo","piva":"01234567890","email":"n@x.it",)"
                          R"("id_web_studio":"S9","url_studio_completo":"https://nuovo.example"}]})";

  void SetUp() override {
    CloudLinkTest::SetUp();
    handler = [this](const lmtest::FakeRequest& r) {
      if (r.path == "/studios/login.json") return lmtest::FakeReply::json(loginReply);
      if (r.path == "/studios/registra.json") return lmtest::FakeReply::json(R"({"codice":0,"message":"S9"})");
      if (r.path == "/studios/conferma_account.json")
        return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_web_studio":"S9","email":"n@x.it","piva":"01234567890"}]})");
      return lmtest::FakeReply::json(R"({"codice":0})");
    };
  }
  void TearDown() override {
    // The dialog was built on *dm, so it is rejected and destroyed before the base class tears its
    // fixture down. Both pointers are tested because a test can stop before open() has set them.
    if (dlg) {
      dlg->reject();
      dlg.reset();
    }
    if (dm) dm->ImpostazioniOpen = false;
    CloudLinkTest::TearDown();
  }
  void open() {
    start();
    dm->ImpostazioniOpen = true;
    dlg = std::make_unique<TImpostazioniDlg>(*dm);
    dlg->openpage = settingsdlg::pgCloud;
    dlg->show();
    page = dlg->PageCloud;
    ASSERT_TRUE(page->Loaded());
  }
  // A separate connection sees only what the dialog has committed. A missing or undecodable value
  // gives an empty record, so the field checks then fail by comparison.
  settingsdlg::TWebDati storedDati() {
    cfgtest::Conn c(configPath());
    return settingsdlg::DecodeWebDati(c.scalar("select WEBDATI_STUDIO from WEBACCOUNT").toByteArray())
        .value_or(settingsdlg::TWebDati{});
  }
};

TEST_F(CloudPageLibrary, SignUpAndRecoveryShowTheLibraryDialogs) {
  withAccount = false;
  open();
  // "Registrati": the typed account comes back to the page, which logs in and stores it
  whenShown("StudioRegistraDlg", [](QDialog* d) {
    // LabeledEdit2 and LabeledEdit5 get the same text, which is also the password expected in the
    // stored row afterwards.
    type(d, "LabeledEdit1", "nuovo");
    type(d, "LabeledEdit2", "segreta12");
    type(d, "LabeledEdit5", "segreta12");
    type(d, "LabeledEdit3", "n@x.it");
    type(d, "LabeledEdit4", "01234567890");
    type(d, "LabeledEdit6", "Anna");
    type(d, "LabeledEdit7", "Bianchi");
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  page->LabelReg->click();
  EXPECT_EQ(server.requests("/studios/registra.json").size(), 1) << promptTexts();
  EXPECT_EQ(page->EditUser->text(), "nuovo") << promptTexts();
  EXPECT_EQ(storedDati().usr, "nuovo");
  EXPECT_EQ(storedDati().pwd, "segreta12");
  EXPECT_EQ(storedDati().id, "S9");

  // "Recupera": the whole recovery dialog
  whenShown("WebClientRecuperaDlg", [](QDialog* d) {
    // Edit4 tells the two uses of this dialog apart: it is there for recovery and hidden when the
    // account is being closed.
    EXPECT_FALSE(d->findChild<QLineEdit*>("Edit4")->isHidden());
    type(d, "Edit1", "nuovo");
    type(d, "Edit2", "cambiata1");
    type(d, "Edit3", "S9");
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  page->LabelRecupera->click();
  EXPECT_EQ(server.requests("/studios/conferma_account.json").size(), 1) << promptTexts();
  // Recovery replaces the password stored by the sign-up above, segreta12, with the one typed in
  // Edit2.
  EXPECT_EQ(storedDati().pwd, "cambiata1") << promptTexts();
}

TEST_F(CloudPageLibrary, ClosingTheAccountAsksForItsDataWithoutTheMailRequest) {
  open();
  whenShown("WebClientRecuperaDlg", [](QDialog* d) {
    EXPECT_TRUE(d->findChild<QLineEdit*>("Edit4")->isHidden());
    type(d, "Edit1", "studio1");
    type(d, "Edit2", "pw1");
    type(d, "Edit3", "S1");
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  // The answer is queued before the click, since the question is asked while click() is still
  // running.
  prompter.answer(ui::Button::Yes);  // the library's own "irreversibile" question
  page->LabelChiudiAccount->click();
  // ASSERT rather than EXPECT, because the body of request 0 is read next and would not exist if
  // nothing had been sent.
  ASSERT_EQ(server.requests("/studios/delete.json").size(), 1) << promptTexts();
  const json::Object body = json::parseObject(QString::fromUtf8(server.requests("/studios/delete.json")[0].body));
  EXPECT_EQ(body.S("user_studio"), "studio1");
  EXPECT_EQ(body.S("id_web_studio"), "S1");
}

}  // namespace
