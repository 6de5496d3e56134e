// The rules of the practice's sign-up on the relay portal and of the tax-card
// account dialog, without windows: the chain of checks, the requests by owner type
// and filled fields, the account kept, the owner-type rules and the account state.
#include <gtest/gtest.h>

#include "ScriptedPrompter.h"
#include "SistemaTSRules.h"

using namespace sistemats;

namespace {

// A form that passes the whole chain; the first case of SignUpChain expects no error from it
// unchanged. Both passwords have eight characters, one more than the refused length of seven. The
// ts part keeps its defaults, so a test that needs owner data fills it in.
TSignUp valid() {
  TSignUp s;
  s.password = s.conferma = "12345678";
  s.email = "studio@esempio.it";
  s.piva = "12345678903";
  s.nome = "Anna";
  s.cognome = "Bianchi";
  s.cf = "RSSMRA80A01H501U";
  return s;
}

TEST(SistemaTSRules, SignUpChain) {
  // The checks show messages as well as returning a text, so the prompter has to be in place
  // before the first call.
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  struct Case {
    const char* what;
    std::function<void(TSignUp&)> change;
    const char* error;
  } cases[] = {
      {"valid", [](TSignUp&) {}, ""},
      {"no password", [](TSignUp& s) { s.password.clear(); }, "Inserire password"},
      {"7 characters", [](TSignUp& s) { s.password = s.conferma = "1234567"; }, "Password troppo corta"},
      {"no e-mail", [](TSignUp& s) { s.email.clear(); }, "Inserire email"},
      {"bad e-mail", [](TSignUp& s) { s.email = "studio@"; }, "Email errata"},
      {"no VAT", [](TSignUp& s) { s.piva.clear(); }, "Inserire Partita Iva"},
      {"no name", [](TSignUp& s) { s.nome.clear(); }, "Inserire nome referente"},
      {"no surname", [](TSignUp& s) { s.cognome.clear(); }, "Inserire cognome referente"},
      {"no tax code", [](TSignUp& s) { s.cf.clear(); }, "Inserire il codice fiscale"},
      {"passwords differ", [](TSignUp& s) { s.conferma = "87654321"; }, "Password non coincidente"},
      // An earlier error stays: the passwords are compared only when nothing failed.
      {"passwords differ, no name", [](TSignUp& s) { s.conferma = "87654321"; s.nome.clear(); },
       "Inserire nome referente"},
      {"wrong tax code", [](TSignUp& s) { s.cf = "RSSMRA80A01H501X"; }, "Codice Fiscale Errato"},
      {"wrong owner tax code", [](TSignUp& s) { s.ts.cf = "RSSMRA80A01H501X"; }, "Codice Fiscale Errato"},
      // The fiscal checks replace any earlier text.
      {"wrong VAT, no name", [](TSignUp& s) { s.piva = "12345678901"; s.nome.clear(); }, "Paritita IVA Errata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh form per case, so that one case's change cannot leak into the next.
    TSignUp s = valid();
    c.change(s);
    EXPECT_EQ(SignUpError(s), QString::fromUtf8(c.error));
  }
  // The checks' own messages tell the two tax codes apart.
  prompter.clear();
  // The returned text is the same for s.cf and s.ts.cf, so the message shown is what tells which
  // of the two was wrong.
  TSignUp s = valid();
  s.ts.cf = "RSSMRA80A01H501X";
  SignUpError(s);
  EXPECT_EQ(prompter.texts(), QStringList{"Codice Fiscale TS Errato"});
}

TEST(SistemaTSRules, SignUpRequestByOwnerTypeAndFilledFields) {
  TSignUp s = valid();
  json::Object r = SignUpRequest(s);
  EXPECT_EQ(r.S("cf_propietario"), "RSSMRA80A01H501U");
  EXPECT_EQ(r.S("pwd_studio"), "12345678");
  EXPECT_EQ(r.I("bool_struttura"), 0);
  // With the ts part untouched these keys must be missing, not sent empty.
  for (const char* key : {"user_ts", "tipo_proprietario", "pwd_ts", "pincode", "cf_proprietario_default", "codice_regione"})
    EXPECT_FALSE(r.has(key)) << key;

  s.ts.tipo = 1;
  s.ts.user = "UTENTE";
  s.ts.pwd = "pw";
  s.ts.pincode = "123";
  s.ts.codiceRegione = "090";
  s.ts.codiceAsl = "101";
  s.ts.codiceSsa = "777";
  // Type 1 with its fields filled: bool_struttura turns to 1 and the codes go along, but no
  // default owner tax code does.
  r = SignUpRequest(s);
  EXPECT_EQ(r.I("bool_struttura"), 1);
  EXPECT_EQ(r.I("tipo_proprietario"), 1);
  EXPECT_EQ(r.S("user_ts"), "UTENTE");
  EXPECT_EQ(r.S("pincode"), "123");
  EXPECT_EQ(r.S("codice_regione"), "090");
  EXPECT_EQ(r.S("codice_ssa"), "777");
  EXPECT_FALSE(r.has("cf_proprietario_default"));

  s.ts.user.clear();  // without "Codice Identificativo" no owner type is sent
  EXPECT_FALSE(SignUpRequest(s).has("tipo_proprietario"));
}

TEST(SistemaTSRules, AccountKeptAfterSignUp) {
  // id_web arrives as the number 55 and is kept as text; id arrives as the text "9" and is kept as
  // an integer.
  const json::Object portal = json::parseObject(R"({"user_studio":"rendivo7","id_web":55,"id":"9","email":"p@x.it"})");
  const json::Object a = SignUpAccount(portal, valid());
  EXPECT_EQ(a.S("user_studio"), "rendivo7");
  EXPECT_EQ(a.S("pwd_studio"), "12345678");  // typed, never sent back by the portal
  EXPECT_EQ(a.get("id_web").type(), json::Type::String);
  EXPECT_EQ(a.S("id_web"), "55");
  EXPECT_EQ(a.get("id").type(), json::Type::Integer);
  EXPECT_EQ(a.I("id"), 9);
  EXPECT_EQ(a.S("email"), "p@x.it");
  EXPECT_EQ(a.S("cognome"), "Bianchi");
}

TEST(SistemaTSRules, OwnerTypeAndAccountState) {
  // The two types are opposites: type 0 disables and clears the codes but leaves the owner's tax
  // code, type 1 enables the codes and clears that tax code.
  const TOwnerTypeRule privat = OwnerTypeRule(0), regional = OwnerTypeRule(1);
  EXPECT_FALSE(privat.codesEnabled);
  EXPECT_TRUE(privat.clearCodes);
  EXPECT_FALSE(privat.clearOwnerCF);
  EXPECT_TRUE(regional.codesEnabled);
  EXPECT_FALSE(regional.clearCodes);
  EXPECT_TRUE(regional.clearOwnerCF);

  const TAccountState none = AccountState(false, QString());
  EXPECT_TRUE(none.panel4 && !none.panel3 && none.registrati && !none.cancLogin);
  // An account swaps the two panels even when its JSON is an empty object.
  const TAccountState registered = AccountState(true, "{}");
  EXPECT_TRUE(registered.panel3 && !registered.panel4 && registered.chiudiAccount && !registered.recupera);
}

TEST(SistemaTSRules, CredentialsRequestSendsFilledOptionalsOnly) {
  TCredentialsTS c;
  c.user = "U";
  c.pwd = "P";
  c.pincode = "1";
  c.tipo = 1;
  c.codiceAsl = "101";
  // The studio's user and password come from the account object, the rest from the credentials.
  const json::Object r = CredentialsRequest(json::parseObject(R"({"user_studio":"u1","pwd_studio":"p1"})"), c);
  EXPECT_EQ(r.S("user_studio"), "u1");
  EXPECT_EQ(r.S("pwd_studio"), "p1");
  EXPECT_EQ(r.I("tipo_proprietario"), 1);
  EXPECT_EQ(r.S("codice_asl"), "101");
  EXPECT_FALSE(r.has("codice_regione"));
  EXPECT_FALSE(r.has("cf_proprietario_default"));
  // The empty region code does not make the credentials incomplete, but an empty pincode does.
  EXPECT_TRUE(c.complete());
  c.pincode.clear();
  EXPECT_FALSE(c.complete());
}

}  // namespace
