// The management window's frame: log-in and its endings, the stored account,
// closing while logging in, log-out, forgetting the account, recovery, the
// send log; the sign-up, recovery and text dialogs; the options dialog and its
// agenda chooser; the window seams reached through the plug-in's export.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QToolButton>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include "DatabaseDlg.h"
#include "RegistraFixture.h"
#include "WebClientLMConfig.h"
#include "WebClientMemoEdit.h"
#include "WebClientRecupera.h"
#include "WebClientRegistraRules.h"
#include "WebClientStudioRegistra.h"

using namespace cloudtest;

namespace {

// Each size is put to both rules. Together the rows fix the limits: the slogan bounds are
// exclusive, so 1591x671 and 1699x749 pass while a width of 1590 or 1700, or a height of 670 or
// 750, fails. The staff photo bounds are inclusive, from 225x150 up to 250x170, and one pixel
// beyond on any side fails.
TEST(RegistraRules, PictureWindowsAndAddresses) {
  struct {
    QSize size;
    bool slogan, staff;
  } cases[] = {
      {{1591, 671}, true, false},   {{1590, 700}, false, false}, {{1700, 700}, false, false},
      {{1650, 670}, false, false},  {{1650, 750}, false, false}, {{1699, 749}, true, false},
      {{225, 150}, false, true},    {{250, 170}, false, true},   {{224, 160}, false, false},
      {{251, 160}, false, false},   {{230, 149}, false, false},  {{230, 171}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SloganSizeAccepted(c.size), c.slogan) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(StaffPhotoSizeAccepted(c.size), c.staff) << c.size.width() << "x" << c.size.height();
  }
  // The limit itself still passes: 204800 bytes is 200 * 1024, and one byte more is refused.
  EXPECT_TRUE(LogoSizeAccepted(204800));
  EXPECT_FALSE(LogoSizeAccepted(204801));
  // Capitals become lower case, while the space and the dot are dropped rather than replaced, so
  // the words run together.
  EXPECT_EQ(CleanStudioUrl("Studio Rossi.Roma"), "studiorossiroma");
  EXPECT_EQ(CleanStudioUrl("A*#%<>[]@+'b"), "ab");
}

// Each case damages one good record and expects the first message that applies, with an empty text
// meaning accepted. The order shows where two faults meet: clearing the password also breaks the
// match with its repetition, yet the missing password is reported, and an empty e-mail comes
// before a wrong repetition.
TEST(RegistraRules, SignUpChecksInOrder) {
  // The password and its repetition, the second and last values, must start out equal, or the
  // mismatch would show up in cases meant to pass.
  const TStudioSignUp good{"studio", "12345678", "a@b.it", "01234567890", "Mario", "Rossi", "12345678"};
  struct {
    std::function<void(TStudioSignUp&)> change;
    const char* error;
  } cases[] = {
      {[](TStudioSignUp&) {}, ""},
      {[](TStudioSignUp& s) { s.user.clear(); }, "Inserire username"},
      {[](TStudioSignUp& s) { s.pwd.clear(); }, "Inserire password"},
      {[](TStudioSignUp& s) { s.pwd = s.confirm = "1234567"; }, "Password troppo corta"},
      {[](TStudioSignUp& s) { s.email.clear(); s.confirm = "x"; }, "Inserire email"},
      {[](TStudioSignUp& s) { s.email = "ab.it"; }, "Email errata"},
      {[](TStudioSignUp& s) { s.piva.clear(); }, "Inserire Partita Iva o Codice Fiscale"},
      {[](TStudioSignUp& s) { s.piva = "012345678901"; }, "Partita Iva o Codice Fiscale errati"},
      {[](TStudioSignUp& s) { s.piva = "RSSMRA80A01H501U"; }, ""},
      {[](TStudioSignUp& s) { s.nome.clear(); }, "Inserire nome referente"},
      {[](TStudioSignUp& s) { s.cognome.clear(); }, "Inserire cognome referente"},
      {[](TStudioSignUp& s) { s.confirm = "87654321"; }, "Password non coincidente"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    TStudioSignUp s = good;
    c.change(s);
    EXPECT_EQ(StudioSignUpError(s), QString::fromUtf8(c.error));
  }
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class Registra : public RegistraTest {};

// One window goes through all the endings. The successful reply has to be the last case, because
// the refusals before it expect Action2 disabled and the button still reading Login.
TEST_F(Registra, LogInEndings) {
  start();
  // empty boxes: no request, the password message wins
  dlg->Edit1->clear();
  dlg->Edit2->clear();
  dlg->ActionLoginExecute();
  EXPECT_EQ(dlg->LabelError->text(), "Inserire password");
  dlg->Edit2->setText("x");
  dlg->ActionLoginExecute();
  EXPECT_EQ(dlg->LabelError->text(), "Inserire username");
  // Both attempts with an empty box must stop before the network, so the server has seen no log-in
  // so far.
  EXPECT_TRUE(cloud.requests("/studios/login.json").isEmpty());

  struct {
    QByteArray reply;
    const char* line;
    bool in;
  } cases[] = {
      {R"({"codice":11,"response_message":"utente sconosciuto"})", "Errore n. 11: utente sconosciuto", false},
      {"", "Connessione non disponibile", false},
      {R"({"codice":10,"dati":[{"user_studio":"studio1","id_web_studio":"S1"}]})", "Login effettuato con successo", true},
  };
  for (const auto& c : cases) {
    // The reply is set before login(), which returns once the attempt has ended. Code 10 counts as
    // success here although it is not zero, while 11 is a refusal, and an empty body is reported
    // as a missing connection.
    loginReply = c.reply;
    ASSERT_TRUE(login());
    EXPECT_EQ(dlg->LabelError->text(), c.line);
    EXPECT_EQ(dlg->Action2->isEnabled(), c.in) << c.line;
    EXPECT_EQ(dlg->cxBtnLogin->text(), c.in ? "Logout" : "Login");
    // isHidden tells whether the label itself was hidden; isVisible would also be false merely
    // because the window is not shown.
    EXPECT_EQ(dlg->LabelReg->isHidden(), c.in);
    EXPECT_TRUE(dlg->ActionLogin->isEnabled());
  }
  const json::Object sent = lastBody("/studios/login.json");
  EXPECT_EQ(sent.S("user_studio"), "studio1");
  EXPECT_EQ(sent.S("pwd_studio"), "pw1");
  // The queue lock is taken for the length of a log-in, so it must be free again after the last
  // ending, or sending would stay blocked.
  EXPECT_FALSE(CloudQueueLock().held());
}

// The fixture's account is studio1. Logging in as the same practice leaves the stored row alone,
// and logging in as studio2 rewrites it whole: user, password, identifier, e-mail and tax number.
TEST_F(Registra, TheStoredAccountIsReplacedOnlyForAnotherPractice) {
  start();
  ASSERT_TRUE(login());
  EXPECT_EQ(dlg->LabeledEdit7->text(), "100.00");
  EXPECT_EQ(dlg->LabeledEdit8->text(), "50.00");
  EXPECT_EQ(dlg->LabeledEdit9->text(), "50.00");
  EXPECT_FALSE(dlg->LabeledEdit6->text().isEmpty());
  EXPECT_EQ(dlg->LabelTynyUrl->text(), "https://s1.example/rossi");
  EXPECT_FALSE(dlg->Edit1->isEnabled());
  EXPECT_EQ(storedAccount().S("email"), "");  // the same practice: the stored row is left as it was

  dlg->ActionLogoutExecute();
  // Log-out empties the account in memory but keeps both boxes filled, so the two have to be
  // checked apart.
  EXPECT_TRUE(RecordStudio().LOGIN_STUDIO.isEmpty());
  EXPECT_EQ(dlg->Edit1->text(), "studio1");
  EXPECT_EQ(dlg->Edit2->text(), "pw1");  // a new log-in needs only the button
  EXPECT_FALSE(dlg->Action2->isEnabled());

  loginReply = R"({"codice":0,"dati":[{"user_studio":"studio2","id_web_studio":"S2","email":"b@x.it","piva":"98765432109"}]})";
  ASSERT_TRUE(login("studio2", "pw2"));
  const json::Object stored = storedAccount();
  EXPECT_EQ(stored.S("usr"), "studio2");
  // The reply carries no password, so the stored one can only be the text typed in the box.
  EXPECT_EQ(stored.S("pwd"), "pw2");
  EXPECT_EQ(stored.S("id"), "S2");
  EXPECT_EQ(stored.S("email"), "b@x.it");
  // The server calls this value piva, the stored account iva.
  EXPECT_EQ(stored.S("iva"), "98765432109");
  EXPECT_EQ(RecordStudio().LOGIN_STUDIO, "studio2");
}

TEST_F(Registra, ClosingIsRefusedWhileTheLogInRuns) {
  start();
  // Holds the server's answer back until the test sets it, so the log-in is certainly still
  // running during the checks. It is atomic because the handler keeps reading it while the test
  // goes on.
  std::atomic<bool> release{false};
  route("/studios/login.json", [&](const lmtest::FakeRequest&, const json::Object&) {
    while (!release) QThread::msleep(10);
    return lmtest::FakeReply::json(loginReply);
  });
  dlg->show();
  dlg->Edit1->setText("studio1");
  dlg->Edit2->setText("pw1");
  dlg->ActionLoginExecute();
  ASSERT_TRUE(dlg->LoggingIn());
  EXPECT_TRUE(CloudQueueLock().held());
  // Escape ends in reject() and the title bar in close(). These are separate ways out of a dialog,
  // and each must be refused while the log-in runs.
  dlg->reject();
  EXPECT_TRUE(dlg->isVisible());
  dlg->close();
  EXPECT_TRUE(dlg->isVisible());
  // The reply must be released before the wait, which would otherwise run out its 15 seconds. The
  // wait also lets the handler finish with the local variables it holds by reference.
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dlg->LoggingIn(); }, 15000));
  EXPECT_FALSE(CloudQueueLock().held());
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(Registra, ForgettingTheLogInDeletesTheStoredAccount) {
  start();
  ui::ScriptedPrompter p;
  // The answers are used in order: the first click gets No and must leave the stored account, the
  // second gets Yes and deletes it together with the boxes and the account in memory.
  p.answer(ui::Button::No).answer(ui::Button::Yes);
  dlg->LabelCancLoginClick();
  EXPECT_FALSE(storedAccount().isNull());
  dlg->LabelCancLoginClick();
  EXPECT_TRUE(storedAccount().isNull());
  EXPECT_TRUE(dlg->Edit1->text().isEmpty());
  EXPECT_TRUE(RecordStudio().LOGIN_STUDIO.isEmpty());
  EXPECT_EQ(p.texts().value(0), "Cancellare le informazioni di login?");
}

// Recovery has two steps on the server, the confirmation of the account and then a log-in. The
// three runs stop at the first step, stop at the second, and pass both; only the last may change
// the stored account.
TEST_F(Registra, RecoveryStoresOnlyFromAnAcceptedLogIn) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  auto recover = [this](const QString& user, const QString& pwd, const QString& code) {
    // The handler is armed before the click, since the click opens the dialog and the checks after
    // recover() need it already filled and closed. The texts are copied into the handler because
    // it runs later, when the dialog appears.
    whenShown<TWebClientRecuperaDlg>([=](TWebClientRecuperaDlg* r) {
      r->Edit1->setText(user);
      r->Edit2->setText(pwd);
      r->Edit3->setText(code);
      r->OKBtn->click();
    });
    dlg->LabelRecuperaClick();
  };
  const json::Object before = storedAccount();
  // refused confirmation
  reply("/studios/conferma_account.json", R"({"codice":15,"message":"codice errato"})");
  recover("nuovo", "pwnuovo", "S9");
  EXPECT_EQ(p.texts().last(), "Codice n. 15: codice errato");
  // confirmed, but the log-in refused: nothing stored (an empty identifier was stored before)
  reply("/studios/conferma_account.json", R"({"codice":0})");
  loginReply = R"({"codice":12,"response_message":"account sospeso"})";
  recover("nuovo", "pwnuovo", "S9");
  // The wording tells which step refused: the confirmation reports "Codice n.", the log-in "Errore
  // n.".
  EXPECT_EQ(p.texts().last(), "Errore n. 12: account sospeso");
  EXPECT_EQ(storedAccount().S("usr"), before.S("usr"));
  // S1 is still the fixture's identifier; neither the typed S9 nor an empty one may have replaced
  // it.
  EXPECT_EQ(storedAccount().S("id"), "S1");
  // confirmed and logged in: stored, the page filled
  loginReply = R"({"codice":0,"dati":[{"user_studio":"nuovo","id_web_studio":"S9","email":"n@x.it","piva":"11111111111","nome":"Anna"}]})";
  recover("nuovo", "pwnuovo", "S9");
  const json::Object stored = storedAccount();
  EXPECT_EQ(stored.S("usr"), "nuovo");
  EXPECT_EQ(stored.S("pwd"), "pwnuovo");
  EXPECT_EQ(stored.S("id"), "S9");
  EXPECT_EQ(stored.S("iva"), "11111111111");
  EXPECT_EQ(dlg->Nome->text(), "Anna");
  const json::Object body = lastBody("/studios/conferma_account.json");
  // The third box travels as the practice identifier, the first as the user name.
  EXPECT_EQ(body.S("id_web_studio"), "S9");
  EXPECT_EQ(body.S("user_studio"), "nuovo");
}

TEST_F(Registra, TheRecoveryDialogClosesWithOkOnlyWhenFilled) {
  start();
  TWebClientRecuperaDlg r;
  r.show();
  r.Edit1->setText("u");
  r.Edit2->setText("p");
  r.OKBtn->click();
  // With the third box empty, OK must leave the dialog open, so the caller never receives half an
  // account.
  EXPECT_TRUE(r.isVisible());
  r.Edit3->setText("c");
  // The e-mail button depends on the fourth box alone: the three log-in boxes are filled at this
  // point and it is still disabled.
  EXPECT_FALSE(r.Button1->isEnabled());
  r.Edit4->setText("01234567890");
  EXPECT_TRUE(r.Button1->isEnabled());
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  reply("/studios/recupera_dati.json", R"({"codice":0})");
  r.Button1->click();
  EXPECT_TRUE(p.texts().last().startsWith("Email con i dati inviata correttamente"));
  EXPECT_EQ(lastBody("/studios/recupera_dati.json").S("piva"), "01234567890");
  // The request for the data goes out with the tax number and without the user name, although that
  // box is filled, since the user may have forgotten it.
  EXPECT_FALSE(lastBody("/studios/recupera_dati.json").has("user_studio"));
  r.OKBtn->click();
  EXPECT_FALSE(r.isVisible());
  EXPECT_EQ(r.result(), QDialog::Accepted);
  // Cancel has to work with every box empty; the check for filled boxes belongs to OK only.
  TWebClientRecuperaDlg empty;
  empty.show();
  empty.CancelBtn->click();
  EXPECT_FALSE(empty.isVisible());
}

TEST_F(Registra, TheSendLogOfThisWorkstationIsCleared) {
  start();
  IWebClientCreaLog* ops = GetWebClientCreaLog();
  json::Object result;
  ops->CreaLogMess(obj(R"({"id_web_paz":"P1","testo":"a"})"), result);
  ops->CreaLogMess(obj(R"({"id_web_paz":"P2","testo":"b"})"), result);
  ASSERT_EQ(queueRows("ID_WEBLOG").size(), 2);
  DMWClient().verificaconfig();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // A second window is built after the two rows are queued, so its log buttons appear on show.
  // Clearing the log must empty the queue and then hide each of those buttons, as nothing is left
  // to act on.
  TWebClientRegistraDlg w;
  w.Edit2->clear();  // no log-in on show
  w.show();
  EXPECT_TRUE(w.LabelLog[0]->isVisible());
  w.LabelLog[1]->click();
  EXPECT_TRUE(queueRows("ID_WEBLOG").isEmpty());
  EXPECT_EQ(p.texts().last(), "Log cancellati");
  for (QPushButton* b : w.LabelLog) EXPECT_FALSE(b->isVisible());
  EXPECT_FALSE(w.ButtonEstLm->isVisible());  // outside the main program
}

TEST_F(Registra, SignUpFromTheWindowStoresTheNewAccountAndLogsIn) {
  start();
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // The user name "preso" is refused with code 11; any other is accepted with code 10, and the
  // message field then carries the new practice identifier.
  route("/studios/registra.json", [](const lmtest::FakeRequest&, const json::Object& b) {
    if (b.S("user_studio") == "preso") return lmtest::FakeReply::json(R"({"codice":11,"response_message":"username in uso"})");
    return lmtest::FakeReply::json(R"({"codice":10,"message":"S77"})");
  });
  loginReply = R"({"codice":0,"dati":[{"user_studio":"nuovo","id_web_studio":"S77"}]})";
  auto fill = [](TStudioRegistraDlg* r, const QString& user) {
    r->LabeledEdit1->setText(user);
    r->LabeledEdit2->setText("segreta12");
    r->LabeledEdit5->setText("segreta12");
    r->LabeledEdit3->setText("n@x.it");
    r->LabeledEdit4->setText("01234567890");
    r->LabeledEdit6->setText("Anna");
    r->LabeledEdit7->setText("Bianchi");
  };
  // The handler drives one dialog through two attempts: a refusal must leave it open with the
  // error shown, so that the corrected data can be sent from the same window.
  whenShown<TStudioRegistraDlg>([&](TStudioRegistraDlg* r) {
    fill(r, "preso");
    r->OKBtn->click();
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(r->LabelError->text(), "codice n. 11: username in uso");
    fill(r, "nuovo");
    r->OKBtn->click();
  });
  dlg->LabelRegClick();
  // A successful sign-up starts a log-in by itself, which ends later; the stored account and the
  // button are checked only after it.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dlg->LoggingIn(); }, 15000));
  EXPECT_EQ(storedAccount().S("usr"), "nuovo");
  EXPECT_EQ(storedAccount().S("id"), "S77");
  // The log-in reply has no tax number, so this value must come from the sign-up form.
  EXPECT_EQ(storedAccount().S("iva"), "01234567890");
  EXPECT_TRUE(p.texts().contains("Registrazione avvenuta con successo"));
  EXPECT_EQ(dlg->cxBtnLogin->text(), "Logout");
  const json::Object sent = lastBody("/studios/registra.json");
  EXPECT_EQ(sent.S("nome"), "Anna");
  EXPECT_EQ(sent.S("cognome"), "Bianchi");
  EXPECT_EQ(sent.S("piva"), "01234567890");
}

TEST_F(Registra, TheTextEditorAddsTodayOnAnEmptyText) {
  start();
  TMemoEditDlg m;
  m.Action1->trigger();
  // The expected text uses the same default locale as the editor, so the test holds on machines
  // with other date formats. The trailing space and the cursor after it let the user type on at
  // once.
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + " ";
  EXPECT_EQ(m.Memo1->toPlainText(), today);
  EXPECT_EQ(m.Memo1->textCursor().position(), today.size());
}

// Both helpers open their own connection to the configuration file, so they see what the dialog
// has really committed and not what it merely holds in memory.
class Options : public RegistraTest {
protected:
  void storeSincro(const QString& flags) {
    cfgtest::Conn c(configPath);
    db::Query q(&c.db, &c.tr);
    q.setSQL("update WEBACCOUNT set WEB_SINCRONIZZA = :S, WEB_AG = :A");
    q.bind("S", flags);
    // An encrypted "{}" stands for an agenda list with no entries, which the dialog is expected to
    // turn into a null column.
    q.bind("A", EncryptString("{}").toLatin1());
    q.execute();
    // Without the commit the dialog's own connection would not see these values.
    c.tr.commit();
  }
  QString stored(const QString& column) {
    // A column name cannot be a bound parameter, so it is joined into the statement. A null column
    // comes back as the text "<null>".
    cfgtest::Conn c(configPath);
    return c.rows("select " + column + " from WEBACCOUNT").value(0);
  }
};

TEST_F(Options, SwitchesKeepTheRecallsSwitchAndTheAgendaListIsStored) {
  prepare();
  storeSincro("111111");
  GetWebClientCreaLog();
  TLMConfigDlg o;
  o.show();
  EXPECT_TRUE(o.GroupBoxSincro->isEnabled());
  for (QCheckBox* c : o.CBSincro) EXPECT_TRUE(c->isChecked());
  EXPECT_EQ(o.ListBoxAg->count(), 0);
  EXPECT_EQ(stored("WEB_AG"), "<null>");  // "{}" cleared
  EXPECT_EQ(stored("WEB_SINCRONIZZA"), "111111");  // showing stores nothing
  o.CBSincro[2]->click();
  // The box at index 2 changes only the character at index 2, from "111111" to "110111"; the other
  // flags must come through the rewrite unchanged.
  EXPECT_EQ(stored("WEB_SINCRONIZZA"), "110111");
  o.CBTipoInvio->setCurrentIndex(1);
  // Qt emits activated only when the user makes the choice, not for setCurrentIndex, so the signal
  // is sent by hand. The spin box needs no such help, as setValue emits valueChanged.
  emit o.CBTipoInvio->activated(1);
  o.SpinEdit1->setValue(30);
  EXPECT_EQ(stored("WEB_TIPOINVIO") + "|" + stored("WEB_TIME_SYNC"), "1|30");
  for (QPushButton* b : {o.BtSvcInstallCloud, o.BtSvcUnInstallCloud, o.BtnSvcStartCloud, o.BtnSvcStopCloud})
    EXPECT_FALSE(b->isEnabled());

  // Armed before the add button is clicked, because the chooser opens inside that click. Host and
  // file are then joined as "host:path" into one list entry.
  whenShown<TOpenDatabaseDlg>([](TOpenDatabaseDlg* c) {
    EXPECT_TRUE(c->GroupBox1->isHidden());
    c->SetRadioIndex(0);
    c->RadioGroup1Click();
    c->EditHost->setText("server");
    c->EditFile->setText("c:\\agende\\agenda2.gdb");
    c->ComboBoxProt->setCurrentIndex(0);
    c->accept();
  });
  o.SpeedButtonAdd->click();
  ASSERT_EQ(o.ListBoxAg->count(), 1);
  EXPECT_EQ(o.ListBoxAg->item(0)->text(), "server:c:\\agende\\agenda2.gdb");
  // The list is stored encrypted, so it must be decrypted before it can be compared.
  EXPECT_EQ(DecryptString(stored("WEB_AG")), "server:c:\\agende\\agenda2.gdb");
  o.SpeedButtonDel->click();  // nothing selected
  EXPECT_EQ(o.ListBoxAg->count(), 1);
  o.ListBoxAg->setCurrentRow(0);
  o.SpeedButtonDel->click();
  EXPECT_EQ(o.ListBoxAg->count(), 0);
  // Removing the last entry writes null again rather than an encrypted empty text.
  EXPECT_EQ(stored("WEB_AG"), "<null>");
}

TEST_F(Options, WithoutAPracticeEverySettingStaysDisabled) {
  // The flag must be set before prepare(), which sets up the data without an account to log in
  // with.
  withCredentials = false;
  prepare();
  GetWebClientCreaLog();
  TLMConfigDlg o;
  o.show();
  EXPECT_FALSE(o.GroupBoxSincro->isEnabled());
  EXPECT_FALSE(o.CBTipoInvio->isEnabled());
  EXPECT_FALSE(o.SpinEdit1->isEnabled());
  EXPECT_FALSE(o.SpeedButtonAdd->isEnabled());
  EXPECT_EQ(o.ListBoxAg->count(), 0);
}

TEST_F(Options, TheChooserTakesNetworkPathsAndRefusesARemoteWithoutHost) {
  prepare();
  // The chooser is created without a parent, so the test owns it and has to delete it.
  std::unique_ptr<TOpenDatabaseDlg> c(TLMConfigDlg::NewDatabaseChooser(nullptr));
  // The network path is taken apart: the first part becomes the host, the one-letter share "c"
  // becomes the drive "c:", and the rest stays as the path. Choice 0, the remote one, is selected
  // along with it.
  c->ShowChosenPath("\\\\server\\c\\agende\\agenda2.gdb");
  EXPECT_EQ(c->RadioIndex(), 0);
  EXPECT_EQ(c->EditHost->text(), "server");
  EXPECT_EQ(c->EditFile->text(), "c:\\agende\\agenda2.gdb");
  EXPECT_EQ(c->ProtocolIndex(), 0);
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  c->EditHost->clear();
  // The close check is called directly with the result the dialog would end with. A remote file
  // needs a host, a local one (choice 1) does not, and an empty file name is refused even for a
  // local one.
  EXPECT_FALSE(c->FormCloseQuery(QDialog::Accepted));
  c->SetRadioIndex(1);
  c->RadioGroup1Click();
  EXPECT_TRUE(c->FormCloseQuery(QDialog::Accepted));
  c->EditFile->clear();
  EXPECT_FALSE(c->FormCloseQuery(QDialog::Accepted));
}

// The library's window seams, reached through the export as the host reaches them.
TEST_F(Registra, TheExportOpensTheWindowsOfTheAccount) {
  start();
  QLibrary lib(QCoreApplication::applicationDirPath() + "/lib" + kWebClientLibrary + ".so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  // resolve() gives an untyped function pointer, so the type in the cast must match the exported
  // function exactly; the compiler cannot check it.
  auto get = reinterpret_cast<TGetWebClientCreaLog>(lib.resolve(kWebClientExport));
  IWebClientCreaLog* ops = get();

  // the management window, modal: logs in on show with the stored account
  bool loggedIn = false;
  whenShown<TWebClientRegistraDlg>([&loggedIn](TWebClientRegistraDlg* w) {
    EXPECT_EQ(w->Edit1->text(), "studio1");
    // The wait keeps events running inside the handler, so the log-in can finish. It must end
    // before reject() below, since the window refuses to close while logging in.
    loggedIn = QTest::qWaitFor([w] { return w->cxBtnLogin->text() == "Logout"; }, 15000);
    w->ActionConfigStudio->trigger();
    EXPECT_EQ(w->PageControl->currentWidget(), w->TabSheetStudio);
    w->reject();
  });
  ops->RegistraStudio(true, true);
  EXPECT_TRUE(loggedIn);

  // sign-up for the settings page: the typed values come back, nothing is stored
  reply("/studios/registra.json", R"({"codice":0,"message":"S5"})");
  whenShown<TStudioRegistraDlg>([](TStudioRegistraDlg* r) {
    r->LabeledEdit1->setText("nuovo");
    r->LabeledEdit2->setText("segreta12");
    r->LabeledEdit5->setText("segreta12");
    r->LabeledEdit3->setText("n@x.it");
    r->LabeledEdit4->setText("RSSMRA80A01H501U");
    r->LabeledEdit6->setText("A");
    r->LabeledEdit7->setText("B");
    r->OKBtn->click();
  });
  // Starts out null, so a value after the call proves that the dialog was accepted and its texts
  // were handed back.
  json::Object typed;
  ops->DialogoRegistraStudio(typed);
  ASSERT_FALSE(typed.isNull());
  EXPECT_EQ(typed.S("usr"), "nuovo");
  EXPECT_EQ(typed.S("iva"), "RSSMRA80A01H501U");
  EXPECT_EQ(storedAccount().S("usr"), "studio1");

  // recovery: the full dialog; the account closing: the e-mail part hidden
  reply("/studios/conferma_account.json", R"({"codice":0,"dati":[{"id_web_studio":"S1","email":"s@x.it"}]})");
  whenShown<TWebClientRecuperaDlg>([](TWebClientRecuperaDlg* r) {
    EXPECT_FALSE(r->Edit4->isHidden());
    r->Edit1->setText("studio1");
    r->Edit2->setText("pw1");
    r->Edit3->setText("S1");
    r->OKBtn->click();
  });
  json::Object recovered;
  ops->RecuperaLogin(recovered);
  EXPECT_EQ(recovered.S("usr"), "studio1");
  // The e-mail was not typed anywhere; it comes from the confirmation's reply and is merged with
  // the typed user name.
  EXPECT_EQ(recovered.S("email"), "s@x.it");

  ui::ScriptedPrompter p;
  // Closing the account asks a question, and the scripted Yes lets it go on to the delete request.
  p.answer(ui::Button::Yes);
  reply("/studios/delete.json", R"({"codice":0})");
  whenShown<TWebClientRecuperaDlg>([](TWebClientRecuperaDlg* r) {
    EXPECT_TRUE(r->Edit4->isHidden());
    r->Edit1->setText("studio1");
    r->Edit2->setText("pw1");
    r->Edit3->setText("S1");
    r->OKBtn->click();
  });
  json::Object closed;
  ops->CancellaLogin(closed);
  EXPECT_EQ(closed.I("codice"), 0);
  EXPECT_EQ(lastBody("/studios/delete.json").S("id_web_studio"), "S1");
}

}  // namespace
