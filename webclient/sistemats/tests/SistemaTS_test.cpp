// The stand-in loaded as the main program loads it, against a relay fake of this
// test's own on loopback: each operation posts its JSON to its path and gives the
// relay's answer back; an unreachable relay is an answer above 10.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "FakeHttpsServer.h"
#include "Folders.h"
#include "Http.h"
#include "ISistemaTS.h"
#include "IniFile.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

namespace {

// Gives each test a fresh program folder, its own relay fake and scripted dialog answers. ts is
// not deleted: it points to a static object inside the library, and the interface's destructor is
// protected.
class SistemaTSPlugin : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  lmtest::FakeHttpsServer relay{QStringLiteral("localhost")};
  ui::ScriptedPrompter prompter;
  ISistemaTS* ts = nullptr;

  void SetUp() override {
    const QString bin = tmp.file("bin");
    QDir().mkpath(bin);
    // ServerHost is expected to return the address written here.
    settings::IniFile(bin + "/config.ini").WriteString("SeverRestTS", "IP", "localhost");
    settings::setProgramFolder(bin);
    prompter.setAcknowledgeBoxes(true);
    // A fatal failure here skips the test body, but TearDown still runs, so it must cope with a
    // half-finished set-up. The port in the route below is taken from the started relay.
    ASSERT_TRUE(relay.start()) << relay.error().toStdString();
    net::setTestRoute("localhost", relay.port());
    net::setTestCaFile(relay.caFile());
    // Three paths get answers of their own, because the operations behind them read particular
    // fields or test the code. The rest share one reply with code 3: not zero, yet still a
    // success, since only codes above 10 refuse.
    relay.setHandler([](const lmtest::FakeRequest& r) {
      if (r.path == "/ts/nuova_compilazione.json") return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":42}]})");
      // Code 11 is the lowest refusal, so this checks the edge of the limit. The quotes in the
      // search make it match a whole JSON string, not a part of a longer one.
      if (r.path == "/ts/verifica_credenziali.json")
        return lmtest::FakeReply::json(r.body.contains("\"bad\"") ? R"({"codice":11})" : R"({"codice":0})");
      if (r.path == "/ts/esito.json")
        return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"tipo_risposta_ts":"","codice_risposta_ts":"0","descrizione_risposta_ts":"Accolta"}]})");
      return lmtest::FakeReply::json(R"({"codice":3,"response_message":"ok","dati":[{"id":1}]})");
    });
    // The library must lie beside the test program. QLibrary's destructor does not unload it, so
    // ts stays valid after this local variable is gone.
    QLibrary lib(QCoreApplication::applicationDirPath() + "/lib" + kSistemaTSLibrary + ".so");
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto get = reinterpret_cast<TGetSistemaTS>(lib.resolve(kSistemaTSExport));
    ASSERT_NE(get, nullptr);
    ts = get();
  }
  // The route, the CA file and the program folder are set through free functions, not held by the
  // fixture, so they are reset before the next test.
  void TearDown() override {
    net::clearTestSeams();
    relay.stop();
    settings::setProgramFolder(QString());
  }
  // Gives the JSON last posted to a path, or a null object when nothing was posted there.
  json::Object body(const QString& path) {
    const auto r = relay.requests(path);
    return r.isEmpty() ? json::Object() : json::parseObject(QString::fromUtf8(r.last().body));
  }
};

// Covers all 15 operations: ten through the table, which share the default reply, and five by
// direct calls because their results differ.
TEST_F(SistemaTSPlugin, OperationsPostToTheRelay) {
  EXPECT_EQ(ts->ServerHost(), "localhost");
  json::Object req = json::parseObject(R"({"user_studio":"u","pwd_studio":"p"})");
  EXPECT_EQ(ts->NewCompilation(req), 42);
  EXPECT_TRUE(ts->CheckCredentials(req));
  EXPECT_FALSE(ts->CheckCredentials(json::parseObject(R"({"user_studio":"bad"})")));

  struct Op {
    const char* path;
    std::function<void(json::Object&)> call;
  } ops[] = {
      {"/ts/recupera_login.json", [&](json::Object& r) { ts->RecoverLogin(r); }},
      {"/ts/registra_studio.json", [&](json::Object& r) { ts->RegisterPractice(req, r); }},
      {"/ts/chiudi_account.json", [&](json::Object& r) { ts->CloseAccount(req, r); }},
      {"/ts/dati_account.json", [&](json::Object& r) { ts->GetAccountData(req, r); }},
      {"/ts/salva_account.json", [&](json::Object& r) { ts->SaveAccountData(req, r); }},
      {"/ts/crea_spese.json", [&](json::Object& r) { ts->CreateExpenses(req, "create", r); }},
      {"/ts/elenco_spese.json", [&](json::Object& r) { ts->ListExpenses(req, r); }},
      {"/ts/cancella_compilazione.json", [&](json::Object& r) { ts->DeleteCompilation(req, r); }},
      {"/ts/invia_spesa.json", [&](json::Object& r) { ts->SendExpense(req, r); }},
      {"/ts/log_spesa.json", [&](json::Object& r) { ts->ReadExpenseLog(req, r); }},
  };
  // Queued in the order RecoverLogin asks, user first and then password, and before the loop,
  // whose first entry uses them.
  prompter.answerText("studio1").answerText("segreta");  // the recovery's log-in
  for (const Op& op : ops) {
    SCOPED_TRACE(op.path);
    // A new null object for each operation, so a result left unassigned fails the check below
    // instead of passing on the previous answer.
    json::Object result;
    op.call(result);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.I("codice"), 3);
    EXPECT_EQ(result.A("dati").objectAt(0).I("id"), 1);
    ASSERT_EQ(relay.requests(op.path).size(), 1);
  }
  // CreateExpenses does not take the mode from its JSON argument; it writes its second parameter
  // into the body as "modo".
  EXPECT_EQ(body("/ts/crea_spese.json").S("modo"), "create");
  EXPECT_EQ(body("/ts/recupera_login.json").S("user_studio"), "studio1");
  EXPECT_EQ(body("/ts/recupera_login.json").S("pwd_studio"), "segreta");
  EXPECT_EQ(body("/ts/invia_spesa.json").S("user_studio"), "u");

  json::Object outcome;
  ts->ReadOutcome(json::parseObject(R"({"protocollo_ts":"P1"})"), outcome);
  EXPECT_EQ(outcome.A("dati").objectAt(0).S("descrizione_risposta_ts"), "Accolta");
  // ShowOutcome posts through ReadOutcome again and puts the first "dati" entry in a box, so the
  // text shown is what gets checked.
  ts->ShowOutcome(json::parseObject(R"({"protocollo_ts":"P1"})"));
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_TRUE(prompter.texts().last().contains("Descrizione TS Accolta"));
}

TEST_F(SistemaTSPlugin, RecoveryAsksTheLogInAndCompletesTheAccount) {
  relay.setHandler([](const lmtest::FakeRequest&) {
    return lmtest::FakeReply::json(R"({"codice":0,"response_message":"ok","user_studio":"studio1","id_web":"9"})");
  });
  json::Object result;
  // Cancels the first question, so RecoverLogin returns before it posts or touches the result.
  prompter.cancel();
  ts->RecoverLogin(result);
  EXPECT_TRUE(result.isNull());  // cancelled: no answer, nothing sent
  EXPECT_TRUE(relay.requests("/ts/recupera_login.json").isEmpty());

  prompter.answerText("studio1").answerText("segreta");
  ts->RecoverLogin(result);
  EXPECT_EQ(result.S("user_studio"), "studio1");
  // Filled from the typed log-in only because the answer lacks the key; a value the relay sends is
  // kept.
  EXPECT_EQ(result.S("pwd_studio"), "segreta");  // the relay does not echo it
  EXPECT_EQ(result.S("id_web"), "9");
}

// Code 12 makes CheckCredentials return false, and the relay's message must reach the user, as the
// caller gets no reason.
TEST_F(SistemaTSPlugin, RefusedCredentialsAreShown) {
  relay.setHandler([](const lmtest::FakeRequest&) {
    return lmtest::FakeReply::json(R"({"codice":12,"response_message":"pincode scaduto"})");
  });
  EXPECT_FALSE(ts->CheckCredentials(json::Object::New()));
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_EQ(prompter.texts().last(), "Credenziali non verificate: codice n. 12: pincode scaduto");
}

// With no connection, post builds a local answer with code 500. Being above 10, it takes the
// refusal path: NewCompilation gives 0 and CheckCredentials false. TearDown stops the relay again,
// so stop() has to bear a second call.
TEST_F(SistemaTSPlugin, UnreachableRelayIsARefusal) {
  relay.stop();
  json::Object result;
  ts->SendExpense(json::Object::New(), result);
  EXPECT_EQ(result.I("codice"), 500);
  EXPECT_FALSE(result.S("response_message").isEmpty());
  EXPECT_EQ(ts->NewCompilation(json::Object::New()), 0);
  EXPECT_FALSE(ts->CheckCredentials(json::Object::New()));
}

}  // namespace
