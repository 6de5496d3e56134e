#pragma once
// The contacts client: the account's contact groups and contacts at Google, its
// user information, and its OAuth 2 tokens kept in SyncGoogle.ini (section
// "Contact-tokens-" + this computer). The protocol is described in the README;
// hosts, client and port come from config.ini [Google Contacts].
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "Http.h"
#include "Json.h"

namespace gcon {

struct TContactsConfig {
  QString AuthHost;      // sign-in host (/o/oauth2/auth, /o/oauth2/token)
  QString ApiHost;       // contacts and user information host
  QString ClientId, ClientSecret;
  int Port = 8888;       // loopback port of the sign-in redirect
  static TContactsConfig Read();
  QString Redirect() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port); }
  QString AuthorizationUrl() const;
};

struct TContactGroup {
  QString id, name;
};

// A contact as the copy fills it.
struct TContact {
  QString id;
  QString owner;                   // the account's e-mail
  QString firstName, lastName;
  QDate birthday;
  QString company;
  QString groupId;
  QString email;                   // work, primary
  QString mobile, work, home;      // phones: mobile primary, work, home
  QString street, city, postCode, region;  // home address, primary
  QString codiceFiscale;           // custom field "codice fiscale"
  QString skype;
  json::Object ToJson() const;
};

class TContactsClient {
public:
  TContactsClient();
  TContactsConfig Config;

  // Tokens: load, save, clear, test, renew.
  QString AccessToken, RefreshToken, AccessTokenRequest, AccessTokenExpire;
  void LoadTokens();
  void SaveTokens();
  void ClearTokens();
  // What the tokens amount to; longer than 20 characters means authorised.
  QString TokenText() const { return AccessToken + RefreshToken; }
  bool Autorizzato() const { return TokenText().size() > 20; }
  bool TestTokens() const;    // the access token is still valid
  bool RefreshAccess();       // a new access token from the refresh token
  // The code of the sign-in page exchanged for tokens; OnAccessTokenChanged follows.
  bool ExchangeCode(const QString& code);
  std::function<void()> OnAccessTokenChanged;
  static QString Section();   // "Contact-tokens-" + computer
  QString UserInfo() const;   // the stored e-mail
  void SetUserInfo(const QString& email);

  // The service (status codes as it answers them; 0 without an answer).
  QString GetUserInfo();                       // the account's e-mail; empty on failure
  QList<TContactGroup> GetGroups(bool* ok = nullptr);
  QString AddGroup(const QString& name);       // its id; empty on failure
  int Add(TContact& c);                        // 201: added, c.id set
  int Update(const TContact& c);               // 200: updated
  int Delete(const QString& id);               // 200/204 deleted, 404 already gone
  QString LastError;

private:
  net::HttpReply api(const QByteArray& method, const QString& path, const QByteArray& body = QByteArray());
  bool token(const QByteArray& form);
};

}  // namespace gcon
