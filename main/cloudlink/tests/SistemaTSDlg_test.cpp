// The tax-card account dialog and the practice sign-up on a started data module,
// driven through their controls, with the real libQSSistemaTS.so against a relay
// fake of this test's own: filling from the heading's texts, the settings save and
// its triggers, the credentials panel, sign-up, recovery, forgetting and closing.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CloudLinkFixture.h"
#include "DMClt.h"
#include "SistemaTSDlg.h"
#include "StudioRegistraTSDlg.h"
#include "TipiSpesaTS.h"

using namespace cltest;

namespace {

// Opens the account dialog on one heading at a time, works its controls, and compares what the
// widgets show, what the relay fake received and what a separate connection reads back. The state
// lies in two columns of INTESTAZIONI: SISTEMATS holds the settings, ACCOUNT_SISTEMATS the
// account. SetUp adds headings that differ in which of these texts are present, and a test picks
// its starting point by sigla. A reply or a nested dialog's script must be in place before the
// click that needs it.
const char* kAccount = R"({"user_studio":"u1","pwd_studio":"p1","id_web":"77","abilita":true})";

class SistemaTSDlgTest : public CloudLinkTest {
protected:
  // Looked up when a request arrives, so a test can change an answer between two clicks. A path
  // without an entry is refused with code 99.
  QHash<QString, QByteArray> replies;  // path -> the relay's answer
  std::unique_ptr<TSistemaTSDlg> dlg;

  // Leaves start() to each test, which can first change replies, the ini file or withLibraries.
  void SetUp() override {
    CloudLinkTest::SetUp();
    withAccount = false;
    replies["/ts/verifica_credenziali.json"] = R"({"codice":0})";
    replies["/ts/dati_account.json"] =
        R"({"codice":0,"user_ts":"UT","pwd_ts":"PT","pincode":"PIN","tipo_proprietario":1,)"
        R"("codice_regione":"090","codice_asl":"101","codice_ssa":"777"})";
    handler = [this](const lmtest::FakeRequest& r) {
      // The quotes in the pattern make it match a whole JSON value, so a test gets a refusal just
      // by typing BAD as the user, with the table untouched.
      if (r.path == "/ts/verifica_credenziali.json" && r.body.contains("\"BAD\""))
        return lmtest::FakeReply::json(R"({"codice":12,"response_message":"credenziali errate"})");
      return lmtest::FakeReply::json(replies.value(r.path, R"({"codice":99,"response_message":"sconosciuto"})"));
    };
    // A1 is complete, B2 has neither text, C3 has settings but no account, D4 has two texts that
    // cannot be read, and E5 has an account with a user but no password or portal id.
    addHeading("A1", R"({"abilita":true,"spesa":"TK","piva":"12345678903"})", kAccount);
    addHeading("B2", QVariant(), QVariant());
    addHeading("C3", R"({"abilita":false,"spesa":"","piva":"12345678903"})", QVariant());
    addHeading("D4", QByteArray("illeggibile"), QByteArray("illeggibile"));
    addHeading("E5", QVariant(), R"({"user_studio":"u2"})");
  }
  void TearDown() override {
    // The dialog was built on the module and its headings dataset, so it goes before the fixture
    // takes them down.
    dlg.reset();
    CloudLinkTest::TearDown();
  }
  // The old dialog is destroyed before the dataset moves, as both dialogs work on its current row.
  // Messages are cleared last, so index 0 in a test is the first one after opening.
  void open(const QString& sigla) {
    dlg.reset();
    ds::SqlDataSet* h = dm->IBIntestazioni;
    if (!h->active()) h->open();
    ASSERT_TRUE(h->locate("SIGLA", sigla));
    dlg = std::make_unique<TSistemaTSDlg>(*web, *h);
    dlg->show();
    prompter.clear();
  }
  // What another workstation reads: the deciphered text, or "<null>".
  QString committed(const QString& sigla, const char* column) {
    // A new connection for each call sees committed data only, not what the module still holds in
    // its own transaction.
    const QVariant v = cfgtest::Conn(configPath())
                           .scalar(QString("select %1 from INTESTAZIONI where SIGLA = '%2'").arg(column, sigla));
    // Null and unreadable stay apart: B2's missing account gives "<null>", D4's unreadable one an
    // empty text.
    return v.isNull() ? QStringLiteral("<null>") : sistemats::HeadingText(v);
  }
  json::Object committedObject(const QString& sigla, const char* column) {
    return json::parseObject(committed(sigla, column));
  }
  // A path that was never requested gives an empty object, because last() must not be called on an
  // empty list.
  json::Object lastBody(const QString& path) {
    const auto b = bodies(path);
    return b.isEmpty() ? json::Object() : b.last();
  }
  // Fills in the practice's part only; the tax-card fields are left to the caller. Both password
  // fields get the same text, so a refusal is about the password itself and not about a mismatch.
  static void fillSignUp(sistemats::TStudioRegistraDlg& d, const QString& password = "12345678") {
    d.LabeledEdit2->setText(password);
    d.LabeledEdit5->setText(password);
    d.LabeledEdit3->setText("studio@esempio.it");
    d.LabeledEdit4->setText("12345678903");
    d.LabeledEdit6->setText("Anna");
    d.LabeledEdit7->setText("Bianchi");
    d.LabeledEdit8->setText("RSSMRA80A01H501U");
  }
};

TEST_F(SistemaTSDlgTest, FillsFromTheHeadingsTexts) {
  start();
  struct Case {
    const char* sigla;
    const char* spesa;
    const char* piva;
    bool abilita;
    const char* user;
    bool account;
  } cases[] = {
      {"A1", "TK", "12345678903", true, "u1", true},
      {"B2", "SR", "", false, "", false},
      {"C3", "SR", "12345678903", false, "", false},  // an empty type shows the default
      {"D4", "SR", "", false, "", false},             // unreadable texts count as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigla);
    open(c.sigla);
    EXPECT_EQ(dlg->spesa->currentData().toString(), c.spesa);
    EXPECT_EQ(dlg->EditIva->text(), c.piva);
    EXPECT_EQ(dlg->CBTS1->isChecked(), c.abilita);
    EXPECT_EQ(dlg->EditUsr->text(), c.user);
    EXPECT_EQ(dlg->CBUtReg->isChecked(), c.account);
    // Panel3 and Panel4 exclude each other and follow the account, not the settings: C3 has a VAT
    // number to show but still gets Panel4. isVisible() also needs the dialog itself on screen,
    // which open() sees to.
    EXPECT_EQ(dlg->Panel3->isVisible(), c.account);
    EXPECT_EQ(dlg->Panel4->isVisible(), !c.account);
    EXPECT_EQ(dlg->LabelCancLogin->isEnabled(), c.account);
    EXPECT_EQ(dlg->LabelCancCCLoud->isEnabled(), c.account);
    EXPECT_EQ(dlg->LabelReg->isEnabled(), !c.account);
    EXPECT_FALSE(dlg->Panel1->isVisible());
    // Closes each dialog untouched, so that the checks after the loop can show that closing alone
    // writes nothing.
    dlg->accept();
  }
  EXPECT_EQ(committed("B2", "SISTEMATS"), "<null>");  // closed without change: nothing stored
  EXPECT_EQ(committed("D4", "ACCOUNT_SISTEMATS"), "");  // left as it was
  // The last dialog is closed but not destroyed, so its widgets can still be read here.
  EXPECT_EQ(dlg->PwdTS->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg->PincodeTS->echoMode(), QLineEdit::Password);
  EXPECT_EQ(int(TipiSpesaTS().size()), dlg->spesa->count());
}

TEST_F(SistemaTSDlgTest, SettingsSavedByTheSwitchTheTypeAndTheVatOnClosing) {
  start();
  open("E5");  // an account, no settings yet
  // E5 has no settings yet, so this one click stores a whole object, with the default type SR next
  // to the switch.
  dlg->CBTS1->click();
  EXPECT_EQ(committedObject("E5", "SISTEMATS").B("abilita"), true);
  EXPECT_EQ(committedObject("E5", "SISTEMATS").S("spesa"), "SR");
  const int as = TipoSpesaTSIndex("AS");
  dlg->spesa->setCurrentIndex(as);
  // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test sends it
  // itself.
  emit dlg->spesa->activated(as);
  EXPECT_EQ(committedObject("E5", "SISTEMATS").S("spesa"), "AS");
  // setText does not count as leaving the field: editingFinished is not sent, and the stored VAT
  // number stays empty.
  dlg->EditIva->setText("00743110157");
  EXPECT_EQ(committedObject("E5", "SISTEMATS").S("piva"), "");  // not before leaving the field
  dlg->accept();  // closing stores the changed VAT number
  // The VAT number joins the values saved earlier: the switch and type AS must survive this last
  // save.
  const json::Object s = committedObject("E5", "SISTEMATS");
  EXPECT_EQ(s.S("piva"), "00743110157");
  EXPECT_TRUE(s.B("abilita"));
  EXPECT_EQ(s.S("spesa"), "AS");
}

TEST_F(SistemaTSDlgTest, OwnerTypeRulesInBothDialogs) {
  start();
  open("A1");
  dlg->BtnConfig->click();  // the account's credentials from the relay
  ASSERT_TRUE(dlg->Panel1->isVisible());
  EXPECT_EQ(lastBody("/ts/dati_account.json").S("user_studio"), "u1");
  EXPECT_EQ(dlg->UserTS->text(), "UT");
  EXPECT_EQ(dlg->PincodeTS->text(), "PIN");
  EXPECT_EQ(dlg->TipoTS->currentIndex(), 1);
  EXPECT_EQ(dlg->codicessaTS->text(), "777");
  EXPECT_TRUE(dlg->codiceregioneTS->isEnabled());
  EXPECT_TRUE(dlg->ButtonSaveTS->isEnabled());  // the owner-type rules mark the panel changed

  // Each owner type clears the other's fields. Type 0 empties the region and structure codes the
  // relay had filled in, such as 777, and locks them; going back to type 1 empties the tax code
  // and opens the codes again, still blank.
  dlg->TipoTS->setCurrentIndex(0);
  emit dlg->TipoTS->activated(0);
  EXPECT_EQ(dlg->codiceregioneTS->text(), "");
  EXPECT_EQ(dlg->codicessaTS->text(), "");
  EXPECT_FALSE(dlg->codiceaslTS->isEnabled());
  dlg->CFTS->setText("RSSMRA80A01H501U");
  dlg->TipoTS->setCurrentIndex(1);
  emit dlg->TipoTS->activated(1);
  EXPECT_EQ(dlg->CFTS->text(), "");
  EXPECT_TRUE(dlg->codiceaslTS->isEnabled());
  dlg->Button4->click();
  EXPECT_FALSE(dlg->Panel1->isVisible());

  // Never shown: enabled states and texts can be checked without it. It starts on type 0, with the
  // tax code open and the codes locked.
  sistemats::TStudioRegistraDlg signUp;
  EXPECT_TRUE(signUp.CFTS->isEnabled());
  EXPECT_FALSE(signUp.codiceregioneTS->isEnabled());
  signUp.CFTS->setText("RSSMRA80A01H501U");
  signUp.ComboBox1->setCurrentIndex(1);
  emit signUp.ComboBox1->activated(1);
  EXPECT_EQ(signUp.CFTS->text(), "");
  EXPECT_FALSE(signUp.CFTS->isEnabled());
  EXPECT_TRUE(signUp.codicessaTS->isEnabled());
  signUp.codicessaTS->setText("777");
  signUp.ComboBox1->setCurrentIndex(0);
  emit signUp.ComboBox1->activated(0);
  EXPECT_EQ(signUp.codicessaTS->text(), "");
  EXPECT_FALSE(signUp.codicessaTS->isEnabled());
}

TEST_F(SistemaTSDlgTest, CredentialsTestedAndSaved) {
  start();
  open("E5");  // an account without its password
  // E5's account has no password, so the dialog stops with a message before anything is sent.
  dlg->BtnConfig->click();
  EXPECT_EQ(prompter.texts().value(0), "Login o password mancanti. effettura il recupero dell'account");
  EXPECT_TRUE(server.requests("/ts/dati_account.json").isEmpty());

  open("A1");
  dlg->BtnConfig->click();
  // One empty field is enough to stop the test of the credentials before the relay is asked.
  dlg->PincodeTS->clear();
  dlg->Button2->click();
  EXPECT_EQ(prompter.texts().value(0), "Inserire tutti i parametri per il test delle credenziali");
  EXPECT_TRUE(server.requests("/ts/verifica_credenziali.json").isEmpty());
  dlg->PincodeTS->setText("PIN");
  dlg->Button2->click();
  // Messages add up from open("A1") on, so the indexes 0 to 4 also fix their order; one message
  // too many would shift all that follow.
  EXPECT_EQ(prompter.texts().value(1), "Credenziali corrette");
  const json::Object test = lastBody("/ts/verifica_credenziali.json");
  EXPECT_EQ(test.S("user_ts"), "UT");
  EXPECT_EQ(test.S("pincode"), "PIN");

  // Refused by the relay: the stand-in says so, nothing is saved.
  dlg->UserTS->setText("BAD");
  // Saving checks the credentials first, and a refusal there means that no save request goes out.
  dlg->ButtonSaveTS->click();
  EXPECT_EQ(prompter.texts().value(2), "Credenziali non verificate: codice n. 12: credenziali errate");
  EXPECT_TRUE(server.requests("/ts/salva_account.json").isEmpty());

  dlg->UserTS->setText("UT");
  // Now the check passes and the save itself is refused. The panel stays open, so the next click
  // sends the same fields again.
  replies["/ts/salva_account.json"] = R"({"codice":13,"response_message":"pincode scaduto"})";
  dlg->ButtonSaveTS->click();
  EXPECT_EQ(prompter.texts().value(3), "pincode scaduto");
  EXPECT_TRUE(dlg->Panel1->isVisible());

  // The VAT number in the relay's answer replaces the heading's 12345678903, both in the field and
  // in the stored settings.
  replies["/ts/salva_account.json"] = R"({"codice":0,"piva":"00743110157"})";
  dlg->ButtonSaveTS->click();
  EXPECT_EQ(prompter.texts().value(4), "Account salvato con successo");
  const json::Object save = lastBody("/ts/salva_account.json");
  EXPECT_EQ(save.S("user_studio"), "u1");
  EXPECT_EQ(save.S("pwd_studio"), "p1");
  EXPECT_EQ(save.S("pwd_ts"), "PT");
  EXPECT_EQ(save.I("tipo_proprietario"), 1);
  EXPECT_EQ(save.S("codice_regione"), "090");
  // Type 1 sends the region codes and leaves the owner's tax code out altogether, rather than
  // sending it empty.
  EXPECT_FALSE(save.has("cf_proprietario_default"));
  EXPECT_FALSE(dlg->Panel1->isVisible());
  EXPECT_TRUE(dlg->Panel3->isVisible());
  EXPECT_EQ(dlg->EditIva->text(), "00743110157");
  EXPECT_EQ(committedObject("A1", "SISTEMATS").S("piva"), "00743110157");

  open("C3");  // no account: its credentials cannot be saved
  dlg->UserTS->setText("UT");
  // C3 never opened the credentials panel, and click() does nothing on a disabled button, so it is
  // enabled by hand to reach the account check.
  dlg->ButtonSaveTS->setEnabled(true);
  dlg->ButtonSaveTS->click();
  EXPECT_EQ(prompter.texts().last(), "Account inesistente");
  EXPECT_EQ(committed("C3", "ACCOUNT_SISTEMATS"), "<null>");
}

TEST_F(SistemaTSDlgTest, SignUpStoresTheAccountAndTheSwitchShown) {
  // The answer carries two numbers: id_web, 55, is the one the account must keep, read back as the
  // text "55"; id, 9, is not.
  replies["/ts/registra_studio.json"] =
      R"({"codice":0,"dati":[{"user_studio":"rendivo7","id_web":55,"id":9,"piva":"12345678903"}]})";
  start();
  open("C3");  // VAT number already filled, sending off
  bool refusedFirst = false;
  // Set up before the click, because the click returns only once the sign-up dialog has closed.
  // The first try has seven characters and must leave the dialog open with its error line; the
  // second has eight and goes through.
  dmtest::whenShown<sistemats::TStudioRegistraDlg>([&](sistemats::TStudioRegistraDlg& d) {
    fillSignUp(d, "1234567");
    d.OKBtn->click();
    refusedFirst = d.isVisible() && d.LabelError->text() == "Password troppo corta" && d.TimerError->isActive();
    fillSignUp(d);
    d.UserTS->setText("UT");
    d.OKBtn->click();
  });
  dlg->BtnRegistrati->click();
  EXPECT_TRUE(refusedFirst);
  // A single request: the short password was stopped in the dialog and never reached the relay.
  EXPECT_EQ(server.requests("/ts/registra_studio.json").size(), 1);
  const json::Object req = lastBody("/ts/registra_studio.json");
  EXPECT_EQ(req.S("user_ts"), "UT");
  EXPECT_EQ(req.I("tipo_proprietario"), 0);
  const json::Object acc = committedObject("C3", "ACCOUNT_SISTEMATS");
  EXPECT_EQ(acc.S("user_studio"), "rendivo7");
  // The relay's answer has no password, so the stored one can only be what was typed.
  EXPECT_EQ(acc.S("pwd_studio"), "12345678");
  EXPECT_EQ(acc.S("id_web"), "55");
  EXPECT_TRUE(acc.B("abilita"));
  // The switch shown on is stored although the VAT number did not change.
  EXPECT_TRUE(committedObject("C3", "SISTEMATS").B("abilita"));
  EXPECT_TRUE(dlg->CBTS1->isChecked());
  EXPECT_TRUE(dlg->Panel3->isVisible());
  EXPECT_EQ(dlg->EditUsr->text(), "rendivo7");
  EXPECT_TRUE(dlg->LabelCancCCLoud->isEnabled());
  EXPECT_TRUE(prompter.texts().contains("Registrazione avvenuta con successo"));
}

TEST_F(SistemaTSDlgTest, RefusedSignUpKeepsTheDialogAndStoresNothing) {
  replies["/ts/registra_studio.json"] = R"({"codice":12,"response_message":"partita iva presente"})";
  start();
  open("B2");
  QString line;
  dmtest::whenShown<sistemats::TStudioRegistraDlg>([&](sistemats::TStudioRegistraDlg& d) {
    fillSignUp(d);
    d.OKBtn->click();
    // The text is taken only while the dialog is still open; had it closed, the empty text would
    // fail the comparison below.
    line = d.isVisible() ? d.LabelError->text() : QString();
    // The refusal leaves the dialog open, so the script must close it or the click on LabelReg
    // would not return.
    d.CancelBtn->click();
  });
  dlg->LabelReg->click();
  EXPECT_EQ(line, "codice n. 12: partita iva presente");
  EXPECT_EQ(committed("B2", "ACCOUNT_SISTEMATS"), "<null>");
  EXPECT_EQ(committed("B2", "SISTEMATS"), "<null>");
  EXPECT_TRUE(dlg->Panel4->isVisible());
}

TEST_F(SistemaTSDlgTest, RecoveryForgettingAndClosing) {
  start();
  open("B2");
  replies["/ts/recupera_login.json"] = R"({"codice":11,"response_message":"utente sconosciuto"})";
  // The two texts answer the prompts in order, user and then password. The next attempt needs them
  // queued again.
  prompter.answerText("rendivo7").answerText("segreta");
  dlg->LabelRecupera2->click();
  EXPECT_EQ(prompter.texts().last(), "utente sconosciuto");
  EXPECT_EQ(committed("B2", "ACCOUNT_SISTEMATS"), "<null>");

  replies["/ts/recupera_login.json"] = R"({"codice":0,"user_studio":"rendivo7","id_web":"55","abilita":true})";
  prompter.answerText("rendivo7").answerText("segreta");
  dlg->LabelRecupera2->click();
  const json::Object acc = committedObject("B2", "ACCOUNT_SISTEMATS");
  EXPECT_EQ(acc.S("user_studio"), "rendivo7");
  // Taken from the typed answer, since the relay sends the user and the id but no password.
  EXPECT_EQ(acc.S("pwd_studio"), "segreta");
  EXPECT_EQ(dlg->EditUsr->text(), "rendivo7");
  EXPECT_TRUE(dlg->CBUtReg->isChecked());
  EXPECT_TRUE(dlg->Panel3->isVisible());

  // Forgetting, answered Cancel then OK: the portal is not asked.
  open("A1");
  // Cancel must leave the account stored; the OK further down sets both columns to null, settings
  // included.
  prompter.cancel();
  dlg->LabelCancLogin->click();
  EXPECT_EQ(committedObject("A1", "ACCOUNT_SISTEMATS").S("user_studio"), "u1");
  prompter.answer(ui::Button::Ok);
  dlg->LabelCancLogin->click();
  EXPECT_EQ(committed("A1", "ACCOUNT_SISTEMATS"), "<null>");
  EXPECT_EQ(committed("A1", "SISTEMATS"), "<null>");
  EXPECT_TRUE(dlg->Panel4->isVisible());
  EXPECT_TRUE(server.requests("/ts/chiudi_account.json").isEmpty());

  // Closing needs the account's portal id.
  open("E5");
  // E5 has a user but no id_web, so closing stops with a message and the relay is not asked.
  dlg->LabelCancCCLoud->click();
  EXPECT_EQ(prompter.texts().last(), "Registrazione errata");
  EXPECT_TRUE(server.requests("/ts/chiudi_account.json").isEmpty());

  // Opening the heading again fills the dialog from the stored row, so the closing below relies on
  // the id that the recovery saved.
  open("B2");  // the recovered account
  replies["/ts/chiudi_account.json"] = R"({"codice":12,"response_message":"account bloccato"})";
  dlg->LabelCancCCLoud->click();
  EXPECT_EQ(prompter.texts().last(), "account bloccato");
  // A refused closing keeps the account with its id, so the same click can be tried again; only
  // code 0 removes it.
  EXPECT_EQ(committedObject("B2", "ACCOUNT_SISTEMATS").S("id_web"), "55");
  replies["/ts/chiudi_account.json"] = R"({"codice":0})";
  dlg->LabelCancCCLoud->click();
  EXPECT_EQ(prompter.texts().last(), "Account Chiuso con successo");
  EXPECT_EQ(lastBody("/ts/chiudi_account.json").S("id_web"), "55");
  // Gone for good: what the settings dialog's "Annulla" rolls back cannot bring it back.
  dm->IBTransactionConfig->rollbackRetaining();
  EXPECT_EQ(committed("B2", "ACCOUNT_SISTEMATS"), "<null>");
  EXPECT_TRUE(dlg->Panel4->isVisible());
}

TEST_F(SistemaTSDlgTest, RelayThatDoesNotAnswerAPingFillsNothing) {
  ini("SeverRestTS", "IP", "192.0.2.1");  // a documentation address: no echo comes back
  start();
  open("A1");
  dlg->BtnConfig->click();
  // The panel opens all the same, but stays empty, with no request and no message.
  EXPECT_TRUE(dlg->Panel1->isVisible());
  EXPECT_EQ(dlg->UserTS->text(), "");
  EXPECT_TRUE(server.requests("/ts/dati_account.json").isEmpty());
  EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(SistemaTSDlgTest, WithoutTheLibraryNothingIsStored) {
  withLibraries = false;
  start();
  open("B2");
  bool closed = false;
  dmtest::whenShown<sistemats::TStudioRegistraDlg>([&](sistemats::TStudioRegistraDlg& d) {
    fillSignUp(d);
    d.OKBtn->click();
    // The dialog closes as accepted even though nobody was registered, so that result alone does
    // not mean there is an account; the checks below look at the stored row and the panel.
    closed = !d.isVisible() && d.result() == QDialog::Accepted;
  });
  dlg->BtnRegistrati->click();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(prompter.texts().contains("Impossibile caricare la dll QSSistemTS.dll"));
  EXPECT_EQ(committed("B2", "ACCOUNT_SISTEMATS"), "<null>");
  EXPECT_TRUE(dlg->Panel4->isVisible());

  open("A1");
  dlg->BtnConfig->click();  // no answer: the fields stay empty
  EXPECT_EQ(dlg->UserTS->text(), "");
  dlg->UserTS->setText("UT");
  dlg->ButtonSaveTS->setEnabled(true);
  // A1 has a user and a password, so this gets past the check that stopped C3 with "Account
  // inesistente" and fails at the save itself.
  dlg->ButtonSaveTS->click();
  EXPECT_EQ(prompter.texts().last(), "Errore nel salvataggio");
}

}  // namespace
