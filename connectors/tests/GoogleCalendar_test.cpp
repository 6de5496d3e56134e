// The engine against a calendar service of our own on a loopback port.
#include <QFile>
#include <QSet>
#include <QTest>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "GoogleCalendar.h"
#include "GoogleDialogs.h"
#include "SyncFixture.h"
#include "SecretStore.h"

using namespace synctest;
using gcal::TSyncGoogle;

namespace {

// Runs TSyncGoogle through whole synchronisations between an agenda database and FakeGoogle, which
// answers behind a loopback HTTPS server. SetUp writes the configuration, starts the server and
// routes the service's host name to it. The tests then change one side or the other, by SQL or in
// the fake's calendars, run an engine and compare both sides with the settings text stored in the
// database. Engines are mostly short-lived, so what passes from one run to the next goes through
// the token file and the database. pair() comes first wherever a test needs linked agendas.
class Engine : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  FakeGoogle google;
  QString db;

  // The order matters: the route and the authority's file come from the running server, so it must
  // have started before they are set. The program folder is set first because config.ini, the log
  // and the token file are looked for from there.
  void SetUp() override {
    settings::setProgramFolder(dir.path());
    settings::IniFile ini(dir.file("config.ini"));
    ini.WriteString("Google Calendar", "auth_host", "google.example.test");
    ini.WriteString("Google Calendar", "api_host", "google.example.test");
    ini.WriteString("Google Calendar", "client_id", "cid-test");
    ini.WriteString("Google Calendar", "client_secret", "secret-test");
    ini.WriteString("Database Ag", "User", user());
    ini.WriteString("Database Ag", "pwd", password());
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    server.setHandler([this](const lmtest::FakeRequest& r) { return google.handle(r); });
    net::setTestRoute(server.hostName(), server.port());
    net::setTestCaFile(server.caFile());
    db = agendaDb();
  }
  // The route, the authority and the program folder belong to the whole process and not to the
  // fixture. Left in place, they would send the next test to a stopped server and a deleted
  // folder.
  void TearDown() override {
    net::clearTestSeams();
    settings::setProgramFolder(QString());
  }
  // AuthWindow stands in for the browser: it hands the engine the page title that carries the
  // code, as "Success code=C1". A test that needs a second sign-in passes another code, because
  // the fake refuses one already spent.
  std::unique_ptr<TSyncGoogle> engine(const QString& code = "C1") {
    auto e = std::make_unique<TSyncGoogle>();
    e->Zone = QTimeZone("Europe/Rome");
    e->AuthWindow = [code](TSyncGoogle& s, const QString&) {
      bool close = false;
      s.OAuth2_GoogleTasks_BrowserTitleChanged("Success code=" + code, close);
    };
    return e;
  }
  QString list() const { return QString(R"({"database":[{"path":"%1"}]})").arg(db); }
  QString log() const {
    QFile f(TSyncGoogle::LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Reads the text from the database afresh, so a test sees what an engine has saved and not what
  // it still holds in memory.
  QString setting(const QString& section, const QString& key) {
    settings::IniFile ini;
    ini.SetText(settingsText(db));
    return ini.ReadString(section, key);
  }
  // Pairs both agendas with new calendars; returns Rossi's calendar id.
  QString pair() {
    engine()->SincronizzaCreaAgende(list(), false);
    return setting("Googleid", "Rossi");
  }
  // Without entryId the ENTRYID is null, which marks an appointment not yet linked to an event.
  // modUtc is stored as bare UTC digits: 09:15 UTC goes into LASTMODIFICATIONTIME as 09:15,
  // whatever the machine's zone. TEMPO is 1 throughout, which the runs below turn into one hour.
  void appointment(const QString& table, const QDate& d, const QTime& t, const QString& text, const QDateTime& modUtc,
                   const QString& entryId = QString()) {
    exec(db,
         "insert into " + table + " (DATA, ORA, APPUNT, TEMPO, NOTE, OP, LASTMODIFICATIONTIME, ENTRYID) values "
                                  "(:D, :O, :A, 1, :N, 'AB', :M, :E)",
         {{"D", d}, {"O", t}, {"A", text}, {"N", "riga 1\r\nriga 2"}, {"M", QDateTime(modUtc.date(), modUtc.time())},
          {"E", entryId.isEmpty() ? QVariant() : QVariant(entryId)}});
  }
  QString utc(const QDate& d, const QTime& t) {
    return QDateTime(d, t, QTimeZone::utc()).toString("yyyy-MM-dd'T'HH:mm:ss") + "Z";
  }
};

}  // namespace

TEST_F(Engine, SignInExchangesTheCodeRenewsTheTokenAndRevokes) {
  auto e = engine();
  ASSERT_TRUE(e->Login()) << log().toStdString();
  settings::IniFile tokens(TSyncGoogle::TokenFileName());
  const QString pc = gcal::SyncTokenSection();
  // The tokens and the code are kept sealed, the rest as it is.
  const auto clear = [&](const char* key) {
    const QString stored = tokens.ReadString(pc, key);
    EXPECT_TRUE(secrets::IsSealed(stored)) << key;
    return secrets::Open(stored);
  };
  EXPECT_EQ(clear("AccessToken"), "AT1");
  EXPECT_EQ(clear("RefreshToken"), "RT1");
  EXPECT_EQ(clear("AuthorizationCode"), "C1");
  {
    QFile f(TSyncGoogle::TokenFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("AT1") || text.contains("RT1")) << text.data();
  }
  EXPECT_EQ(tokens.ReadString(pc, "AccessTokenExpire"), "3600");
  EXPECT_EQ(tokens.ReadString(pc, "TokenType"), "Bearer");
  EXPECT_EQ(tokens.ReadString(pc, "Utente"), "studio@example.test");
  // The number of posts to the token address tells a stored token used again (count unchanged)
  // from a code exchange or a renewal (one more).
  const auto tokenPosts = [&] { return server.requests("/o/oauth2/token").size(); };
  EXPECT_EQ(tokenPosts(), 1);
  const QByteArray body = server.requests("/o/oauth2/token")[0].body;
  EXPECT_TRUE(body.contains("client_secret=secret-test") && body.contains("grant_type=authorization_code")) << body.data();

  // Another computer keeps its own section; a fresh engine uses the stored token without asking.
  tokens.WriteString("ALTRO-PC", "AccessToken", "other");
  EXPECT_TRUE(engine()->Login());
  EXPECT_EQ(tokenPosts(), 1);
  // 57 minutes old: renewed; a refused renewal keeps the old token.
  const auto age = [&](int minutes) {
    tokens.WriteString(pc, "AccessTokenRequest",
                       QDateTime::currentDateTime().addSecs(-60 * minutes).toString("dd/MM/yyyy hh:mm:ss"));
  };
  // The token lasts 3600 seconds, that is 60 minutes. At 55 minutes the login makes no request and
  // at 57 it renews, so the renewal comes shortly before the expiry and not after it.
  age(55);
  EXPECT_TRUE(engine()->Login());
  EXPECT_EQ(tokenPosts(), 1);
  // Tokens an older version left in clear are used and the renewed one is stored sealed.
  tokens.WriteString(pc, "RefreshToken", "RT1");
  age(57);
  EXPECT_TRUE(engine()->Login());
  EXPECT_EQ(tokenPosts(), 2);
  EXPECT_TRUE(server.requests("/o/oauth2/token")[1].body.contains("refresh_token=RT1"));
  EXPECT_EQ(clear("AccessToken"), "AT2");
  // The renewal replaces the access token alone; the refresh token must survive it, or the next
  // renewal would have nothing to send.
  EXPECT_EQ(clear("RefreshToken"), "RT1");
  age(57);
  google.refreshStatus = 500;
  // The login fails, yet AT2 stays in the file: a passing error of the service must not cost the
  // user the authorisation.
  EXPECT_FALSE(engine()->Login());
  EXPECT_EQ(clear("AccessToken"), "AT2");
  EXPECT_EQ(tokens.ReadString("ALTRO-PC", "AccessToken"), "other");

  // Revoking deletes the keys but keeps TokenType and AccessTokenExpire.
  engine()->Revoca();
  // These keys are looked up with ValueExists, since an emptied key would read the same as a
  // missing one through ReadString.
  for (const char* k : {"AccessToken", "AccessTokenRequest", "RefreshToken", "AuthorizationCode", "Utente"})
    EXPECT_FALSE(tokens.ValueExists(pc, k)) << k;
  EXPECT_EQ(tokens.ReadString(pc, "TokenType"), "Bearer");
  EXPECT_EQ(tokens.ReadString(pc, "AccessTokenExpire"), "3600");

  // A spent code is refused with 400: a new one is asked for once.
  google.refreshStatus = 200;
  tokens.WriteString(pc, "AuthorizationCode", "C1");
  auto again = engine("C2");
  // The stored C1 was exchanged at the start of the test, so the fake refuses it. The engine then
  // opens AuthWindow, gets C2 and stores it in place of the spent code.
  EXPECT_TRUE(again->Login()) << log().toStdString();
  EXPECT_EQ(clear("AuthorizationCode"), "C2");

  // A title without a code, an answer missing a key.
  bool close = false;
  engine()->OAuth2_GoogleTasks_BrowserTitleChanged("Success code=", close);
  // The title has the right beginning but nothing after the equals sign. The window must stay
  // open, so close is left false and the failure goes to the log.
  EXPECT_FALSE(close);
  EXPECT_TRUE(log().contains("Errore Login - Nessun Authorization-Code ritornato"));
  // Clears the tokens just obtained; otherwise the login below would use the stored one and not
  // reach the answer that lacks refresh_token.
  engine()->Revoca();
  google.tokenAnswer = R"({"access_token":"AT1","expires_in":3600,"token_type":"Bearer"})";
  EXPECT_FALSE(engine("C3")->Login());
  EXPECT_TRUE(log().contains("Errore Login - Nessun RefreshToken ritornato"));
}

TEST_F(Engine, FirstAndLaterRunsExchangeAppointmentsBothWays) {
  const QString rossi = pair();
  ASSERT_FALSE(rossi.isEmpty()) << log().toStdString();
  EXPECT_FALSE(setting("Googleid", "Bianchi").isEmpty());
  EXPECT_EQ(scalar(db, "select rdb$description from rdb$relations where rdb$relation_name = 'IMPOSTAZIONI'")
                .toByteArray()
                .trimmed(),
            "110");

  // First run: tomorrow's local appointment goes to the calendar, the calendar's comes to the agenda.
  const QDate tomorrow = QDate::currentDate().addDays(1);
  appointment("ROSSI", tomorrow, QTime(10, 0), "Rossi Mario", QDateTime::currentDateTimeUtc());
  const QString gid = google.addEvent(rossi, QString(50, 'G'), utc(tomorrow, QTime(14, 0)), utc(tomorrow, QTime(15, 0)));
  ASSERT_TRUE(engine()->Sincronizza(list(), false)) << log().toStdString();
  const QString localId = scalar(db, "select ENTRYID from ROSSI where APPUNT = 'Rossi Mario'").toString();
  ASSERT_FALSE(localId.isEmpty()) << log().toStdString();
  const json::Object sent = google.event(rossi, localId);
  EXPECT_EQ(sent.S("summary"), "Rossi Mario");
  // The line break in NOTE travels as the two characters backslash and n. The doubled backslash
  // here is that pair, not a real newline.
  EXPECT_EQ(sent.S("description"), "riga 1\\nriga 2");
  EXPECT_EQ(sent.O("extendedProperties").O("shared").S("op"), "AB");
  EXPECT_EQ(gcal::IsoToUtc(sent.O("start").S("dateTime")),
            QDateTime(tomorrow, QTime(10, 0), QTimeZone("Europe/Rome")).toUTC());
  // TEMPO 1 makes 10:00 end at 11:00. The other way round, the calendar's hour from 14:00 to 15:00
  // is stored as TEMPO 1 further down.
  EXPECT_EQ(gcal::IsoToUtc(sent.O("end").S("dateTime")),
            QDateTime(tomorrow, QTime(11, 0), QTimeZone("Europe/Rome")).toUTC());
  // The summary was 50 letters long and the agenda keeps the first 40. The row is found by the
  // event's id, which also proves that the link was stored.
  EXPECT_EQ(scalar(db, "select APPUNT from ROSSI where ENTRYID = :E", {{"E", gid}}).toString(), QString(40, 'G'));
  EXPECT_EQ(scalar(db, "select TEMPO from ROSSI where ENTRYID = :E", {{"E", gid}}).toInt(), 1);
  const QString last = setting("LoginGoogle", "LastSync2");
  EXPECT_FALSE(last.isEmpty());

  // Later run, in both seasons: a local change, a local deletion, a calendar change and a calendar cancellation.
  const QDate winter(QDate::currentDate().year() + 1, 1, 15), summer(QDate::currentDate().year() + 1, 7, 15);
  // Puts the changes below more than a second after the first run, so that they count as later
  // even where times are kept in whole seconds.
  QTest::qWait(1100);
  const QString wid = google.addEvent(rossi, "Inverno", utc(winter, QTime(8, 0)), utc(winter, QTime(8, 30)));
  const QString sid = google.addEvent(rossi, "Estate", utc(summer, QTime(8, 0)), utc(summer, QTime(8, 30)));
  exec(db, "update ROSSI set APPUNT = 'Rossi Mario bis', LASTMODIFICATIONTIME = :M where ENTRYID = :E",
       {{"M", QDateTime(QDateTime::currentDateTimeUtc().date(), QDateTime::currentDateTimeUtc().time())}, {"E", localId}});
  exec(db, "delete from ROSSI where ENTRYID = :E", {{"E", gid}});
  // The statement above is a plain delete, so the row in LOG_GOOGLE is written by the database
  // itself. The next run reads it to cancel the event at the calendar, then empties the table.
  EXPECT_EQ(scalar(db, "select count(*) from LOG_GOOGLE").toInt(), 1);
  ASSERT_TRUE(engine()->Sincronizza(list(), false)) << log().toStdString();
  EXPECT_EQ(google.event(rossi, localId).S("summary"), "Rossi Mario bis") << log().toStdString();
  EXPECT_EQ(google.event(rossi, gid).S("status"), "cancelled");
  EXPECT_EQ(scalar(db, "select count(*) from LOG_GOOGLE").toInt(), 0);
  // Both events start at 08:00 UTC. Rome is one hour ahead in January and two in July, so they
  // must land at 09:00 and 10:00; a fixed offset would get one of them wrong.
  EXPECT_EQ(scalar(db, "select ORA from ROSSI where ENTRYID = :E", {{"E", wid}}).toTime(), QTime(9, 0));
  EXPECT_EQ(scalar(db, "select ORA from ROSSI where ENTRYID = :E", {{"E", sid}}).toTime(), QTime(10, 0));

  // A cancellation at the calendar removes the linked appointment wherever it stands, without logging it back;
  // an appointment whose id merely contains the cancelled one stays.
  appointment("ROSSI", winter, QTime(12, 0), "Altro", QDateTime(winter.addDays(-400), QTime(0, 0), QTimeZone::utc()),
              wid + "x");
  // The row now stands a day after the event it is linked to, so a search by date would miss it
  // and the engine has to go by ENTRYID.
  exec(db, "update ROSSI set DATA = :D where ENTRYID = :E", {{"D", winter.addDays(1)}, {"E", wid}});
  QTest::qWait(1100);
  {
    // Requests are served on the server's threads, so the calendars are changed under the fake's
    // mutex. The block ends before Sincronizza, whose requests need the fake free to answer.
    QMutexLocker l(&google.mutex);
    auto& e = google.calendars[rossi].events[wid];
    // The cancelled event keeps its id and status alone, without start, end or summary, so the
    // engine cannot count on those fields when it handles a cancellation.
    e.o = json::parseObject(QString(R"({"id":"%1","status":"cancelled"})").arg(wid));
    e.o.set("updated", google.now());
    // The higher number makes the event newer than the stored sync token; without it the next read
    // would not return the cancellation.
    e.seq = ++google.seq;
  }
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI where ENTRYID = :E", {{"E", wid}}).toInt(), 0);
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI where ENTRYID = :E", {{"E", wid + "x"}}).toInt(), 1);
  EXPECT_EQ(scalar(db, "select count(*) from LOG_GOOGLE").toInt(), 0);
  // "Altro" is not sent because its modification time is 400 days before winter: for 15 January
  // 2027 that is 11 December 2025, well before the last run.
  EXPECT_EQ(google.liveEvents(rossi), 2) << "Rossi Mario bis, Estate";
}

TEST_F(Engine, PagesTokensAndPushOnly) {
  const QString rossi = pair();
  // With two events a page, the five events below take three reads (2, 2 and 1), and the sync
  // token has to come through to the end of them.
  google.pageSize = 2;
  const QDate day = QDate::currentDate().addDays(2);
  for (int i = 0; i < 5; ++i)
    google.addEvent(rossi, QString("G%1").arg(i), utc(day, QTime(7 + i, 0)), utc(day, QTime(7 + i, 30)));
  appointment("ROSSI", day, QTime(18, 0), "Locale", QDateTime::currentDateTimeUtc());
  auto e = engine();
  QStringList hints;
  e->OnProgress = [&](const QString& h) { hints << h; };
  ASSERT_TRUE(e->Sincronizza(list(), false));
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI").toInt(), 6);
  EXPECT_TRUE(hints.contains("Sincronia con Google - Attendere...\r\nRossi App 1/1")) << hints.join('|').toStdString();
  EXPECT_TRUE(hints.contains("Sincronia con Google - Attendere...\r\nGoogle App 5/5"));
  // The token stored is the one of the read, taken before this run's own writes.
  const QString token = setting("nextSyncToken", rossi);
  EXPECT_EQ(token, "t5") << "five events read before the push";
  // Five events added by the test and one pushed by the engine make six changes. The stored t5
  // lies before the push, so a change made at the calendar during the run would not be skipped.
  EXPECT_EQ(google.seq, 6);
  EXPECT_GE(server.requests().size(), 3);

  // The next run reads the run's own write back and leaves the appointment as it is.
  const QString stamp = scalar(db, "select LASTMODIFICATIONTIME from ROSSI where APPUNT = 'Locale'").toString();
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  // A new stamp here would make the row look changed locally, and it would be sent back to the
  // calendar on the following run.
  EXPECT_EQ(scalar(db, "select LASTMODIFICATIONTIME from ROSSI where APPUNT = 'Locale'").toString(), stamp);

  // Push only: nothing is read from the calendar.
  server.clearRequests();
  google.addEvent(rossi, "Non letto", utc(day, QTime(20, 0)), utc(day, QTime(20, 30)));
  // Tomorrow's midnight lies after the last run, so the row counts as changed without waiting for
  // the clock to move on.
  exec(db, "update ROSSI set APPUNT = 'Locale 2', LASTMODIFICATIONTIME = :M where APPUNT = 'Locale'",
       {{"M", QDateTime(QDate::currentDate().addDays(1), QTime(0, 0))}});
  ASSERT_TRUE(engine()->Sincronizza(list(), true));
  for (const auto& r : server.requests())
    EXPECT_FALSE(r.method == "GET" && r.path.endsWith("/events")) << r.path.toStdString();
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI where APPUNT = 'Non letto'").toInt(), 0);
}

TEST_F(Engine, CalendarsGoneAtTheServiceRemovedAndFailedRequests) {
  const QString rossi = pair();
  // A calendar gone at the service: the agenda is left out and logged.
  {
    QMutexLocker l(&google.mutex);
    google.calendars.erase(rossi);
  }
  appointment("ROSSI", QDate::currentDate().addDays(1), QTime(9, 0), "Resta", QDateTime::currentDateTimeUtc());
  // The run as a whole still succeeds: one missing calendar does not stop the other agendas. The
  // null ENTRYID below shows that "Resta" was neither sent nor linked.
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  EXPECT_TRUE(log().contains("agenda non trovata su Google: Rossi")) << log().toStdString();
  EXPECT_TRUE(scalar(db, "select ENTRYID from ROSSI").isNull());
  // Created again: a new calendar, the appointments sent as new events.
  engine()->SincronizzaCreaAgende(list(), false);
  const QString again = setting("Googleid", "Rossi");
  EXPECT_NE(again, rossi);
  // Appointments changed since the last run go as new events.
  const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(2);
  // The time is two seconds ahead of now, so the row is later than the previous run even if both
  // fall within the same second.
  exec(db, "update ROSSI set LASTMODIFICATIONTIME = :M", {{"M", QDateTime(later.date(), later.time())}});
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  EXPECT_EQ(google.liveEvents(again), 1);

  // Failed reads are logged and nothing is lost.
  const QString token = setting("nextSyncToken", again);
  ASSERT_FALSE(token.isEmpty());
  // From here the fake fails the reads of events. The event added meanwhile must turn up once
  // reading works again, which it can do only if the old token is kept.
  google.dropEvents = true;
  google.addEvent(again, "Letto dopo", utc(QDate::currentDate().addDays(3), QTime(9, 0)),
                  utc(QDate::currentDate().addDays(3), QTime(9, 30)));
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  EXPECT_EQ(setting("nextSyncToken", again), token) << "the changes are read again next time";
  EXPECT_TRUE(log().contains("Errore in ListaAppuntamenti")) << log().toStdString();
  // The one row is "Resta": a failed read must not be taken for an empty calendar and cost the
  // agenda its appointments.
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI").toInt(), 1);
  google.dropEvents = false;
  ASSERT_TRUE(engine()->Sincronizza(list(), false));
  EXPECT_EQ(scalar(db, "select count(*) from ROSSI where APPUNT = 'Letto dopo'").toInt(), 1);

  // Removing the calendars unpairs every agenda and the next run is a first one.
  engine()->SincronizzaCreaAgende(list(), true);
  // With true the same call that paired the agendas removes their calendars. The ids, the time of
  // the last run and the ENTRYID links must go together, or later runs would look for events in
  // calendars that no longer exist.
  EXPECT_TRUE(setting("Googleid", "Rossi").isEmpty());
  EXPECT_TRUE(setting("LoginGoogle", "LastSync2").isEmpty());
  EXPECT_TRUE(scalar(db, "select ENTRYID from ROSSI").isNull());
  EXPECT_TRUE(google.calendars.empty());
}

TEST_F(Engine, SettingsStoredMeanwhileAreKeptAndBadSettingsSkipTheDatabase) {
  pair();
  auto e = engine();
  ASSERT_TRUE(e->Login());
  ASSERT_TRUE(e->leggiImpostazioni(db, user(), password()));
  // The settings page stores its text meanwhile.
  settings::IniFile page;
  page.SetText(settingsText(db));
  page.WriteString("Orari", "Ora Finale", "19.00");
  page.WriteString("LoginGoogle", "DefaulSyncMethod", "0");
  exec(db, "update IMPOSTAZIONI set IMPOSTAZIONI = :T", {{"T", page.Text()}});
  // The engine read its settings before the page stored its own. Saving must therefore put this
  // one key into the text now in the database; writing back the text read earlier would undo "Ora
  // Finale" and DefaulSyncMethod.
  e->ScriviImpostazione("nextSyncToken", "x@y", "t9");
  e->SalvaImpostazioni(true, false);
  EXPECT_EQ(setting("Orari", "Ora Finale"), "19.00");
  EXPECT_EQ(setting("LoginGoogle", "DefaulSyncMethod"), "0");
  EXPECT_EQ(setting("nextSyncToken", "x@y"), "t9");
  EXPECT_FALSE(setting("LoginGoogle", "LastSync2").isEmpty());
  e.reset();

  // "%40" in a stored id is mended and written back.
  exec(db, "update IMPOSTAZIONI set IMPOSTAZIONI = :T",
       {{"T", QString("[Agenda]\r\nRossi=ROSSI\r\n[Googleid]\r\nRossi=abc%40group.example.test\r\n")}});
  auto f = engine();
  ASSERT_TRUE(f->leggiImpostazioni(db, user(), password()));
  EXPECT_EQ(setting("Googleid", "Rossi"), "abc@group.example.test");
  // Empty settings, an empty flag string: the database is skipped.
  exec(db, "update IMPOSTAZIONI set IMPOSTAZIONI = ''");
  // The same engine has just read good settings, so it must report the failure and not go on with
  // the ones from before.
  EXPECT_FALSE(f->leggiImpostazioni(db, user(), password()));
  EXPECT_TRUE(log().contains("Impossibile leggere le impostazioni dell'agenda"));
  exec(db, "update IMPOSTAZIONI set IMPOSTAZIONI = :T", {{"T", QString("[LoginGoogle]\r\ndefaultCheck=\r\n")}});
  // The key is present but empty. The text accepted above had no defaultCheck at all, so a missing
  // key is fine and an empty one is refused.
  EXPECT_FALSE(f->leggiImpostazioni(db, user(), password()));
}

TEST_F(Engine, LogIsArchivedPastItsLimit) {
  {
    QFile f(TSyncGoogle::LogFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte past the limit is enough to start a new log at the next message.
    f.write(QByteArray(int(TSyncGoogle::LogLimit) + 1, 'x'));
  }
  // The old log is set aside first and the message then opens a new file: the archive keeps its
  // LogLimit + 1 bytes, and the current log holds the one line, under 100 characters.
  engine()->ScriviLog("dopo");
  const QStringList archives = QDir(dir.path()).entryList({"*_GoggleSync.log"});
  ASSERT_EQ(archives.size(), 1);
  EXPECT_EQ(QFileInfo(dir.file(archives[0])).size(), TSyncGoogle::LogLimit + 1);
  EXPECT_TRUE(log().endsWith(" dopo\n"));
  EXPECT_LT(log().size(), 100);
}

TEST_F(Engine, PairingByHandAndUnpairing) {
  const QString rossi = pair();
  const QString bianchi = setting("Googleid", "Bianchi");
  appointment("ROSSI", QDate::currentDate(), QTime(9, 0), "Legato", QDateTime::currentDateTimeUtc(), "ev-x");
  const auto answer = [](std::function<void(gcal::TGoogleListaAgDlg*)> act) {
    // doAssocia does not return until its dialog closes, so the answer is queued beforehand and
    // runs inside the dialog's own event loop. answer() must therefore come before the call it
    // serves.
    QTimer::singleShot(0, [act] {
      auto* d = qobject_cast<gcal::TGoogleListaAgDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      act(d);
    });
  };
  // "Disassocia" on the paired agenda: unpaired, links cleared.
  answer([&](gcal::TGoogleListaAgDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Agende Google");
    EXPECT_EQ(d->Label1->text(), "rossi");
    EXPECT_EQ(d->Label2->text(), rossi);
    EXPECT_FALSE(d->Button1->isHidden());
    ASSERT_EQ(d->ListBox1->count(), 2);
    EXPECT_EQ(d->ListBox1->item(0)->text(), "Rossi    (id: " + rossi + ")");
    d->Button1->click();
  });
  auto e = engine();
  gcal::InstallGoogleDialogs(*e);
  // The name is given in small letters and the dialog shows it so, yet the key cleared is "Rossi":
  // agendas are matched without regard to case.
  e->doAssocia(list(), "rossi");
  EXPECT_TRUE(setting("Googleid", "Rossi").isEmpty());
  EXPECT_TRUE(scalar(db, "select ENTRYID from ROSSI").isNull());
  // "Associa" with a chosen calendar; "Annulla" changes nothing.
  answer([](gcal::TGoogleListaAgDlg* d) {
    EXPECT_TRUE(d->Button1->isHidden());
    // Row 1 is the calendar that pair() made for Bianchi, so an agenda can be linked to a calendar
    // created for another one.
    d->ListBox1->setCurrentRow(1);
    d->OKBtn->click();
  });
  e->doAssocia(list(), "Rossi");
  EXPECT_EQ(setting("Googleid", "Rossi"), bianchi);
  answer([](gcal::TGoogleListaAgDlg* d) { d->CancelBtn->click(); });
  e->doAssocia(list(), "Rossi");
  EXPECT_EQ(setting("Googleid", "Rossi"), bianchi);
}

// Two workstations store their keys into one settings text on the practice's server: neither undoes the other.
TEST_F(Engine, TwoWorkstationsWriteOneSettingsTextOnTheServer) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The process number in the name keeps test runs going on at the same time from sharing a
  // database.
  const QString name = s.connectionString(QString("lmconn-%1.fdb").arg(QCoreApplication::applicationPid()));
  const QStringList login{"user_name=SYSDBA", "password=" + s.password};
  {
    const QString was = settings::programFolder();
    // The program folder points at the executable's folder just while the database is created. It
    // is then put back, so that the engines below find the test's own config.ini.
    settings::setProgramFolder(QCoreApplication::applicationDirPath());
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, name, "SYSDBA", s.password);
    settings::setProgramFolder(was);
  }
  {
    db::Database d;
    d.setDatabaseName(name);
    d.setParams(login);
    d.open();
    // The settings table is emptied and given a single row with one agenda. Each statement is
    // committed by itself, so that the engines, which connect on their own, find its result.
    for (const QString& sql : {agenda::CreateAgendaTableSql("ROSSI"), QString("delete from IMPOSTAZIONI"),
                               QString("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values ('Generale', "
                                       "'[Agenda]\r\nRossi=ROSSI\r\n')")}) {
      db::Transaction tr(&d);
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
  }
  {
    auto a = engine(), b = engine();
    ASSERT_TRUE(a->leggiImpostazioni(name, "SYSDBA", s.password));
    // Both engines read before either saves, so neither has the other's key in memory.
    ASSERT_TRUE(b->leggiImpostazioni(name, "SYSDBA", s.password));
    a->ScriviImpostazione("nextSyncToken", "a@x", "ta");
    b->ScriviImpostazione("nextSyncToken", "b@x", "tb");
    a->SalvaImpostazioni(false, false);
    // The second save is the one that could lose "ta": b's own copy of the text does not have it,
    // so b must merge its key into what a has just stored.
    b->SalvaImpostazioni(true, false);
  }
  db::Database d;
  d.setDatabaseName(name);
  d.setParams(login);
  d.open();
  {
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL("select IMPOSTAZIONI from IMPOSTAZIONI");
    settings::IniFile ini;
    ini.SetText(QString::fromUtf8(q.scalar().toByteArray()));
    tr.commit();
    EXPECT_EQ(ini.ReadString("nextSyncToken", "a@x"), "ta");
    EXPECT_EQ(ini.ReadString("nextSyncToken", "b@x"), "tb");
    EXPECT_FALSE(ini.ReadString("LoginGoogle", "LastSync2").isEmpty());
    EXPECT_EQ(ini.ReadString("Agenda", "Rossi"), "ROSSI");
  }
  // The engines ended with their block and the transaction is committed; Firebird refuses to drop
  // a database that others are still using.
  d.dropDatabase();
}
