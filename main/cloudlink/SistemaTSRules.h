#pragma once
// The rules of the tax-card account dialog and of the practice sign-up on the relay
// portal, apart from their widgets: the heading's two enciphered texts, the settings
// object, the account state, the owner-type rules, the sign-up chain and its request,
// the credentials request.
#include <QString>

#include "Json.h"

namespace ds {
class SqlDataSet;
}

namespace sistemats {

// --- the fiscal heading's texts (INTESTAZIONI.SISTEMATS, ACCOUNT_SISTEMATS)
// The deciphered JSON text of a stored value; empty when none or unreadable.
QString HeadingText(const QVariant& stored);
// The current heading's column, deciphered (HeadingText).
QString CurrentHeadingText(ds::SqlDataSet& headings, const QString& column);
// Writes the texts (column -> JSON text, empty text clears) into the current heading,
// enciphered, and posts; `commit` then commits (retaining). A failed post leaves the
// row as it was and raises the error.
void WriteHeadingTexts(ds::SqlDataSet& headings, const QList<QPair<QString, QString>>& texts, bool commit);

// --- SISTEMATS: {"abilita", "spesa", "piva"}
json::Object SettingsObject(bool abilita, const QString& spesa, const QString& piva);

// --- what the dialog shows for the account (ShowAccountState)
struct TAccountState {
  bool cancLogin, chiudiAccount;  // enabled: the user is registered
  bool registrati, recupera;      // of the account panel: not registered
  bool panel3, panel4;            // account panel / sign-up panel
  bool configura;
};
TAccountState AccountState(bool userRegistered, const QString& objTSStr);

// --- owner type: 0 "Medico o Struttura Privata", 1 "Struttura Regionale Accreditata"
struct TOwnerTypeRule {
  bool codesEnabled;   // the three regional codes (item 1)
  bool clearOwnerCF;   // the owner's tax code is emptied (item other than 0)
  bool clearCodes;     // the three codes are emptied (item 0)
};
TOwnerTypeRule OwnerTypeRule(int item);

// --- the national credentials and the owner's data as typed
struct TCredentialsTS {
  QString user, pwd, pincode;  // "Codice Identificativo", "Parola chiave", "Pin Code"
  int tipo = 0;
  QString cf, codiceRegione, codiceAsl, codiceSsa;
  bool complete() const { return !user.isEmpty() && !pwd.isEmpty() && !pincode.isEmpty(); }
  json::Object TestObject() const;  // {"user_ts", "pwd_ts", "pincode"}
};
// The credentials save's request for the account.
json::Object CredentialsRequest(const json::Object& account, const TCredentialsTS& c);

// --- the practice's sign-up on the relay portal
struct TSignUp {
  QString password, conferma, email, piva, nome, cognome, cf;
  TCredentialsTS ts;  // optional national credentials (tipo: the owner type)
};
// The error text of the chain ("" when none); the fiscal checks show their own
// messages through the prompter.
QString SignUpError(const TSignUp& s);
json::Object SignUpRequest(const TSignUp& s);
// strObj: the account built from the portal's account and the typed password.
json::Object SignUpAccount(const json::Object& portalAccount, const TSignUp& s);
// "codice" of an answer: 10 or below is success.
inline bool AnswerOk(const json::Object& a) { return a && a.I(QStringLiteral("codice")) <= 10; }

}  // namespace sistemats
