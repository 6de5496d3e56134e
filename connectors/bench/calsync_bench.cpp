// One synchronisation run of one agenda with 250 local and 250 calendar changes
// (LM_CALSYNC_CHANGES of each; the calendar's changes come in four pages) against
// the calendar service of the tests, beside the same requests and statements
// issued bare (goal: at most 1.3 times).
//   calsync_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//   LM_CALSYNC_CHANGES=1000 calsync_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <cstdio>

#include "../tests/SyncFixture.h"
#include "BenchSupport.h"
#include "GoogleCalendar.h"
#include "GoogleTableVerify.h"
#include "TimeUtils.h"

namespace {

// Each change is a request and a commit: 250 of each kind keep a run of both
// sides within seconds.
const int kChanges = [] {
  // Unset, not a number, zero or negative: all give 250.
  const int n = qEnvironmentVariableIntValue("LM_CALSYNC_CHANGES");
  return n > 0 ? n : 250;
}();

// The surroundings both benchmarks share: a program folder with settings and a stored sign-in, and
// the fake service with one calendar. It must exist before a request is sent, because it sets the
// route to the server.
struct World {
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  synctest::FakeGoogle google;
  QString cal = "agenda@group.example.test";
  World() {
    settings::setProgramFolder(dir.path());
    settings::IniFile ini(dir.file("config.ini"));
    ini.WriteString("Google Calendar", "auth_host", "google.example.test");
    ini.WriteString("Google Calendar", "api_host", "google.example.test");
    ini.WriteString("Google Calendar", "client_id", "cid-bench");
    settings::IniFile tokens(gcal::TSyncGoogle::TokenFileName());
    const QString pc = gcal::SyncTokenSection();
    tokens.WriteString(pc, "AccessToken", "AT1");
    // Requested now and valid for 36000 seconds, ten hours, so no token refresh falls into a
    // measured run.
    tokens.WriteString(pc, "AccessTokenRequest", QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss"));
    tokens.WriteString(pc, "AccessTokenExpire", "36000");
    tokens.WriteString(pc, "RefreshToken", "RT1");
    tokens.WriteString(pc, "AuthorizationCode", "C1");
    // Started before the route is set, which needs the port.
    server.start();
    server.setHandler([this](const lmtest::FakeRequest& r) { return google.handle(r); });
    net::setTestRoute(server.hostName(), server.port());
    net::setTestCaFile(server.caFile());
    // Rounded up so that four pages are enough: 250 changes give (250 + 3) / 4 = 63, thus pages of
    // 63, 63, 63 and 61.
    google.pageSize = (kChanges + 3) / 4;
  }
};

World& world() {
  // Built on first use and kept to the end of the program, so starting the server is not repeated
  // for each repetition.
  static World w;
  return w;
}

// A fresh agenda database paired with the calendar, kChanges local changes since the last
// run and kChanges changes waiting at the calendar.
QString prepare() {
  World& w = world();
  {
    // The service's handler uses the same data, hence the lock. Clearing drops the events of the
    // repetition before, which would otherwise add up.
    QMutexLocker l(&w.google.mutex);
    w.google.calendars.clear();
    w.google.calendars[w.cal].summary = "Rossi";
  }
  const QString db = synctest::agendaDb();
  // The last run is put one hour back and the rows below are stamped with the present time, so
  // they count as changed since.
  const QDateTime last = NowUTC().addSecs(-3600);
  synctest::exec(db, "update IMPOSTAZIONI set IMPOSTAZIONI = :T",
                 {{"T", "[Agenda]\r\nRossi=ROSSI\r\n[Orari]\r\nintervallo=15\r\n[Googleid]\r\nRossi=" + w.cal +
                            "\r\n[nextSyncToken]\r\n" + w.cal + "=t0\r\n[LoginGoogle]\r\nLastSync2=" +
                            last.toString("dd/MM/yyyy hh:mm:ss") + "\r\n"}});
  auto d = synctest::open(db);
  db::Transaction tr(d.get());
  // Needed before VerificaVersione, which throws when the database has no default transaction.
  d->setDefaultTransaction(&tr);
  gcal::TTableAgVerify::VerificaVersione(*d);  // prepared before the timing
  tr.startIfNeeded();
  db::Query q(d.get(), &tr);
  q.setSQL("insert into ROSSI (DATA, ORA, APPUNT, TEMPO, LASTMODIFICATIONTIME) values (:D, :O, :A, 0, :M)");
  const QDateTime now = NowUTC();
  for (int i = 0; i < kChanges; ++i) {
    // Forty appointments a day, 15 minutes apart from 8:00: number 41 falls on 2 January at 8:15,
    // and the last of a day at 17:45.
    q.bind("D", QDate(2030, 1, 1).addDays(i / 40));
    q.bind("O", QTime(8, 0).addSecs((i % 40) * 900));
    q.bind("A", QString("Locale %1").arg(i));
    q.bind("M", QDateTime(now.date(), now.time()));
    q.execute();
  }
  // Committed before the run, which opens its own connection and could not see the rows otherwise.
  tr.commit();
  for (int i = 0; i < kChanges; ++i) {
    // A year after the local rows, so the two sets do not compete for the same date and time; 365
    // days of 40 slots keep them apart for up to 14600 changes.
    const QDateTime s(QDate(2031, 1, 1).addDays(i / 40), QTime(8, 0).addSecs((i % 40) * 900), QTimeZone::utc());
    w.google.addEvent(w.cal, QString("Google %1").arg(i), gcal::UtcText(s), gcal::UtcText(s.addSecs(900)));
  }
  return db;
}

void BM_SyncRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString db = prepare();
    state.ResumeTiming();
    gcal::TSyncGoogle s;
    // A fixed zone, so the stored times do not depend on the machine.
    s.Zone = QTimeZone("Europe/Rome");
    s.Sincronizza(QString(R"({"database":[{"path":"%1","user":"%2","password":"%3"}]})")
                      .arg(db, synctest::user(), synctest::password()),
                  false);
    state.PauseTiming();
    const int linked = synctest::scalar(db, "select count(*) from ROSSI where ENTRYID is not null").toInt();
    // Local rows receive the id of their new event and calendar events arrive as rows with one:
    // 250 of each must give 500. A run that stopped early would otherwise pass for a fast one.
    if (linked != 2 * kChanges) {
      QFile f(gcal::TSyncGoogle::LogFileName());
      f.open(QIODevice::ReadOnly);
      // The end of the log goes into the error, as that is where the cause of a broken run is
      // likely to stand.
      state.SkipWithError(QString("run incomplete: %1 linked; %2").arg(linked).arg(QString::fromUtf8(f.readAll().right(600))).toUtf8().constData());
      break;
    }
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
  }
}

// The same requests and statements with nothing around them.
void BM_Bare(benchmark::State& state) {
  World& w = world();
  const QString base = "https://google.example.test/calendar/v3/";
  const net::Headers h{{"Authorization", "Bearer AT1"}, {"Content-Type", "application/json"}};
  for (auto _ : state) {
    state.PauseTiming();
    const QString db = prepare();
    state.ResumeTiming();
    // Opening the database is inside the timing, because the full run has to open it too.
    auto d = synctest::open(db);
    db::Transaction tr(d.get());
    tr.start();
    net::httpRequest("GET", base + "users/me/calendarList", h);
    QString page;
    // Follows nextPageToken until the service sends none; the first request goes without a page
    // token.
    do {
      const auto r = net::httpRequest(
          "GET", base + "calendars/" + QUrl::toPercentEncoding(w.cal) + "/events?syncToken=t0" +
                     (page.isEmpty() ? QString() : "&pageToken=" + page) + "&showDeleted=True", h);
      page = json::parseObject(QString::fromUtf8(r.body)).S("nextPageToken");
    } while (!page.isEmpty());
    struct Row {
      QDate d;
      QTime t;
      QString a;
    };
    // The rows are gathered first, so that the updates and their commits do not happen under an
    // open cursor.
    std::vector<Row> rows;
    {
      db::Query q(d.get(), &tr);
      q.setSQL("select * from LOG_GOOGLE where Upper(Agenda) = 'ROSSI'");
      q.execute();
      while (q.next()) {
      }
      q.close();
      q.setSQL("select * from \"ROSSI\" where LASTMODIFICATIONTIME > :L");
      // A date far enough back to take in all the prepared rows.
      q.bind("L", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
      q.execute();
      while (q.next()) rows.push_back({q.value("DATA").asDate(), q.variant(q.columnIndex("ORA")).toTime(), q.value("APPUNT").asString()});
    }
    db::Query up(d.get(), &tr);
    // Date and time identify a row here, since the prepared rows each have a slot of their own.
    up.setSQL("update \"ROSSI\" set ENTRYID = :E, LASTMODIFICATIONTIME = :M where DATA = :D and ORA = :O");
    for (const Row& r : rows) {
      const QString body = QString(R"({"summary":"%1","start":{"dateTime":"%2"},"end":{"dateTime":"%2"}})")
                               .arg(r.a, gcal::UtcText(QDateTime(r.d, r.t, QTimeZone::utc())));
      const auto a = net::httpRequest("POST", base + "calendars/" + QUrl::toPercentEncoding(w.cal) + "/events", h, body.toUtf8());
      up.bind("E", json::parseObject(QString::fromUtf8(a.body)).S("id"));
      up.bind("M", QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
      up.bind("D", r.d);
      up.bind("O", r.t);
      up.execute();
      // One commit for each change, on this side as in the run it is compared with; a single
      // commit at the end would make the bare side look too fast.
      tr.commitRetaining();
    }
    // Each statement is set up once and executed with new values, so the loop measures execution
    // and not repeated preparation.
    db::Query find(d.get(), &tr), slot(d.get(), &tr), ins(d.get(), &tr);
    find.setSQL("Select * from \"ROSSI\" where ENTRYID = :E");
    slot.setSQL("Select * from \"ROSSI\" where Data = :D and ORA = :O");
    ins.setSQL("insert into \"ROSSI\" (DATA, ORA, APPUNT, TEMPO, LASTMODIFICATIONTIME, ENTRYID) values (:D, :O, :A, 0, :M, :E)");
    for (int i = 0; i < kChanges; ++i) {
      const QDate day = QDate(2031, 1, 1).addDays(i / 40);
      // The events start at 8:00 UTC, which is 9:00 in Rome in January, so these are the slots the
      // full run fills as well.
      const QTime t = QTime(9, 0).addSecs((i % 40) * 900);
      find.bind("E", QString("g%1").arg(i));
      find.execute();
      // The two lookups are issued for their cost only; the insert follows whatever they find.
      find.next();
      find.close();
      slot.bind("D", day);
      slot.bind("O", t);
      slot.execute();
      slot.next();
      slot.close();
      ins.bind("D", day);
      ins.bind("O", t);
      ins.bind("A", QString("Google %1").arg(i));
      ins.bind("M", QDateTime(QDate(2031, 1, 1), QTime(0, 0)));
      ins.bind("E", QString("g%1").arg(i));
      ins.execute();
      tr.commitRetaining();
    }
    db::Query s(d.get(), &tr);
    // Writes the settings back unchanged, to include the cost of storing them.
    s.setSQL("update IMPOSTAZIONI set IMPOSTAZIONI = IMPOSTAZIONI");
    s.execute();
    tr.commit();
  }
}

// One run exchanges hundreds of requests and takes seconds: one a repetition.
BENCHMARK(BM_SyncRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Real time, because much of a run is spent waiting for answers, which processor time would not
// show.
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Set before the application is built, which is when Qt chooses its platform; no display is
  // needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double run = reporter.best["BM_SyncRun"], bare = reporter.best["BM_Bare"];
  // Without a time for BM_Bare, for instance when a filter leaves it out, there is nothing to
  // divide by and no ratio is printed. 1300 ms against 1000 ms would print 1.30, just within the
  // goal.
  if (bare > 0) std::printf("run / bare: %.2f (goal: at most 1.30)\n", run / bare);
  return 0;
}
