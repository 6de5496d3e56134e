// Sign-in of the calendar engine: the authorisation code, its exchange for tokens,
// the renewal of the access token, the tokens of this computer in SyncGoogle.ini.
#include <QDir>
#include <QUrl>

#include "GoggleSync.h"
#include "GoogleCalendar.h"
#include "Folders.h"
#include "TypedText.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace gcal {

namespace {
const QString kSection = QStringLiteral("Google Calendar");
// settings::parseDateTime reads this text back when the token's age is checked, so the format must
// stay one it understands.
QString requestTimeText(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }
}  // namespace

// Only the values are encoded, so field names must be plain text. The pair code and "4/a b"
// becomes "code=4%2Fa%20b"; an unencoded "&" in a value would start a new field.
QByteArray FormBody(const QList<QPair<QString, QString>>& fields) {
  QByteArray out;
  for (const auto& f : fields) {
    if (!out.isEmpty()) out += '&';
    out += f.first.toUtf8() + '=' + QUrl::toPercentEncoding(f.second);
  }
  return out;
}

// The hosts and the redirect address have defaults, but the client id and secret do not; doLogin
// checks Config.Valid() before using them.
TGoogleConfig TGoogleConfig::Read() {
  TGoogleConfig c;
  const auto ini = OpenConfigIni();
  c.AuthHost = ini->ReadString(kSection, QStringLiteral("auth_host"), QStringLiteral("accounts.google.com"));
  c.ApiHost = ini->ReadString(kSection, QStringLiteral("api_host"), QStringLiteral("www.googleapis.com"));
  c.ClientId = ini->ReadString(kSection, QStringLiteral("client_id"));
  c.ClientSecret = ini->ReadString(kSection, QStringLiteral("client_secret"));
  c.Redirect = ini->ReadString(kSection, QStringLiteral("redirect"), QStringLiteral("http://127.0.0.1:8917/"));
  return c;
}

// The redirect address sent here must equal the one exchangeCode sends later, as OAuth requires
// both to match; both take it from Redirect.
QString TGoogleConfig::AuthorizationUrl() const {
  return AuthEndpoint() + QStringLiteral("?response_type=code&client_id=") + QUrl::toPercentEncoding(ClientId) +
         QStringLiteral("&redirect_uri=") + QUrl::toPercentEncoding(Redirect) + QStringLiteral("&scope=") +
         QUrl::toPercentEncoding(Scope());
}

bool AccessTokenValid(const QDateTime& requested, qint64 expiresIn, const QDateTime& now) {
  if (!requested.isValid()) return false;
  // The token counts as expired kTokenMargin seconds early, so it does not run out during a
  // request. Of 3600 seconds, 600 after the request 3000 are left, and the token is valid if the
  // margin is no larger than that.
  return expiresIn - kTokenMargin - requested.secsTo(now) >= 0;
}

namespace {
// The tokens and the code are kept sealed (platform/crypto SecretStore.h); times,
// type and user stay as they are.
bool IsSecretKey(const QString& key) {
  // These must be the same keys that leggiImpostazioniLogin reads through its secret helper. A key
  // handled there but absent here would be written as plain text.
  return key == QLatin1String("AccessToken") || key == QLatin1String("RefreshToken") ||
         key == QLatin1String("AuthorizationCode");
}
}  // namespace

QString SyncTokenSection() { return TGoggleSync::ComputerSection(); }

QString TSyncGoogle::TokenFileName() { return QDir(settings::programFolder()).filePath(QStringLiteral("SyncGoogle.ini")); }

// Fields are filled one after another, so a read that throws halfway leaves the earlier ones new
// and the later ones as they were. The result is then false and doLogin stops.
bool TSyncGoogle::leggiImpostazioniLogin() {
  try {
    settings::IniFile f(TokenFileName());
    const auto r = [&](const char* key) { return f.ReadString(PCName, QLatin1String(key)); };
    FAccessTokenRequest = r("AccessTokenRequest");
    FAccessTokenExpire = r("AccessTokenExpire");
    FTokenType = r("TokenType");
    FUtente = r("Utente");
    bool clearLeft = false;  // by an older version: stored sealed now
    const auto secret = [&](const char* key) {
      const QString stored = r(key);
      // An empty value is not counted as clear text, so a computer without tokens causes no
      // rewriting.
      clearLeft = clearLeft || (!stored.isEmpty() && !secrets::IsSealed(stored));
      return secrets::Open(stored);
    };
    FAccessToken = secret("AccessToken");
    FRefreshToken = secret("RefreshToken");
    FAuthorizationCode = secret("AuthorizationCode");
    // Runs only after all three values have been opened, so a failure above leaves the file
    // untouched. All three are written again, even if just one was in clear.
    if (clearLeft)
      for (const auto& [key, value] : {std::pair{"AccessToken", FAccessToken}, std::pair{"RefreshToken", FRefreshToken},
                                       std::pair{"AuthorizationCode", FAuthorizationCode}})
        writeToken(QLatin1String(key), value);
    return true;
  } catch (const secrets::SecretError& e) {
    ScriviLog(e.message());
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// An empty value removes the key. A failed write is logged but not reported to the caller: the
// value then lives in memory only, until the next read of the file replaces it.
void TSyncGoogle::writeToken(const QString& key, const QString& value) {
  try {
    settings::IniFile f(TokenFileName());
    if (value.isEmpty())
      f.DeleteKey(PCName, key);
    else if (IsSecretKey(key))
      secrets::WriteIni(f, PCName, key, value);
    else
      f.WriteString(PCName, key, value);
  } catch (const std::exception& e) {
    ScriviLog(QStringLiteral("Impossibile scrivere ") + TokenFileName() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

// A new token also restarts its age, even when the text is unchanged, which is why there is no
// early return as in the other setters. An empty value signs out: the request time, refresh token
// and user go too, while the authorisation code stays.
void TSyncGoogle::SetAccessToken(const QString& v) {
  FAccessToken = v;
  if (!v.isEmpty()) {
    writeToken(QStringLiteral("AccessToken"), v);
    FAccessTokenRequest = requestTimeText(QDateTime::currentDateTime());
    writeToken(QStringLiteral("AccessTokenRequest"), FAccessTokenRequest);
    return;
  }
  FAccessTokenRequest.clear();
  FRefreshToken.clear();
  FUtente.clear();
  for (const char* k : {"AccessToken", "AccessTokenRequest", "RefreshToken", "Utente"}) writeToken(QLatin1String(k), QString());
}

// The early return saves a file write for an unchanged value; the setters below do the same. To
// force a write, the field has to be cleared first.
void TSyncGoogle::SetAccessTokenExpire(const QString& v) {
  if (v == FAccessTokenExpire) return;
  FAccessTokenExpire = v;
  writeToken(QStringLiteral("AccessTokenExpire"), v);
}

void TSyncGoogle::SetAuthorizationCode(const QString& v) {
  if (v == FAuthorizationCode) return;
  FAuthorizationCode = v;
  writeToken(QStringLiteral("AuthorizationCode"), v);
}

// Signing out empties the field, so the same refresh token arriving afterwards is still written.
void TSyncGoogle::SetRefreshToken(const QString& v) {
  if (v == FRefreshToken) return;
  FRefreshToken = v;
  writeToken(QStringLiteral("RefreshToken"), v);
}

void TSyncGoogle::SetTokenType(const QString& v) {
  if (v == FTokenType) return;
  FTokenType = v;
  writeToken(QStringLiteral("TokenType"), v);
}

void TSyncGoogle::OAuth2_GoogleTasks_BrowserTitleChanged(const QString& title, bool& DoCloseWebView) {
  if (!title.startsWith(QLatin1String("Success code"), Qt::CaseInsensitive)) return;
  // Skips the 12 characters of "Success code" and the "=" after them: "Success code=4/abc" gives
  // "4/abc".
  const QString code = title.mid(13).trimmed();
  if (code.isEmpty()) {
    ScriviLog(QStringLiteral("Errore Login - Nessun Authorization-Code ritornato"));
    return;
  }
  SetAuthorizationCode(code);
  DoCloseWebView = true;
  // The old tokens belong to the earlier sign-in. Emptying the access token is also what makes
  // doLogin exchange the new code.
  SetAccessToken(QString());
}

bool TSyncGoogle::getAuthCode() {
  if (!AuthWindow) {
    ScriviLog(QStringLiteral("Errore Login - autorizzazione non disponibile senza finestra"));
    return false;
  }
  // The hook is expected to return once its window is done. The code arrives meanwhile through
  // OAuth2_GoogleTasks_BrowserTitleChanged, so success is read from the field and not from the
  // hook.
  AuthWindow(*this, Config.AuthorizationUrl());
  if (FAuthorizationCode.isEmpty()) return false;
  // Inside Login the account's calendar is asked for once the tokens are there.
  if (m_loginDepth > 0)
    m_primaryDue = true;
  else
    ScriviIdPrimary();
  return true;
}

// True means that a code was entered and stored, not that Google accepted it: the exchange happens
// in the Login started by ScriviIdPrimary, whose outcome is not passed on.
bool TSyncGoogle::getManualAuthCode() {
  QString code;
  if (!ManualAuthWindow || !ManualAuthWindow(Config.AuthorizationUrl(), code) || code.trimmed().isEmpty()) return false;
  // Clearing first makes the setter write the code even when the same one is pasted again.
  FAuthorizationCode.clear();
  SetAuthorizationCode(code.trimmed());
  SetAccessToken(QString());
  ScriviIdPrimary();
  return true;
}

// Sets status even when the exchange fails, because doLogin reacts to 400. True needs both a
// readable JSON object and a status below 400.
bool TSyncGoogle::exchangeCode(int& status, json::Object& answer) {
  const net::HttpReply r = net::httpRequest(
      "POST", Config.TokenEndpoint(), {{"Content-Type", "application/x-www-form-urlencoded"}},
      FormBody({{QStringLiteral("code"), FAuthorizationCode},
            {QStringLiteral("client_id"), Config.ClientId},
            {QStringLiteral("client_secret"), Config.ClientSecret},
            {QStringLiteral("redirect_uri"), Config.Redirect},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}}));
  status = r.status;
  if (!r.ok) {
    ScriviLog(QStringLiteral("Errore Login - ") + r.error);
    return false;
  }
  answer = json::parseObject(QString::fromUtf8(r.body));
  return answer && r.status < 400;
}

// The depth counter lets getAuthCode, called inside, postpone the query for the user's calendar
// until the tokens exist. If the login fails, the postponed query stays due for the next one that
// succeeds.
bool TSyncGoogle::Login() {
  ++m_loginDepth;
  const bool ok = doLogin();
  --m_loginDepth;
  if (ok && m_loginDepth == 0 && m_primaryDue) {
    // Cleared before the call because ScriviIdPrimary runs Login again; left set, it would start
    // the query a second time from there.
    m_primaryDue = false;
    ScriviIdPrimary();
  }
  return ok;
}

// Works in a fixed order: configuration, stored tokens, authorisation code, then either the
// exchange for tokens or the check of the stored ones.
bool TSyncGoogle::doLogin() {
  if (!Config.Valid()) {
    ScriviLog(QStringLiteral("Errore Login - configurazione [Google Calendar] di config.ini incompleta"));
    return false;
  }
  // The file is read on each login, so its contents replace what is in memory.
  if (!leggiImpostazioniLogin()) return false;
  if (FAuthorizationCode.isEmpty() && !getAuthCode()) return false;
  // No access token means a first login or a fresh code; in both cases the code has to be
  // exchanged.
  if (FAccessToken.isEmpty()) {
    int status = 0;
    json::Object a;
    if (!exchangeCode(status, a)) {
      // Only a 400 leads to a new sign-in. A network failure or another status ends the login
      // without bothering the user, and the code is kept.
      if (status != 400) return false;
      // The code is spent or refused: ask for a new one, once.
      SetAuthorizationCode(QString());
      // getAuthCode judges by a non-empty code, so the refused one had to be cleared above;
      // otherwise closing the window would pass for success.
      if (!getAuthCode() || !exchangeCode(status, a)) return false;
    }
    const struct {
      const char* key;
      const char* missing;
      void (TSyncGoogle::*set)(const QString&);
    } keys[] = {{"access_token", "Errore Login - Nessun AccessToken ritornato", &TSyncGoogle::SetAccessToken},
                {"refresh_token", "Errore Login - Nessun RefreshToken ritornato", &TSyncGoogle::SetRefreshToken},
                {"expires_in", "Errore Login - Nessun ExpireIn ritornato", &TSyncGoogle::SetAccessTokenExpire},
                {"token_type", "Errore Login - Nessun token_type ritornato", &TSyncGoogle::SetTokenType}};
    // Each value is stored as soon as it is found. The first missing key ends the login, with the
    // keys before it already saved.
    for (const auto& k : keys) {
      if (!a.filled(QLatin1String(k.key))) {
        ScriviLog(QLatin1String(k.missing));
        return false;
      }
      (this->*k.set)(a.S(QLatin1String(k.key)));
    }
    return !FAccessToken.isEmpty() && !FRefreshToken.isEmpty() && !FAuthorizationCode.isEmpty();
  }
  return ControlloValiditaAccesstoken() && !FAccessToken.isEmpty() && !FRefreshToken.isEmpty() &&
         !FAuthorizationCode.isEmpty();
}

// Returns true at once while the token is still young enough, and otherwise renews it with the
// refresh token. Reads the file only when no request time is in memory.
bool TSyncGoogle::ControlloValiditaAccesstoken() {
  if (FAccessTokenRequest.isEmpty()) leggiImpostazioniLogin();
  const QDateTime requested = settings::parseDateTime(FAccessTokenRequest);
  bool numeric = false;
  const qint64 expires = FAccessTokenExpire.toLongLong(&numeric);
  // Without a readable request time and lifetime the age cannot be worked out; this is an error
  // and does not trigger a renewal.
  if (!requested.isValid() || !numeric) {
    ScriviLog(QStringLiteral("Errore Login - Errore nel Controllo Date"));
    return false;
  }
  if (AccessTokenValid(requested, expires, QDateTime::currentDateTime())) return true;
  const net::HttpReply r = net::httpRequest(
      "POST", Config.TokenEndpoint(), {{"Content-Type", "application/x-www-form-urlencoded"}},
      FormBody({{QStringLiteral("client_id"), Config.ClientId},
            {QStringLiteral("client_secret"), Config.ClientSecret},
            {QStringLiteral("refresh_token"), FRefreshToken},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}));
  if (!r.ok) {
    ScriviLog(QStringLiteral("Errore Login - Errore nel Controllo Date"));
    return false;
  }
  if (r.status != 200) {
    ScriviLog(QStringLiteral("Errore Login - rinnovo del token rifiutato (%1)").arg(r.status));
    return false;
  }
  const json::Object a = json::parseObject(QString::fromUtf8(r.body));
  if (!a.filled(QStringLiteral("access_token"))) {
    ScriviLog(QStringLiteral("Errore Login - Nessun AccessToken da Refresh ritornato"));
    return false;
  }
  if (!a.filled(QStringLiteral("expires_in"))) {
    ScriviLog(QStringLiteral("Errore Login - Nessun ExpireIn da Refresh ritornato"));
    return false;
  }
  // Stored only after both keys were found, so a refused or incomplete answer leaves the old
  // values in place. The refresh token is not touched and serves the next renewal too.
  SetAccessToken(a.S(QStringLiteral("access_token")));
  FAccessTokenExpire.clear();  // written again even when unchanged: the request time restarted
  SetAccessTokenExpire(a.S(QStringLiteral("expires_in")));
  return true;
}

// Signs in if necessary, then looks up the id of the account's primary calendar and keeps it as
// the user. On failure, or when no entry is primary, the stored user stays as it was.
void TSyncGoogle::ScriviIdPrimary() {
  if (!Login()) return;
  // The fields parameter limits the answer to the two properties used below; "%2C" is the encoded
  // comma between them.
  const net::HttpReply r = api("GET", QStringLiteral("calendar/v3/users/me/calendarList?fields=items(id%2Cprimary)"));
  if (!r.ok || r.status >= 300) return;
  const json::Array items = json::parseObject(QString::fromUtf8(r.body)).A(QStringLiteral("items"));
  for (int i = 0; items && i < items.size(); ++i) {
    const json::Object c = items.objectAt(i);
    if (c.B(QStringLiteral("primary"))) {
      FUtente = c.S(QStringLiteral("id"));
      writeToken(QStringLiteral("Utente"), FUtente);
      return;
    }
  }
}

void TSyncGoogle::Revoca() {
  // Read first because SetAuthorizationCode skips unchanged values: with an empty field in memory,
  // a code still in the file would not be removed.
  leggiImpostazioniLogin();
  SetAuthorizationCode(QString());
  // Clears this computer's copy only; no request goes to Google. The next Login finds no code and
  // asks for a new sign-in.
  SetAccessToken(QString());
}

}  // namespace gcal
