/*
 * Holds the dialog's logic without widgets: reading and writing encrypted JSON texts in the
 * current heading row, deciding which controls apply, checking a sign-up and building the portal's
 * request objects. Reading and writing mirror each other, so a text stored here comes back through
 * the same encoding. The other functions work on their arguments alone and keep no state between
 * calls.
 */
#include "SistemaTSRules.h"

#include "FbDatabase.h"
#include "FiscalCode.h"
#include "SqlDataSet.h"
#include "WebClientUtils.h"

namespace sistemats {

namespace {
const QString K(const char* key) { return QString::fromLatin1(key); }
// Leaves the key out altogether when the value is empty, instead of sending an empty string.
void setFilled(json::Object& o, const char* key, const QString& value) {
  if (!value.isEmpty()) o.set(K(key), value);
}
}  // namespace

// Decrypts and then parses as a check: text that is not a JSON object counts as nothing stored, so
// callers have a single empty case to handle.
QString HeadingText(const QVariant& stored) {
  const QByteArray bytes = stored.toByteArray();
  if (bytes.isEmpty()) return {};
  const QString text = DecryptString(QString::fromLatin1(bytes));
  return json::parseObject(text) ? text : QString();
}

// A closed dataset, no row, an absent column and a null field all read as empty.
QString CurrentHeadingText(ds::SqlDataSet& headings, const QString& column) {
  if (!headings.active() || headings.isEmpty()) return {};
  ds::Field* f = headings.findField(column);
  return f && !f->isNull() ? HeadingText(f->asBytes()) : QString();
}

// Without a current row it returns silently and writes nothing. An edit already open on the row is
// reused, and its other pending changes are posted along with the texts.
void WriteHeadingTexts(ds::SqlDataSet& headings, const QList<QPair<QString, QString>>& texts, bool commit) {
  if (!headings.active() || headings.isEmpty()) return;
  const bool wasEditing = headings.isEditing();
  if (!wasEditing) headings.edit();
  try {
    for (const auto& [column, text] : texts) {
      ds::Field& f = headings.fieldByName(column);
      if (text.isEmpty())
        f.clear();
      else
        f.setAsBytes(EncryptString(text).toLatin1());
    }
    headings.post();
  } catch (...) {
    // Cancels only an edit opened here; one the caller had open keeps its pending changes.
    if (!wasEditing && headings.isEditing()) headings.cancel();
    throw;
  }
  // The commit covers everything pending in that transaction, not just these texts. Retaining
  // keeps the transaction context open afterwards.
  if (commit && headings.transaction() && headings.transaction()->inTransaction())
    headings.transaction()->commitRetaining();
}

json::Object SettingsObject(bool abilita, const QString& spesa, const QString& piva) {
  json::Object o = json::Object::New();
  o.set(K("abilita"), abilita);
  o.set(K("spesa"), spesa);
  o.set(K("piva"), piva);
  return o;
}

// The values follow the field order of TAccountState, so the two must change together. Not
// registered with an empty text gives Registrati, Recupera and Panel4; registered with a text
// gives the two delete links and Panel3.
TAccountState AccountState(bool userRegistered, const QString& objTSStr) {
  return {userRegistered, userRegistered, !userRegistered, !userRegistered,
          !objTSStr.isEmpty(), objTSStr.isEmpty(), true};
}

// Item 0 yields {false, false, true} and item 1 yields {true, true, false}, in field order.
TOwnerTypeRule OwnerTypeRule(int item) { return {item == 1, item != 0, item == 0}; }

json::Object TCredentialsTS::TestObject() const {
  json::Object o = json::Object::New();
  o.set(K("user_ts"), user);
  o.set(K("pwd_ts"), pwd);
  o.set(K("pincode"), pincode);
  return o;
}

// The login, the credentials and the owner type are sent even when empty; the last four keys only
// when filled. With the codes emptied for type 0, no regional key is sent.
json::Object CredentialsRequest(const json::Object& account, const TCredentialsTS& c) {
  json::Object o = json::Object::New();
  o.set(K("user_studio"), account.S(K("user_studio")));
  o.set(K("pwd_studio"), account.S(K("pwd_studio")));
  o.set(K("user_ts"), c.user);
  o.set(K("pwd_ts"), c.pwd);
  o.set(K("pincode"), c.pincode);
  o.set(K("tipo_proprietario"), c.tipo);
  setFilled(o, "cf_proprietario_default", c.cf);
  setFilled(o, "codice_regione", c.codiceRegione);
  setFilled(o, "codice_asl", c.codiceAsl);
  setFilled(o, "codice_ssa", c.codiceSsa);
  return o;
}

// The first failure in field order gives the text: 7 characters are too short, 8 pass. A mismatch
// of the two passwords is reported only when nothing earlier failed.
QString SignUpError(const TSignUp& s) {
  QString e;
  if (s.password.isEmpty())
    e = QStringLiteral("Inserire password");
  else if (s.password.size() < 8)
    e = QStringLiteral("Password troppo corta");
  else if (s.email.isEmpty())
    e = QStringLiteral("Inserire email");
  else if (!IsValidEmailAddress(s.email))
    e = QStringLiteral("Email errata");
  else if (s.piva.isEmpty())
    e = QStringLiteral("Inserire Partita Iva");
  else if (s.nome.isEmpty())
    e = QStringLiteral("Inserire nome referente");
  else if (s.cognome.isEmpty())
    e = QStringLiteral("Inserire cognome referente");
  else if (s.cf.isEmpty())
    e = QStringLiteral("Inserire il codice fiscale");
  if (e.isEmpty() && s.password != s.conferma) e = QStringLiteral("Password non coincidente");
  // The fiscal checks run whatever failed before, each replacing the text.
  if (!CheckFiscalCode(s.cf, QStringLiteral("Codice Fiscale "))) e = QStringLiteral("Codice Fiscale Errato");
  if (!s.ts.cf.isEmpty() && !CheckFiscalCode(s.ts.cf, QStringLiteral("Codice Fiscale TS ")))
    e = QStringLiteral("Codice Fiscale Errato");
  // Being last, this check wins: a missing password together with a bad VAT number returns the VAT
  // text.
  if (!CheckVatNumber(s.piva, true)) e = QStringLiteral("Paritita IVA Errata");
  return e;
}

// The tax code goes out under two keys. The owner type is always sent as bool_struttura, but as
// tipo_proprietario only when a national user was typed.
json::Object SignUpRequest(const TSignUp& s) {
  json::Object o = json::Object::New();
  o.set(K("cf_propietario"), s.cf);
  o.set(K("pwd_studio"), s.password);
  o.set(K("piva"), s.piva);
  o.set(K("cf"), s.cf);
  o.set(K("email"), s.email);
  o.set(K("nome"), s.nome);
  o.set(K("cognome"), s.cognome);
  o.set(K("bool_struttura"), s.ts.tipo);
  if (!s.ts.user.isEmpty()) {
    o.set(K("user_ts"), s.ts.user);
    o.set(K("tipo_proprietario"), s.ts.tipo);
  }
  setFilled(o, "pwd_ts", s.ts.pwd);
  setFilled(o, "pincode", s.ts.pincode);
  setFilled(o, "cf_proprietario_default", s.ts.cf);
  // The regional codes go with the sign-up as the credentials save sends them (they
  // can be filled only for a regional structure).
  setFilled(o, "codice_regione", s.ts.codiceRegione);
  setFilled(o, "codice_asl", s.ts.codiceAsl);
  setFilled(o, "codice_ssa", s.ts.codiceSsa);
  return o;
}

// A null portal account is treated as an empty one. The password is the typed one, while the user
// name and both ids come from the portal alone.
json::Object SignUpAccount(const json::Object& portalAccount, const TSignUp& s) {
  const json::Object a = portalAccount ? portalAccount : json::Object::New();
  // The portal's value wins when filled; what was typed is the fallback.
  const auto either = [&](const char* key, const QString& typed) {
    return a.filled(K(key)) ? a.S(K(key)) : typed;
  };
  json::Object o = json::Object::New();
  o.set(K("user_studio"), a.S(K("user_studio")));
  o.set(K("pwd_studio"), s.password);
  o.set(K("email"), either("email", s.email));
  o.set(K("piva"), either("piva", s.piva));
  o.set(K("cf"), either("cf", s.cf));
  o.set(K("nome"), either("nome", s.nome));
  o.set(K("cognome"), either("cognome", s.cognome));
  o.set(K("id_web"), a.S(K("id_web")));
  o.set(K("id"), a.I(K("id")));
  return o;
}

}  // namespace sistemats
