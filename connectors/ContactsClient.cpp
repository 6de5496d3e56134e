/*
 * Talks to Google's contacts and user information services over HTTPS for one account. The
 * configuration read at construction supplies the hosts, client and port; a sign-in code or the
 * stored refresh token goes through token(), which fills the token members that api() then sends
 * as a bearer header. The caller loads the tokens, tests them, renews them when they have run out
 * and stores them again with SaveTokens(), because neither the exchange nor the renewal writes the
 * file. Failures show in the return values, with the reason left in LastError.
 */
#include "ContactsClient.h"

#include <QUrl>

#include "GoogleCalendar.h"
#include "IniFile.h"
#include "SecretStore.h"
#include "TypedText.h"
#include "dbNameUtils.h"

namespace gcon {

namespace {
const QString kSection = QStringLiteral("Google Contacts");
// Text form in which the time of a token request is kept, for example "09/03/2024 14:05:00".
// TestTokens() parses it back, so a change of format here must suit settings::parseDateTime.
QString quando(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }
}  // namespace

TContactsConfig TContactsConfig::Read() {
  TContactsConfig c;
  const auto ini = OpenConfigIni();
  c.AuthHost = ini->ReadString(kSection, QStringLiteral("auth_host"), QStringLiteral("accounts.google.com"));
  c.ApiHost = ini->ReadString(kSection, QStringLiteral("api_host"), QStringLiteral("www.googleapis.com"));
  c.ClientId = ini->ReadString(kSection, QStringLiteral("client_id"));
  c.ClientSecret = ini->ReadString(kSection, QStringLiteral("client_secret"));
  c.Port = ini->ReadInteger(kSection, QStringLiteral("port"), 8888);
  return c;
}

// The scope holds two addresses separated by a space and is encoded as a whole, so that the space
// and the slashes stay inside one query parameter. Redirect() is used here and in ExchangeCode(),
// because OAuth requires the same redirect address in both requests.
QString TContactsConfig::AuthorizationUrl() const {
  const QString scope = QStringLiteral("https://") + ApiHost + QStringLiteral("/auth/userinfo.email https://") + ApiHost +
                        QStringLiteral("/auth/contacts");
  return QStringLiteral("https://") + AuthHost + QStringLiteral("/o/oauth2/auth?response_type=code&client_id=") +
         QUrl::toPercentEncoding(ClientId) + QStringLiteral("&redirect_uri=") + QUrl::toPercentEncoding(Redirect()) +
         QStringLiteral("&scope=") + QUrl::toPercentEncoding(scope);
}

// Blank optional fields are left out of the object. The owner, the two names and the groups are
// written even when empty, so a contact without a group sends an empty array.
json::Object TContact::ToJson() const {
  json::Object o = json::Object::New();
  const auto setIf = [&](const char* key, const QString& v) {
    // Trimming serves the test alone; the value is stored with its blanks.
    if (!v.trimmed().isEmpty()) o.set(QLatin1String(key), v);
  };
  o.set(QStringLiteral("owner"), owner);
  o.set(QStringLiteral("givenName"), firstName);
  o.set(QStringLiteral("familyName"), lastName);
  if (birthday.isValid()) o.set(QStringLiteral("birthday"), birthday.toString(Qt::ISODate));
  if (!company.isEmpty()) o.set(QStringLiteral("organization"), company);
  json::Array groups = json::Array::New();
  if (!groupId.isEmpty()) groups.append(groupId);
  o.set(QStringLiteral("groups"), groups);
  const auto item = [](const QString& type, const QString& value, bool primary) {
    json::Object e = json::Object::New();
    e.set(QStringLiteral("type"), type);
    e.set(QStringLiteral("value"), value);
    // The key is written for the primary entry and is absent elsewhere, rather than being sent as
    // false.
    if (primary) e.set(QStringLiteral("primary"), true);
    return e;
  };
  if (!email.trimmed().isEmpty()) {
    json::Array a = json::Array::New();
    a.append(item(QStringLiteral("work"), email, true));
    o.set(QStringLiteral("emails"), a);
  }
  json::Array phones = json::Array::New();
  if (!mobile.trimmed().isEmpty()) phones.append(item(QStringLiteral("mobile"), mobile, true));
  if (!work.trimmed().isEmpty()) phones.append(item(QStringLiteral("work"), work, false));
  if (!home.trimmed().isEmpty()) phones.append(item(QStringLiteral("home"), home, false));
  // A contact with a work number alone gets one entry and no primary; without a number the key is
  // left out.
  if (phones.size()) o.set(QStringLiteral("phones"), phones);
  // The street decides for the whole address: when it is blank, city, post code and region are not
  // sent either.
  if (!street.trimmed().isEmpty()) {
    json::Object a = json::Object::New();
    a.set(QStringLiteral("type"), QStringLiteral("home"));
    a.set(QStringLiteral("primary"), true);
    a.set(QStringLiteral("street"), street);
    a.set(QStringLiteral("city"), city);
    a.set(QStringLiteral("postCode"), postCode);
    a.set(QStringLiteral("region"), region);
    json::Array l = json::Array::New();
    l.append(a);
    o.set(QStringLiteral("addresses"), l);
  }
  if (!codiceFiscale.isEmpty()) {
    json::Object f = json::Object::New();
    f.set(QStringLiteral("codice fiscale"), codiceFiscale);
    o.set(QStringLiteral("customFields"), f);
  }
  if (!skype.trimmed().isEmpty()) {
    json::Array a = json::Array::New();
    a.append(item(QStringLiteral("skype"), skype, false));
    o.set(QStringLiteral("messengers"), a);
  }
  setIf("id", id);
  return o;
}

TContactsClient::TContactsClient() : Config(TContactsConfig::Read()) {}

QString TContactsClient::Section() {
  return QStringLiteral("Contact-tokens-") + gcal::SyncTokenSection();
}

// Both tokens are opened in the same try block, so a failure on either one drops both and leaves
// no mixed pair. The request time and lifetime are plain text and are loaded even then;
// TestTokens() refuses on the empty access token before it looks at them.
void TContactsClient::LoadTokens() {
  settings::IniFile f(gcal::TSyncGoogle::TokenFileName());
  try {
    AccessToken = secrets::Open(f.ReadString(Section(), QStringLiteral("AccessToken")));
    RefreshToken = secrets::Open(f.ReadString(Section(), QStringLiteral("RefreshToken")));
  } catch (const secrets::SecretError& e) {  // a new sign-in stores them again
    AccessToken.clear();
    RefreshToken.clear();
    LastError = e.message();
  }
  AccessTokenRequest = f.ReadString(Section(), QStringLiteral("AccessTokenRequest"));
  AccessTokenExpire = f.ReadString(Section(), QStringLiteral("AccessTokenExpire"));
}

void TContactsClient::SaveTokens() {
  settings::IniFile f(gcal::TSyncGoogle::TokenFileName());
  // An empty text removes its key instead of leaving a blank entry. For the two tokens it is the
  // sealed text that is tested.
  const auto w = [&](const char* key, const QString& v) {
    if (v.isEmpty()) f.DeleteKey(Section(), QLatin1String(key));
    else f.WriteString(Section(), QLatin1String(key), v);
  };
  w("AccessToken", secrets::Seal(AccessToken));
  w("RefreshToken", secrets::Seal(RefreshToken));
  w("AccessTokenRequest", AccessTokenRequest);
  w("AccessTokenExpire", AccessTokenExpire);
}

// Clears the members and the stored keys together. The stored e-mail is a separate key and stays
// until SetUserInfo() gets an empty text.
void TContactsClient::ClearTokens() {
  AccessToken.clear();
  RefreshToken.clear();
  AccessTokenRequest.clear();
  AccessTokenExpire.clear();
  SaveTokens();
}

QString TContactsClient::UserInfo() const {
  return settings::IniFile(gcal::TSyncGoogle::TokenFileName()).ReadString(Section(), QStringLiteral("userinfo"));
}

void TContactsClient::SetUserInfo(const QString& email) {
  settings::IniFile f(gcal::TSyncGoogle::TokenFileName());
  if (email.isEmpty()) f.DeleteKey(Section(), QStringLiteral("userinfo"));
  else f.WriteString(Section(), QStringLiteral("userinfo"), email);
}

bool TContactsClient::TestTokens() const {
  if (AccessToken.isEmpty()) return false;
  // A lifetime that is not a number becomes 0 through toLongLong().
  return gcal::AccessTokenValid(settings::parseDateTime(AccessTokenRequest), AccessTokenExpire.toLongLong(),
                                QDateTime::currentDateTime());
}

// Common end of the sign-in and the renewal. The token members change only after the answer has
// passed both checks, so a failed renewal leaves the earlier tokens as they were.
bool TContactsClient::token(const QByteArray& body) {
  const net::HttpReply r = net::httpRequest("POST", QStringLiteral("https://") + Config.AuthHost + QStringLiteral("/o/oauth2/token"),
                                            {{"Content-Type", "application/x-www-form-urlencoded"}}, body);
  if (!r.ok || r.status != 200) {
    // The body is filled in last, so a "%1" inside it is not taken for a placeholder.
    LastError = r.ok ? QStringLiteral("HTTP %1: %2").arg(r.status).arg(QString::fromUtf8(r.body)) : r.error;
    return false;
  }
  const json::Object a = json::parseObject(QString::fromUtf8(r.body));
  if (!a.filled(QStringLiteral("access_token"))) {
    LastError = QStringLiteral("Nessun AccessToken ritornato");
    return false;
  }
  AccessToken = a.S(QStringLiteral("access_token"));
  // A renewal answer may come without a refresh token; the present one is then kept, since losing
  // it would force a new sign-in.
  if (a.filled(QStringLiteral("refresh_token"))) RefreshToken = a.S(QStringLiteral("refresh_token"));
  AccessTokenExpire = a.S(QStringLiteral("expires_in"));
  AccessTokenRequest = quando(QDateTime::currentDateTime());
  return true;
}

bool TContactsClient::RefreshAccess() {
  if (RefreshToken.isEmpty()) return false;
  return token(gcal::FormBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                     {QStringLiteral("refresh_token"), RefreshToken},
                     {QStringLiteral("client_id"), Config.ClientId},
                     {QStringLiteral("client_secret"), Config.ClientSecret}}));
}

// The callback runs after the members are filled, so it can already use or store the new tokens.
// RefreshAccess() does not call it.
bool TContactsClient::ExchangeCode(const QString& code) {
  if (!token(gcal::FormBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("client_id"), Config.ClientId},
                   {QStringLiteral("client_secret"), Config.ClientSecret},
                   {QStringLiteral("redirect_uri"), Config.Redirect()}})))
    return false;
  if (OnAccessTokenChanged) OnAccessTokenChanged();
  return true;
}

// Takes the path without a leading slash. LastError is rewritten at each call: the transport
// error, at most 300 bytes of a body with status 300 or above, or empty, so it describes the
// latest request.
net::HttpReply TContactsClient::api(const QByteArray& method, const QString& path, const QByteArray& body) {
  net::HttpReply r = net::httpRequest(method, QStringLiteral("https://") + Config.ApiHost + QLatin1Char('/') + path,
                                      {{"Authorization", "Bearer " + AccessToken.toUtf8()}, {"Content-Type", "application/json"}},
                                      body);
  LastError = r.ok ? (r.status >= 300 ? QString::fromUtf8(r.body.left(300)) : QString()) : r.error;
  return r;
}

QString TContactsClient::GetUserInfo() {
  const net::HttpReply r = api("GET", QStringLiteral("oauth2/v2/userinfo"));
  if (!r.ok || r.status != 200) return QString();
  return json::parseObject(QString::fromUtf8(r.body)).S(QStringLiteral("email"));
}

QList<TContactGroup> TContactsClient::GetGroups(bool* ok) {
  QList<TContactGroup> out;
  const net::HttpReply r = api("GET", QStringLiteral("contacts/v1/groups"));
  // Tells an account without groups from a failed request, which both give an empty list.
  if (ok) *ok = r.ok && r.status == 200;
  if (!r.ok || r.status != 200) return out;
  const json::Array a = json::parseObject(QString::fromUtf8(r.body)).A(QStringLiteral("groups"));
  for (int i = 0; a && i < a.size(); ++i) {
    const json::Object g = a.objectAt(i);
    out.append({g.S(QStringLiteral("id")), g.S(QStringLiteral("name"))});
  }
  return out;
}

QString TContactsClient::AddGroup(const QString& name) {
  json::Object o = json::Object::New();
  o.set(QStringLiteral("name"), name);
  const net::HttpReply r = api("POST", QStringLiteral("contacts/v1/groups"), json::write(o).toUtf8());
  if (!r.ok || (r.status != 200 && r.status != 201)) return QString();
  return json::parseObject(QString::fromUtf8(r.body)).S(QStringLiteral("id"));
}

int TContactsClient::Add(TContact& c) {
  json::Object o = c.ToJson();
  // The service assigns the id of a new contact; c.id takes it on status 201 and is untouched
  // otherwise.
  o.remove(QStringLiteral("id"));
  const net::HttpReply r = api("POST", QStringLiteral("contacts/v1/contacts"), json::write(o).toUtf8());
  if (r.ok && r.status == 201) c.id = json::parseObject(QString::fromUtf8(r.body)).S(QStringLiteral("id"));
  return r.status;
}

int TContactsClient::Update(const TContact& c) {
  // An empty id would address the whole collection, so no request is made and 0 is returned, as
  // when no answer comes.
  if (c.id.isEmpty()) return 0;
  return api("PUT", QStringLiteral("contacts/v1/contacts/") + QUrl::toPercentEncoding(c.id), json::write(c.ToJson()).toUtf8())
      .status;
}

int TContactsClient::Delete(const QString& id) {
  if (id.isEmpty()) return 0;
  // Encoding keeps a slash within the id from splitting the path.
  return api("DELETE", QStringLiteral("contacts/v1/contacts/") + QUrl::toPercentEncoding(id)).status;
}

}  // namespace gcon
