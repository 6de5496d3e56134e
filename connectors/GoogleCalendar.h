#pragma once
// The calendar synchronisation engine: the agendas of one or more agenda
// databases kept in step, both ways, with the calendars of a Google account (one
// secondary calendar per agenda), the account's sign-in and tokens, and the
// creation, removal and pairing of the agenda calendars. Headless: whatever
// needs a window (the sign-in page, the pasted code, the pairing list) goes
// through the replaceable hooks below.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>

#include "FbDatabase.h"
#include "GoogleEvent.h"
#include "Http.h"
#include "IniFile.h"

namespace gcal {

// Where the calendar service is: config.ini [Google Calendar] (see the README).
struct TGoogleConfig {
  QString AuthHost;      // sign-in host
  QString ApiHost;       // calendar API host
  QString ClientId, ClientSecret;
  QString Redirect;      // loopback address the sign-in page returns the code to
  static TGoogleConfig Read();  // from config.ini beside the program
  bool Valid() const { return !AuthHost.isEmpty() && !ApiHost.isEmpty() && !ClientId.isEmpty(); }
  QString AuthEndpoint() const { return QStringLiteral("https://") + AuthHost + QStringLiteral("/o/oauth2/auth"); }
  QString TokenEndpoint() const { return QStringLiteral("https://") + AuthHost + QStringLiteral("/o/oauth2/token"); }
  QString ApiBase() const { return QStringLiteral("https://") + ApiHost + QLatin1Char('/'); }
  QString Scope() const { return QStringLiteral("https://") + ApiHost + QStringLiteral("/auth/calendar"); }
  // The address of the sign-in page (response type code, client, redirect, scope).
  QString AuthorizationUrl() const;
};

// Token validity: the access token stored at requested and valid for expiresIn
// seconds may still be used at now (200 seconds kept in hand).
bool AccessTokenValid(const QDateTime& requested, qint64 expiresIn, const QDateTime& now);
constexpr int kTokenMargin = 200;

// A form body (application/x-www-form-urlencoded) of the sign-in requests.
QByteArray FormBody(const QList<QPair<QString, QString>>& fields);

// The section of this computer in SyncGoogle.ini.
QString SyncTokenSection();

// One database of the JSON list {"database": [{"path", "user", "password"}]}; the
// login falls back to config.ini [Database Ag], then [Database].
struct TSyncDatabase {
  QString path, user, password;
};
QList<TSyncDatabase> ParseDatabaseList(const QString& jsonText);

class TSyncGoogle {
public:
  TSyncGoogle();
  ~TSyncGoogle();
  TSyncGoogle(const TSyncGoogle&) = delete;
  TSyncGoogle& operator=(const TSyncGoogle&) = delete;

  TGoogleConfig Config;
  QTimeZone Zone = QTimeZone::systemTimeZone();  // the agenda's clock
  // Progress of a run (the tray hint); none by default.
  std::function<void(const QString&)> OnProgress;
  // The sign-in page: opens url and returns once its window closed; the code
  // reaches OAuth2_GoogleTasks_BrowserTitleChanged meanwhile. Default: the window
  // of GoogleDialogs.h.
  std::function<void(TSyncGoogle&, const QString& url)> AuthWindow;
  // The pasted-code dialog: true with a code on OK.
  std::function<bool(const QString& url, QString& code)> ManualAuthWindow;
  // The pairing list: lines, agenda name, current id; returns 1 "Associa" (with
  // the chosen line), 2 "Disassocia", 0 otherwise.
  std::function<int(const QStringList& lines, const QString& agenda, const QString& current, int& chosen)> AssociaWindow;

  // --- a run
  bool Sincronizza(const QString& json, bool OnlyCopy);
  bool leggiImpostazioni(const QString& path, const QString& user, const QString& pwd);
  bool apriImpostazioni(const QString& path, const QString& user, const QString& pwd);
  bool creaDatabase(const QString& path, const QString& user, const QString& pwd);
  void SalvaImpostazioni(bool LSync, bool Force);
  void ListaAppuntamenti(const QString& PageToken = QString(), const QDateTime& FromDate = QDateTime());
  void ListaAppuntamentiLumetra();
  void ControllaDoppioAppuntamenti();
  bool AggiornaGoogle(TEvent& event, int Tipo);
  bool AggiornaLumetra(const TEvent& event);
  void richiediNuovoSyncToken();
  void CancellaAppGoogleDaData(const QDate& date);
  static void ScriviLog(const QString& text);
  static QString LogFileName();  // GoggleSync.log beside the program
  static qint64 LogLimit;        // 2,048,000 bytes

  // --- sign-in and tokens
  bool leggiImpostazioniLogin();
  bool Login();
  bool getAuthCode();
  bool getManualAuthCode();
  bool ControlloValiditaAccesstoken();
  void ScriviIdPrimary();
  void Revoca();
  void OAuth2_GoogleTasks_BrowserTitleChanged(const QString& title, bool& DoCloseWebView);
  void SetAccessToken(const QString& v);
  void SetAccessTokenExpire(const QString& v);
  void SetAuthorizationCode(const QString& v);
  void SetRefreshToken(const QString& v);
  void SetTokenType(const QString& v);
  static QString TokenFileName();  // SyncGoogle.ini beside the program

  // --- agenda calendars
  std::unique_ptr<TCalendarList> ListaAgendeGoogle();
  void controllaAgendeRemote(bool Create);
  bool CreaCalendario(TCalendar& cal);
  void cancellaAgendeRemote();
  void SincronizzaCreaAgende(const QString& json, bool Delete);
  void doAssocia(const QString& json, const QString& AgendaName);

  // --- settings of the current agenda database (in memory; only the keys written
  // here are stored back, over what the database holds at that moment)
  QString LeggiImpostazione(const QString& section, const QString& key, const QString& def = QString()) const;
  void ScriviImpostazione(const QString& section, const QString& key, const QString& value);
  void CancellaImpostazione(const QString& section, const QString& key);
  bool ImpostazioniModificate() const { return !m_changes.isEmpty(); }  // written since the last save

  // State (read by callers and tests).
  QString FAccessToken, FAccessTokenExpire, FAccessTokenRequest, FRefreshToken, FAuthorizationCode;
  QString FTokenType, FUtente, PCName;
  TCalendarList FCalendarList;
  TCalendar FCalendarLumetra;
  QString FDefaultCheck;
  int FDefaulSyncMethod = 1;
  QDateTime FLastSync, FInitSync;
  bool FFirstSync = false, FForceDate = false, FForceOralegale = false, ScriviForceOralegale = false;
  QString FReadSync;
  int Fintervallo = 30;
  QString FOraIniziale, FOraFinale;
  db::Database DBAgenda;
  db::Transaction IBTransaction;

private:
  net::HttpReply api(const QByteArray& method, const QString& path, const QByteArray& body = QByteArray());
  QString tableId() const;  // the current agenda's checked table identifier
  void closeDatabase();
  bool exchangeCode(int& status, json::Object& answer);
  void writeToken(const QString& key, const QString& value);
  bool doLogin();
  void cancellaEntryId(const QString& table, const QString& where);
  int m_loginDepth = 0;
  bool m_primaryDue = false;
  bool m_readToken = false;
  bool m_readFailed = false;  // this run's read gave the calendar a fresh sync token
  settings::IniFile m_ini;   // the settings text of the database
  QString m_vista;
  struct Change {
    QString section, key, value;
    bool erase;
  };
  QList<Change> m_changes;
};

}  // namespace gcal
