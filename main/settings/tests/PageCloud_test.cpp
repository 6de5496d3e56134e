// The cloud page of the settings dialog on a started data module with the real
// cloud library against the HTTPS fake: reading the practice row, the log-in
// check and its refusals, saving and its guards, the patient-area options,
// registration, recovery and removal of the log-in (the library's own windows
// answered by a stand-in here), the agenda list and the web address.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "../../cloudlink/tests/CloudLinkFixture.h"
#include "CloudRules.h"
#include "DMDialogs.h"
#include "ImpostazioniDlg.h"
#include "MemDataSet.h"
#include "PageCloud.h"
#include "SettingsRules.h"
#include "SecretStore.h"
#include "Encryption.h"

namespace {

// The library's registration, recovery and account-closing windows answered by
// the test (PageCloudLibrary_test drives the library's own dialogs).
class AnsweringLink : public cltest::TRecordingCloudLink {
public:
  using TRecordingCloudLink::TRecordingCloudLink;
  // Each object is returned as the result of one window. Left empty, it acts like a window that
  // was cancelled; a test fills it just before the click that asks for it.
  json::Object registration, recovery, closing;
  json::Object DialogoRegistraStudio() override { return registration; }
  json::Object RecuperaLogin() override { return recovery; }
  json::Object CancellaLogin() override { return closing; }
};

// The hour limits are texts ("24", "48") while the day counts are plain numbers (30, 60, 90), so
// reading this reply exercises both forms. Tests derive other replies from it by replacing quoted
// values.
const char* const kLoginOk =
    R"({"codice":0,"response_message":"ok","dati":[{"user_studio":"studio1","piva":"01234567890","email":"s@x.it",)"
    R"("id_web_studio":"S1","url_studio_completo":"https://studio1.example","ore_limite_annullamento_appuntamento":"24",)"
    R"("ore_limite_conferma_appuntamento":"48","gg_cancellazione_appuntamenti":30,"gg_cancellazione_documenti":60,)"
    R"("gg_cancellazione_messaggi":90,"area_prestazioni":true,"area_pagamenti":false,"area_appuntamenti":true,)"
    R"("area_cicli_cure":false,"area_diario":true,"area_documenti":true,"area_messaggi":false,)"
    R"("push_modifica_appuntamento":true,"push_nuovo_documento":false,"push_nuovo_appuntamento":true,)"
    R"("push_promozioni":false,"push_notizie":false,"push_nuovo_messaggio":true}]})";

class CloudPage : public cltest::CloudLinkTest {
protected:
  // Not owned: the object belongs to the unique_ptr that makeLink returns, and the pointer is null
  // until makeLink has been called.
  AnsweringLink* link = nullptr;
  std::unique_ptr<TImpostazioniDlg> dlg;
  TPageCloud* page = nullptr;
  // The handler reads loginReply and editReply through this at the time of each request, so a test
  // can change the server's answer between two clicks.
  QByteArray loginReply = kLoginOk;
  QByteArray editReply = R"({"codice":0,"response_message":"ok"})";

  void SetUp() override {
    CloudLinkTest::SetUp();
    makeLink = [this](TDMClt& d) {
      auto w = std::make_unique<AnsweringLink>(d);
      // The raw pointer is taken while w still owns the object, because returning w hands the
      // ownership on.
      link = w.get();
      return w;
    };
    handler = [this](const lmtest::FakeRequest& r) {
      if (r.path == "/studios/login.json") return lmtest::FakeReply::json(loginReply);
      if (r.path == "/studios/edit.json") return lmtest::FakeReply::json(editReply);
      return lmtest::FakeReply::json(R"({"codice":0})");
    };
  }
  void TearDown() override {
    // The dialog goes first because it holds on to the data module it was built with.
    if (dlg) {
      dlg->reject();
      dlg.reset();
    }
    if (dm) dm->ImpostazioniOpen = false;
    // The hook lives outside the fixture, so it is reset here to keep one test's answer from
    // reaching the next.
    DMDialogs().OpenDatabase = nullptr;
    CloudLinkTest::TearDown();
  }
  // The settings dialog shown on the cloud page, as the cloud command opens it.
  void open() {
    // start() has to come first, as the dialog is built on *dm. openpage is set before show(), and
    // the assertion on the current tab checks that it was followed.
    start();
    dm->ImpostazioniOpen = true;  // as the cloud command opens it
    dlg = std::make_unique<TImpostazioniDlg>(*dm);
    dlg->openpage = settingsdlg::pgCloud;
    dlg->show();
    page = dlg->PageCloud;
    ASSERT_EQ(dlg->PageControl1->currentIndex(), settingsdlg::pgCloud);
    ASSERT_TRUE(page->Loaded());
  }
  // The committed practice row, as another workstation reads it.
  QStringList row() {
    // Each row becomes one text with its columns joined by a bar in the order of the select:
    // "1|011111|0|30" means ID 1, flags 011111, sending type 0 and a period of 30.
    return cfgtest::Conn(configPath()).rows("select ID, WEB_SINCRONIZZA, WEB_TIPOINVIO, WEB_TIME_SYNC from WEBACCOUNT");
  }
  settingsdlg::TWebDati storedDati() {
    cfgtest::Conn c(configPath());
    const QByteArray bytes = c.scalar("select WEBDATI_STUDIO from WEBACCOUNT").toByteArray();
    const auto d = settingsdlg::DecodeWebDati(bytes);
    // A value that cannot be decoded is reported here, and the empty record returned instead keeps
    // the caller from reading a missing optional.
    EXPECT_TRUE(d.has_value());
    return d.value_or(settingsdlg::TWebDati{});
  }
  QString storedAgende() {
    cfgtest::Conn c(configPath());
    return settingsdlg::DecodeAgende(c.scalar("select WEB_AG from WEBACCOUNT").toByteArray());
  }
  // The practice row the test stores instead of the fixture's.
  void storeRow(const QByteArray& dati, const QString& sincro, int minutes) {
    // Call this before open(): the flag keeps the fixture from adding its own account row, and the
    // delete leaves exactly one row for the page to read.
    withAccount = false;
    cfgtest::Conn c(configPath());
    c.exec("delete from WEBACCOUNT");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA, WEB_TIME_SYNC) "
             "values (1, :D, 1, :S, :T)");
    // The credentials are bound as raw bytes, so a test can store a value that does not decode at
    // all.
    q.bind("D", dati);
    q.bind("S", sincro);
    q.bind("T", minutes);
    q.execute();
    // Without the commit, the page's own connection would not see the row.
    c.tr.commitRetaining();
  }
  // Gives the boxes as digits in the order of CBSincro, 1 for ticked, so a whole state compares
  // with one text such as "110101".
  QString checks() const {
    QString s;
    for (QCheckBox* c : page->CBSincro) s += c->isChecked() ? '1' : '0';
    return s;
  }
};

// The text is not simply padded with zeros: an empty one gives the defaults 110001, "11010" gains
// a ticked sixth box, and "101" becomes 101100. A full six characters are taken as they are, and a
// seventh is ignored.
TEST(CloudRules, SincronizzaAndPeriodAsRead) {
  // stored WEB_SINCRONIZZA -> the six boxes (nothing read past the text's end)
  const std::pair<const char*, const char*> cases[] = {
      {"", "110001"}, {"11010", "110101"}, {"101", "101100"}, {"010101", "010101"}, {"1111111", "111111"}};
  for (const auto& [stored, boxes] : cases) {
    const QString flags = settingsdlg::ReadSincronizza(QString::fromLatin1(stored));
    QString shown;
    for (int i = 0; i < 6; ++i) shown += settingsdlg::SincronizzaFlag(flags, i) ? '1' : '0';
    EXPECT_EQ(shown, QString::fromLatin1(boxes)) << stored;
  }
  // A stored period of 0 is read as 15 minutes; a value such as 7 passes unchanged.
  EXPECT_EQ(settingsdlg::ReadTimeSync(0), 15);
  EXPECT_EQ(settingsdlg::ReadTimeSync(7), 7);
}

// 10 is the last accepted code and 11 the first refused one. A number given as text, "3", counts
// as a number, while a text that is not numeric or a missing code is a refusal.
TEST(CloudRules, AnswersCountAsSuccessOnlyWithACodeBelow11) {
  const std::pair<const char*, bool> cases[] = {{R"({"codice":0})", true},   {R"({"codice":10})", true},
                                                {R"({"codice":11})", false}, {R"({"codice":"3"})", true},
                                                {R"({"codice":"x"})", false}, {R"({"response_message":"a"})", false},
                                                {R"({})", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(settingsdlg::CloudAnswerOk(json::parseObject(text)), ok) << text;
  EXPECT_FALSE(settingsdlg::CloudAnswerOk(json::Object()));
  // An empty object stands for no answer at all and has a message of its own, as there is no
  // response text to show.
  EXPECT_EQ(settingsdlg::CloudRefusal(json::Object()), "Nessuna risposta da Curanimbus");
}

TEST_F(CloudPage, ReadsTheStoredRow) {
  // The short flags and the zero period are chosen because both are shown differently from how
  // they are stored: 11010 appears as 110101, and 0 as 15.
  storeRow(settingsdlg::EncodeWebDati({"studio1", "pw1", "S1", "s@x.it", "0123"}), "11010", 0);
  open();
  EXPECT_TRUE(page->CBAbilita->isChecked());
  EXPECT_EQ(page->EditUser->text(), "studio1");
  EXPECT_TRUE(page->GroupDati->isEnabled());
  EXPECT_FALSE(page->LabelCancLogin->isHidden());
  EXPECT_EQ(checks(), "110101");
  EXPECT_EQ(page->SpinEditCloud->value(), 15);
  EXPECT_EQ(page->ComboTipoInvio->currentIndex(), 1);
  EXPECT_EQ(link->RecStudio.id_web, "S1");
  EXPECT_EQ(page->guard(), 1);
  // The row still holds 11010 and 0, so filling the controls with the adjusted values did not set
  // off a save.
  EXPECT_TRUE(row().join('|').contains("11010|1|0")) << "reading writes nothing back";
}

TEST_F(CloudPage, UndecipherableCredentialsAreReportedAndNothingIsWritten) {
  storeRow("not a cipher text", "", 5);
  open();
  EXPECT_TRUE(shown("non sono leggibili")) << promptTexts();
  EXPECT_TRUE(page->EditUser->text().isEmpty());
  EXPECT_FALSE(page->GroupDati->isEnabled());
  EXPECT_TRUE(page->LabelCancLogin->isHidden());
  EXPECT_EQ(checks(), "110001");
  // With no readable account, the third box is disabled as well as unticked.
  EXPECT_FALSE(page->CBSincro[2]->isEnabled());
  prompter.clear();
  // Changing the period triggers a save, which stops with one message because the unreadable row
  // gave no practice identifier. The original bytes must then still be in the table.
  page->SpinEditCloud->setValue(30);  // no practice identifier
  EXPECT_EQ(prompter.texts(), QStringList{"Prima di salvare eseguire un Verifica Stato"});
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select WEBDATI_STUDIO from WEBACCOUNT").toByteArray(),
            QByteArray("not a cipher text"));
}

TEST_F(CloudPage, LoginCheckFillsOptionsAndAddress) {
  open();
  page->cxBtnLogin->click();
  EXPECT_TRUE(page->loginChecked()) << promptTexts();
  EXPECT_FALSE(page->cxBtnLogin->isEnabled());
  EXPECT_TRUE(page->cxBtnLogin2->isHidden());
  EXPECT_TRUE(page->BtnUrl->isEnabled());
  EXPECT_EQ(page->urlStudio(), "https://studio1.example");
  ds::MemDataSet& o = *page->kbmMemCloud;
  // The option fields have shorter names than the reply: ore_limite_annullamento_appuntamento
  // arrives here as ore_limite_annullamento_app, and its text "24" reads as the integer 24.
  EXPECT_EQ(o.fieldByName("ore_limite_annullamento_app").asInteger(), 24);
  EXPECT_EQ(o.fieldByName("ore_limite_conferma_app").asInteger(), 48);
  EXPECT_EQ(o.fieldByName("gg_cancellazione_messaggi").asInteger(), 90);
  EXPECT_TRUE(o.fieldByName("area_prestazioni").asBoolean());
  EXPECT_FALSE(o.fieldByName("area_pagamenti").asBoolean());
  EXPECT_TRUE(o.fieldByName("push_nuovo_messaggio").asBoolean());
  EXPECT_EQ(link->RecStudio.PIVA_STUDIO, "01234567890");
  const auto sent = bodies("/studios/login.json");
  ASSERT_FALSE(sent.isEmpty());
  // The user and password sent are those of the stored row, as nothing was typed on the page.
  EXPECT_EQ(sent.last().S("user_studio"), "studio1");
  EXPECT_EQ(sent.last().S("pwd_studio"), "pw1");
}

TEST_F(CloudPage, RefusedOrBrokenLoginAnswersKeepEverything) {
  // The last two cases are the subtle ones: a reply without a code is refused although it is valid
  // JSON, and code 0 is refused too when its dati list is empty.
  const std::pair<QByteArray, const char*> cases[] = {
      {R"({"codice":11,"response_message":"Utente non valido"})", "Utente non valido"},
      {"", "errore interno del server"},
      {"<html>no</html>", "errore interno del server"},
      {R"({"response_message":"senza codice"})", "senza codice"},
      {R"({"codice":0,"dati":[]})", "senza i dati dello studio"}};
  open();
  // Taken after open(), so the comparison at the end covers only what the failed log-ins might
  // have written.
  const QStringList before = row();
  for (const auto& [reply, text] : cases) {
    loginReply = reply;
    prompter.clear();
    // The handler is called directly because its return value is checked too; a click would
    // discard it.
    EXPECT_FALSE(page->cxBtnLoginClick()) << reply.constData();
    EXPECT_TRUE(shown(QString::fromLatin1(text))) << promptTexts();
    EXPECT_FALSE(page->loginChecked());
    EXPECT_TRUE(page->cxBtnLogin->isEnabled());
    EXPECT_TRUE(page->urlStudio().isEmpty());
  }
  EXPECT_EQ(row(), before);
}

TEST_F(CloudPage, SavingWritesTheRowAndCommits) {
  open();
  page->cxBtnLogin->click();
  // All six boxes start ticked, so switching the first one off gives 011111 in the row.
  page->CBSincro[0]->click();  // off
  page->ComboTipoInvio->setCurrentIndex(0);
  page->SpinEditCloud->setValue(30);  // saves with both values
  EXPECT_EQ(row(), QStringList{"1|011111|0|30"});
  const settingsdlg::TWebDati d = storedDati();
  EXPECT_EQ(d.usr, "studio1");
  EXPECT_EQ(d.pwd, "pw1");
  EXPECT_EQ(d.id, "S1");
  EXPECT_EQ(d.email, "s@x.it");
  // The account record in the link follows the save, so the cloud code works with the new flags
  // without reading the row again.
  EXPECT_EQ(link->RecStudio.Sincronizza, "011111");
  page->SpinEditCloud->setValue(0);  // a period of 0 is not stored
  EXPECT_EQ(row(), QStringList{"1|011111|0|30"});
  // The enable box writes only ID.
  page->CBAbilita->click();
  // Only the first column differs from the row before: flags, sending type and period keep their
  // saved values while the account is disabled.
  EXPECT_EQ(row(), QStringList{"0|011111|0|30"});
  EXPECT_FALSE(page->GroupDati->isEnabled());
}

// A row enciphered by an earlier version (the key of the sources) is read, and
// stored sealed through the secret store at the next save.
TEST_F(CloudPage, CredentialsOfAnEarlierVersionAreStoredSealedAtTheNextSave) {
  const QByteArray older = TEncryption("k2m9wopa", 262144)
                               .Encrypt(R"({"usr":"studio1","pwd":"pw1","id":"S1","email":"s@x.it","iva":"0123"})")
                               .toBase64();
  storeRow(older, "11010", 0);
  open();
  EXPECT_EQ(page->EditUser->text(), "studio1");
  // The period stored as 0 is shown as 15, so 30 is a real change and triggers the save that
  // rewrites the credentials.
  page->SpinEditCloud->setValue(30);
  const QByteArray stored = cfgtest::Conn(configPath()).scalar("select WEBDATI_STUDIO from WEBACCOUNT").toByteArray();
  // The raw column is inspected for its form first; storedDati then decodes it to show that the
  // account itself survived the conversion.
  EXPECT_TRUE(secrets::IsSealed(QString::fromLatin1(stored))) << stored.data();
  const settingsdlg::TWebDati d = storedDati();
  EXPECT_EQ(d.usr, "studio1");
  EXPECT_EQ(d.pwd, "pw1");
  EXPECT_EQ(d.id, "S1");
}

TEST_F(CloudPage, EnablingWithoutUserOrIdentifierSavesNothing) {
  withAccount = false;
  open();
  EXPECT_TRUE(page->EditUser->text().isEmpty());
  page->CBAbilita->click();
  EXPECT_TRUE(row().isEmpty());
  // Ticking the box with no account stays silent, unlike a change of the period, which asks for a
  // status check first.
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
}

TEST_F(CloudPage, PatientOptionsAreSentBackWithNumbersAsTexts) {
  open();
  page->cxBtnLogin->click();
  // The save button waits for a change: filling the options from the log-in reply does not enable
  // it.
  EXPECT_FALSE(page->cxBtnLoginSalva->isEnabled());
  page->findChild<QSpinBox*>("gg_cancellazione_documenti")->setValue(45);
  page->findChild<QCheckBox*>("area_pagamenti")->click();
  EXPECT_TRUE(page->cxBtnLoginSalva->isEnabled());
  // Code 12 is above the limit for success, so the button has to stay enabled and the same changes
  // can be sent again.
  editReply = R"({"codice":12,"response_message":"Opzioni rifiutate"})";
  page->cxBtnLoginSalva->click();
  EXPECT_TRUE(shown("Codice n. 12: Opzioni rifiutate")) << promptTexts();
  EXPECT_TRUE(page->cxBtnLoginSalva->isEnabled());
  editReply = R"({"codice":0,"response_message":"ok"})";
  page->cxBtnLoginSalva->click();
  EXPECT_FALSE(page->cxBtnLoginSalva->isEnabled());
  const json::Object sent = bodies("/studios/edit.json").last();
  // The type is checked apart from the value, because the day count came as the number 60 and has
  // to go back as the text "45". The untouched hour limit goes back under the service's full name.
  EXPECT_EQ(sent.get("gg_cancellazione_documenti").type(), json::Type::String);
  EXPECT_EQ(sent.S("gg_cancellazione_documenti"), "45");
  EXPECT_EQ(sent.S("ore_limite_annullamento_appuntamento"), "24");
  EXPECT_TRUE(sent.B("area_pagamenti"));
  EXPECT_TRUE(sent.B("area_prestazioni")) << "the hidden option is sent too";
  EXPECT_EQ(sent.S("id_web_studio"), "S1");
}

TEST_F(CloudPage, RegistrationLogsInAndSaves) {
  withAccount = false;
  open();
  // Registration returns only user and password. The identifier S9 can reach the row only through
  // the log-in that the page makes next.
  link->registration = json::parseObject(R"({"usr":"nuovo","pwd":"segreta"})");
  // The quotes are part of the search text, so only whole values are replaced; the studio1 inside
  // the web address is left as it is.
  loginReply = QByteArray(kLoginOk).replace("\"S1\"", "\"S9\"").replace("\"studio1\"", "\"nuovo\"");
  page->LabelReg->click();
  EXPECT_EQ(page->EditUser->text(), "nuovo") << promptTexts();
  EXPECT_TRUE(page->loginChecked());
  EXPECT_EQ(row().size(), 1);
  const settingsdlg::TWebDati d = storedDati();
  EXPECT_EQ(d.usr, "nuovo");
  EXPECT_EQ(d.pwd, "segreta");
  EXPECT_EQ(d.id, "S9");
  // A cancelled registration changes nothing.
  link->registration = json::Object();
  // Counting requests before and after shows that a cancelled registration does not even try to
  // log in.
  const int requests = server.requests("/studios/login.json").size();
  page->LabelReg->click();
  EXPECT_EQ(server.requests("/studios/login.json").size(), requests);
}

TEST_F(CloudPage, RecoveryFillsTheAccountAndSaves) {
  withAccount = false;
  open();
  link->recovery = json::parseObject(R"({"codice":11,"response_message":"Dati non trovati"})");
  page->LabelRecupera->click();
  EXPECT_TRUE(shown("Dati non trovati"));
  EXPECT_TRUE(row().isEmpty());
  // This object has no codice and is still accepted: recovered account data is told from a refusal
  // such as the code 11 above. The page then logs in with it before the row is stored.
  link->recovery = json::parseObject(
      R"({"usr":"studio1","pwd":"pw2","piva":"01234567890","email":"s@x.it","id_web_studio":"S1"})");
  page->LabelRecupera->click();
  EXPECT_EQ(page->EditUser->text(), "studio1");
  EXPECT_TRUE(page->loginChecked()) << promptTexts();
  EXPECT_EQ(storedDati().pwd, "pw2");
  EXPECT_EQ(storedDati().id, "S1");
}

TEST_F(CloudPage, RemovingTheLoginRewritesTheRowInOneCommit) {
  storeRow(settingsdlg::EncodeWebDati({"studio1", "pw1", "S1", "s@x.it", "0123"}), "111111", 20);
  {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    // storeRow does not fill WEB_AG, so the agenda list is added here, before open() reads the
    // row.
    q.setSQL("update WEBACCOUNT set WEB_AG = :A");
    q.bind("A", settingsdlg::EncodeAgende("srv:/ag/a.gdb"));
    q.execute();
    c.tr.commitRetaining();
  }
  open();
  // The account is not closed when the service refuses.
  link->closing = json::parseObject(R"({"codice":15,"response_message":"Chiusura non permessa"})");
  page->LabelChiudiAccount->click();
  EXPECT_TRUE(shown("Chiusura non permessa"));
  // A refused closing leaves all the columns as they were, so the removal below starts from an
  // intact row.
  EXPECT_EQ(row(), QStringList{"1|111111|1|20"});
  // "Canc Info Login": ID 0, no user, the rest as the account record holds it.
  prompter.answer(ui::Button::Yes);
  page->LabelCancLogin->click();
  EXPECT_EQ(row(), QStringList{"0|111111|1|20"}) << promptTexts();
  EXPECT_TRUE(storedDati().usr.isEmpty());
  // Removal empties the user but keeps the identifier. The agenda list likewise stays in the row,
  // although the page's own list is cleared.
  EXPECT_EQ(storedDati().id, "S1");
  EXPECT_EQ(storedAgende(), "srv:/ag/a.gdb");
  EXPECT_TRUE(page->EditUser->text().isEmpty());
  EXPECT_FALSE(page->CBAbilita->isChecked());
  EXPECT_EQ(page->ListAgende->count(), 0);
}

TEST_F(CloudPage, AFailingRewriteLeavesTheRowAsItWas) {
  storeRow(settingsdlg::EncodeWebDati({"studio1", "pw1", "S1", "s@x.it", "0123"}), "111111", 20);
  // Removing the log-in sets ID to 0, so this constraint makes the database refuse exactly that
  // rewrite while the existing row with ID 1 satisfies it.
  cfg("alter table WEBACCOUNT add constraint CK_TEST_WEBACCOUNT check (ID <> 0)");
  open();
  // A row of another page posted before stays pending, neither lost nor committed.
  dm->IBImpCont->open();
  dm->IBImpCont->edit();
  dm->IBImpCont->fieldByName("MOD_BOLLO").setAsInteger(2);
  dm->IBImpCont->post();
  prompter.answer(ui::Button::Yes);
  page->LabelCancLogin->click();
  EXPECT_TRUE(shown("CK_TEST_WEBACCOUNT")) << promptTexts();
  EXPECT_EQ(row(), QStringList{"1|111111|1|20"});
  EXPECT_EQ(storedDati().usr, "studio1");
  // The controls must agree with the unchanged row: the user stays on the page and the enable box
  // stays ticked.
  EXPECT_EQ(page->EditUser->text(), "studio1");
  EXPECT_TRUE(page->CBAbilita->isChecked());
  // Another connection still reads 0, so the failed rewrite did not commit the posted 2 along with
  // it. That the value was not rolled back shows only after accept(), when the same query gives 2.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select MOD_BOLLO from IMP_CONTAB").toInt(), 0);
  dlg->accept();
  // With dlg empty, TearDown skips its reject() on a dialog that has already been accepted.
  dlg.reset();
  dm->ImpostazioniOpen = false;
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select MOD_BOLLO from IMP_CONTAB").toInt(), 2);
}

TEST_F(CloudPage, AgendaListAndWebAddress) {
  open();
  page->cxBtnLogin->click();
  // Returning true acts as a confirmed database dialog, and each click on the add button gets the
  // same host and file.
  DMDialogs().OpenDatabase = [](TDatabaseDlgData& d) {
    d.host = "srv";
    d.file = "/ag/b.gdb";
    d.protocol = 0;
    return true;
  };
  page->SPCloudAdd->click();
  // Adding the same database twice gives two entries, stored as one text with a CR LF between
  // them; the list does not merge duplicates.
  page->SPCloudAdd->click();
  ASSERT_EQ(page->ListAgende->count(), 2);
  EXPECT_EQ(storedAgende().split("\r\n").size(), 2);
  // Deletion works on the current row, so one is selected first, and the confirmation is queued
  // before the click.
  page->ListAgende->setCurrentRow(0);
  prompter.answer(ui::Button::Yes);
  page->SpeedButtonDel->click();
  EXPECT_EQ(page->ListAgende->count(), 1);
  // With one entry left, the stored text equals it exactly, with no separator remaining.
  EXPECT_EQ(storedAgende(), page->ListAgende->item(0)->text());
  // "Cambia Nome Url": the new address after the change, or the refusal.
  prompter.answerText("nuovostudio");
  // The reply to the change request carries no address. The page takes the new one from a fresh
  // log-in, so that reply has to change as well.
  loginReply = QByteArray(kLoginOk).replace("https://studio1.example", "https://nuovostudio.example");
  page->BtnUrl->click();
  EXPECT_EQ(page->urlStudio(), "https://nuovostudio.example") << promptTexts();
  editReply = R"({"codice":20,"response_message":"Indirizzo occupato"})";
  prompter.answerText("altro");
  page->BtnUrl->click();
  EXPECT_TRUE(shown("Indirizzo non disponibile:Indirizzo occupato")) << promptTexts();
  // After the refusal with code 20 the page keeps the address in force and does not show the one
  // that was typed.
  EXPECT_EQ(page->urlStudio(), "https://nuovostudio.example");
}

}  // namespace
