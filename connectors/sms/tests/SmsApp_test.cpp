// The SMS dialog against a gateway of the test's own on loopback, with a main
// window of the test's own answering "EMAILDAAGENDA".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "FakeHttpsServer.h"
#include "Folders.h"
#include "IniFile.h"
#include "Ipc.h"
#include "Json.h"
#include "ScriptedPrompter.h"
#include "SmsApp.h"
#include "TestSupport.h"
#include "UserRegistry.h"

namespace {

// The gateway: an account check and a send, each answering what the test set.
struct Gateway {
  lmtest::FakeHttpsServer server{QStringLiteral("localhost"), lmtest::FakeHttpsServer::Scheme::Http};
  // Held by the handler for the whole of a request, while it reads the prepared answers and adds
  // to sent.
  QMutex mutex;
  QString verifica = R"({"idcliente":77,"smsdisp":12,"codice":0})";
  QString invio = "OK inviato";
  bool redirect = false;
  QList<json::Object> sent;

  // Wraps a text in the {"outvalue": ...} envelope that sms::Richiesta expects.
  static lmtest::FakeReply out(const QString& text) {
    json::Object o = json::Object::New();
    o.set("outvalue", text);
    return lmtest::FakeReply::json(json::write(o).toUtf8());
  }
  bool start() {
    // The handler is set before the server starts, so no request can arrive without one.
    server.setHandler([this](const lmtest::FakeRequest& r) {
      QMutexLocker l(&mutex);
      // A request with another method or content type gets a 400 without an envelope, which the
      // dialog reports as an error; the tests thus check both without a separate expectation.
      if (r.method != "POST" || r.header("content-type") != "application/json") return lmtest::FakeReply{400};
      // Only the plain path is redirected. The new path merely ends in the same text, so the
      // second request passes this test and is answered below, and the client is not sent round in
      // circles.
      if (r.path == "/smslm/verificautente.json" && redirect) {
        lmtest::FakeReply m;
        m.status = 302;
        m.headers = {{"Location", "/nuovo/smslm/verificautente.json"}};
        return m;
      }
      // Two parses: the body is the envelope, and its "invalue" is again JSON, held as text.
      const json::Object in = json::parseObject(json::parseObject(QString::fromUtf8(r.body)).S("invalue"));
      if (r.path.endsWith("/smslm/verificautente.json")) {
        // An empty user means that the body got lost on the way, for instance in following the
        // redirect.
        if (in.S("user").isEmpty()) return lmtest::FakeReply{400};
        return out(verifica);
      }
      if (r.path == "/smslm/singlesmstoterver.json") {
        // Recorded before the answer is chosen, so a send answered with "KO" counts in sent too.
        sent << in;
        return out(invio);
      }
      return lmtest::FakeReply{404};
    });
    return server.start();
  }
};

// Each test gets its own program folder, user settings, gateway and main window, so that the
// dialog finds all it looks for without the real program.
class Sms : public ::testing::Test {
public:
  lmtest::TempDir dir;
  Gateway gw;
  ui::ScriptedPrompter p;
  std::unique_ptr<ipc::Window> mainWnd;
  QStringList requests;  // badges the main window was asked for

  void SetUp() override {
    ASSERT_TRUE(gw.start()) << gw.server.error().toStdString();
    settings::setProgramFolder(dir.path());
    settings::setUserConfigFolder(dir.file("user"));
    settings::IniFile(dir.file("config.ini"))
        .WriteString("sms", "rest_host", QString("http://127.0.0.1:%1").arg(gw.server.port()));
    // A valid account is the starting point; a test that needs another one overwrites it.
    account("studio", "segreta", "Studio Bianchi");
    p.setAcknowledgeBoxes(true);
    // The main program: the numbers of a patient, answered before the request returns.
    mainWnd = std::make_unique<ipc::Window>("TLumetraeWnd", [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) {
      if (m != ipc::RegisterWindowMessage("EMAILDAAGENDA")) return ipc::DefWindowProc(h, m, wp, lp);
      const QString badge = ipc::TextOf(lp);
      requests << badge;
      // Sent to the window that asked, whose handle came in wp, while its own request is still
      // being handled. The number holds each separator that NumeroDaRisposta removes, so the field
      // must end up with +3933312345678.
      ipc::SendTextMessage(ipc::HWND(wp), m, 0, badge + "\tAb 02 1234 uff 02 5678 cell 333.123/45-67 8\r\n");
      return ipc::LRESULT(1);
    });
  }
  void TearDown() override {
    // The window's handler captures this fixture, so it goes first; then the global folders are
    // set back for the next test.
    mainWnd.reset();
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
  }
  // Replaces the stored account. A null user leaves no key at all, while an empty one writes a key
  // with an empty User; the dialog reports the two differently.
  static void account(const QString& user, const QString& pwd, const QString& testata) {
    settings::UserRegistry r;
    r.DeleteKey(sms::kAccountKey);
    if (user.isNull()) return;
    ASSERT_TRUE(r.OpenKey(sms::kAccountKey, true));
    r.WriteString("User", user);
    r.WriteString("Pwd", pwd);
    r.WriteString("TESTATA", testata);
  }
  // A log that does not exist reads as empty text, which is how a test sees that nothing was
  // logged.
  QString log() const {
    QFile f(dir.file("sms.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

}  // namespace

TEST(SmsNumbers, FromTheMainProgramAndAsSent) {
  struct Case {
    const char* answer;
    const char* number;
  } cases[] = {
      {"B1\tAb 02 123 uff 02 5 cell 333.123/45-67 8", "+3933312345678"},
      {"B1\tcell +41 79.123.45.67", "+41791234567"},
      {"B1\tAb 02 1234 uff 02 5678", ""},               // no mobile
      {"B1 cell 3331234567", ""},                       // no tab: not an answer line
      {"B1\tcell 333 1\r\nB1\tcell 347-99", "+3934799"},  // the last line decides
      {"B1\tcell ", ""},
  };
  // In the case with two lines, "cell 333 1" is found first and then replaced by "cell 347-99",
  // which without its dash gives 34799 and so "+3934799".
  for (const Case& c : cases) EXPECT_EQ(sms::NumeroDaRisposta(c.answer), c.number) << c.answer;
  EXPECT_EQ(sms::NumeroInvio("3331234567"), "+393331234567");
  EXPECT_EQ(sms::NumeroInvio("+41791234567"), "+41791234567");
}

TEST_F(Sms, AccountCheckRefusalsKeepInviaDisabled) {
  struct Case {
    const char* name;
    std::function<void(Sms&)> set;
    const char* message;
  } cases[] = {
      {"no key", [](Sms&) { account(QString(), {}, {}); }, "Configurazione sms non trovata"},
      {"no user", [](Sms&) { account("", "x", "y"); }, "Fare dalla configurazione le impostazioni per l'invio degli sms"},
      {"login", [](Sms& t) { t.gw.verifica = R"({"idcliente":0,"smsdisp":0,"codice":1})"; }, "Errore: Login errato"},
      {"password", [](Sms& t) { t.gw.verifica = R"({"idcliente":0,"smsdisp":5,"codice":2})"; }, "Errore: Password errata"},
      {"credit", [](Sms& t) { t.gw.verifica = R"({"idcliente":77,"smsdisp":0,"codice":0})"; }, "Disponibilità di SMS esaurita"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from a valid account and a good answer, then spoils one thing, so the
    // message can only come from that one.
    account("studio", "segreta", "Studio Bianchi");
    gw.verifica = R"({"idcliente":77,"smsdisp":12,"codice":0})";
    c.set(*this);
    p.clear();
    TSmsAppDlg d;
    d.EditCell->setText("3331234567");
    // Called directly: the dialog is never shown, so its timer does not start and no second check
    // can add a message.
    EXPECT_FALSE(d.VerificaAccount());
    // The whole list is compared, so a refusal that showed two boxes would fail as well.
    EXPECT_EQ(p.texts(), QStringList{c.message});
    EXPECT_FALSE(d.BtnInvia->isEnabled());
    EXPECT_TRUE(d.LabelCredito->text().isEmpty());
  }
}

TEST_F(Sms, UnreachableGatewayIsShownAsAnError) {
  // Overrides the address written by SetUp; the dialog reads the host at each check, so it takes
  // effect without further steps.
  settings::IniFile(dir.file("config.ini")).WriteString("sms", "rest_host", "http://127.0.0.1:9");
  TSmsAppDlg d;
  EXPECT_FALSE(d.VerificaAccount());
  ASSERT_EQ(p.texts().size(), 1);
  // The wording comes from the network layer, so only its presence is checked.
  EXPECT_FALSE(p.texts()[0].isEmpty());
  EXPECT_EQ(p.asked()[0].kind, ui::Kind::Error);
  EXPECT_FALSE(d.BtnInvia->isEnabled());
}

TEST_F(Sms, NumberAskedOfTheMainProgramThroughARedirectedGateway) {
  // The account check is answered with a 302 first, so the test passes only if the request is
  // repeated at the new path as a POST with its body.
  gw.redirect = true;
  TSmsAppDlg d;
  d.badge = "ROSMAR01";
  ASSERT_TRUE(d.VerificaAccount()) << p.texts().join('|').toStdString();
  EXPECT_EQ(d.LabelCredito->text(), "Sms disponibili 12");
  EXPECT_TRUE(d.BtnInvia->isEnabled());
  EXPECT_EQ(requests, QStringList{"ROSMAR01"});
  // The field is already filled when VerificaAccount returns, with no event loop run in between:
  // the main window answers during the request.
  EXPECT_EQ(d.EditCell->text(), "+3933312345678");
  EXPECT_EQ(d.idcliente, 77);
}

TEST_F(Sms, SendRefusalsAndTheSentMessage) {
  TSmsAppDlg d;
  d.EditCell->setText("3331234567");
  ASSERT_TRUE(d.VerificaAccount());
  EXPECT_TRUE(requests.isEmpty());  // a number was given: nothing asked

  // Only spaces and a line break: trimmed to nothing, so the text is refused before the number is
  // looked at.
  d.Memo1->setPlainText("   \n  ");
  EXPECT_FALSE(d.InviaSms());
  d.Memo1->setPlainText("Promemoria: domani alle 10");
  d.EditCell->clear();
  EXPECT_FALSE(d.InviaSms());
  d.EditCell->setText("3331234567");
  gw.invio = "KO credito";
  EXPECT_FALSE(d.InviaSms());
  EXPECT_EQ(p.texts(), (QStringList{"Inserire il testo", "Inserire il cellulare", "Errore d'invio: KO credito"}));
  // Neither the two local refusals nor the "KO" from the gateway may leave a line in the log.
  EXPECT_TRUE(log().isEmpty());

  p.clear();
  gw.invio = "OK";
  EXPECT_TRUE(d.InviaSms());
  EXPECT_EQ(p.texts(), QStringList{"Invio Effettuato"});
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Two requests reached the gateway, the one answered "KO" and the one answered "OK"; a missing
  // text or number is refused before any request.
  ASSERT_EQ(gw.sent.size(), 2);
  const json::Object m = gw.sent.last();
  EXPECT_EQ(m.S("operation"), "TEXT");
  EXPECT_EQ(m.S("rcpt"), "+393331234567");
  EXPECT_EQ(m.S("from"), "Studio Bianchi");
  EXPECT_EQ(m.S("data"), "Promemoria: domani alle 10");
  // The type is checked by itself, so that an id sent as the text "77" would be noticed.
  EXPECT_EQ(m.get("idcliente").type(), json::Type::Integer);
  EXPECT_EQ(m.I("idcliente"), 77);
  // Logged as typed, one line.
  EXPECT_TRUE(log().endsWith(" 3331234567\n")) << log().toStdString();
  EXPECT_EQ(log().count('\n'), 1);
}

TEST_F(Sms, UnwritableLogDoesNotUndoTheSend) {
  // A folder of that name makes opening the file for writing fail, whatever rights the test runs
  // with.
  ASSERT_TRUE(QDir(dir.path()).mkdir("sms.log"));  // a folder where the log should be
  TSmsAppDlg d;
  d.EditCell->setText("+41791234567");
  d.Memo1->setPlainText("Ciao");
  ASSERT_TRUE(d.VerificaAccount());
  EXPECT_TRUE(d.InviaSms());
  // The success message is the only box: the failed log is not reported to the user.
  EXPECT_EQ(p.texts(), QStringList{"Invio Effettuato"});
  EXPECT_EQ(gw.sent.last().S("rcpt"), "+41791234567");
}

TEST_F(Sms, TheLibraryEntryAsTheAppointmentBookCallsIt) {
  // Loads the built library and finds the entry by name, so the exported symbol is tested together
  // with the dialog.
  QLibrary lib(QCoreApplication::applicationDirPath() + "/libLMAgSms.so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  using Send = void (*)(const char16_t*, const char16_t*, const char16_t*);
  auto send = reinterpret_cast<Send>(lib.resolve("SmsAppSend"));
  ASSERT_TRUE(send);
  // The user presses "Invia" once the account check has run.
  QTimer press;
  // SmsAppSend blocks in the dialog's own event loop, and this timer fires inside it. It looks
  // every 50 ms and clicks only when the button is enabled, so ticks before the account check has
  // finished do nothing.
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TSmsAppDlg*>(w); d && d->isVisible() && d->BtnInvia->isEnabled()) d->BtnInvia->click();
  });
  press.start(50);
  const QString text = "Appuntamento confermato", badge = "ROSMAR01";
  // The empty last text makes the dialog ask the main window by badge. Both strings are named
  // variables because utf16() points into their own storage, which must last for the whole call.
  send(reinterpret_cast<const char16_t*>(text.utf16()), reinterpret_cast<const char16_t*>(badge.utf16()), u"");
  ASSERT_EQ(gw.sent.size(), 1);
  EXPECT_EQ(gw.sent[0].S("rcpt"), "+3933312345678");
  EXPECT_EQ(gw.sent[0].S("data"), "Appuntamento confermato");
  // The field was filled from the main window's answer, so the logged number carries "+39" here,
  // unlike one typed without it.
  EXPECT_TRUE(log().endsWith(" +3933312345678\n"));
}
