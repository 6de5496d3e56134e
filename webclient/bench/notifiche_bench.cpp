// One retrieval of the patients' traffic against the loopback HTTPS fake: 1,000
// messages into WEBMSG and 500 appointment answers written into two agenda databases
// (BM_Retrieval: TRecuperaNotifiche::AvviaRecupero, a run's own connections included)
// against the same request and the bare statements on connections already open:
// 1,000 inserts and their commit, 500 updates per agenda database each committed
// (BM_RequestAndBareStatements). Goal: at most 1.3x.
//
//   build/bin/notifiche_bench [--benchmark_repetitions=3]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "BenchSupport.h"
#include "DbFixtures.h"
#include "FakeHttpsServer.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "WebClientRecuperaNotifiche.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

constexpr int kMessages = 1000;
constexpr int kAnswers = 500;

QString g_config;
QStringList g_agendas;

// Builds the reply once for all the runs. The patient number is i % 97, so the messages are spread
// over P0 to P96: message 100 comes from P3. Both "%1" in a message take the same i, because
// QString::arg replaces every occurrence of the lowest marker.
QByteArray traffic() {
  QStringList messages, answers;
  for (int i = 1; i <= kMessages; ++i)
    messages << QString(R"({"Messaggio":{"id":%1,"created":"2024-03-05 10:02:00","modified":"2024-03-05 11:30:00",)"
                        R"("testo":"Buongiorno<br>dottore, messaggio %1","letto":false},)"
                        R"("Paziente":{"id_web":"P%2","username":"user%2","cognome":"Rossi","nome":"Mario"}})")
                    .arg(i)
                    .arg(i % 97);
  // The ids A1 to A500 must be the ones agenda() inserts, or the updates would match no row and
  // cost too little.
  for (int i = 1; i <= kAnswers; ++i)
    answers << QString(R"({"Agenda":{"tabella":"DOTT_ROSSI"},)"
                       R"("Appuntamento":{"data_notifica":"2024-03-04 18:20:00","stato":"CON","id_web":"A%1"}})")
                   .arg(i);
  return (R"({"codice":0,"message":[)" + messages.join(',') + R"(],"appuntamenti":[)" + answers.join(',') + "]}").toUtf8();
}

// An agenda database whose table holds the 500 appointments on the cloud.
QString agenda(const QString& path) {
  const QString cached = lmtest::cachedDatabase(
      "cloud-agenda-bench", "v1",
      [](db::Database& d) {
        d.executeImmediate("create table DOTT_ROSSI (DATA date, ORA time, APPUNT varchar(60), ID_WEB varchar(30), "
                           "OR_NOTIFICA timestamp, COD_NOTIFICA varchar(3))");
        // With this index each update by ID_WEB finds its row directly instead of scanning the 500
        // rows.
        d.executeImmediate("create index IDX_DOTT_ROSSI_WEB on DOTT_ROSSI (ID_WEB)");
        db::Transaction tr(&d);
        tr.start();
        db::Query q(&d, &tr);
        q.setSQL("insert into DOTT_ROSSI (DATA, ORA, ID_WEB) values ('2024-03-05', '10:00', :ID)");
        for (int i = 1; i <= kAnswers; ++i) {
          q.bind("ID", QString("A%1").arg(i));
          q.execute();
        }
        tr.commit();
      },
      3, 4096);
  // Each call makes a file of its own from the same image, so the two agendas start out equal but
  // are written separately.
  QFile::copy(cached, path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

// The same ids 1 to 1000 arrive on each run, so the rows of the run before have to go first.
void emptyInbox() { cfgtest::Conn(g_config).exec("delete from WEBMSG"); }

// The object is made inside the timed part, so that its construction and destruction count in each
// run. Emptying the inbox is kept out of the time.
void BM_Retrieval(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    emptyInbox();
    state.ResumeTiming();
    TRecuperaNotifiche r;
    if (!r.AvviaRecupero(false)) state.SkipWithError("retrieval refused");
  }
  // The inbox is emptied before each run, so what is left is the last run's rows, and their number
  // must be exactly 1,000. This keeps a run that stored too little from passing as a fast one.
  if (cfgtest::Conn(g_config).scalar("select count(*) from WEBMSG").toInt() != kMessages)
    state.SkipWithError("messages not stored");
}

// Does the same work by hand. The connections are opened before the loop and the transactions stay
// open across iterations, so that the time holds only the request, the parsing, the statements and
// the commits.
void BM_RequestAndBareStatements(benchmark::State& state) {
  auto open = [](const QString& path, int dialect) {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(path);
    d->setParams({"user_name=SYSDBA", "password=x"});
    d->setSqlDialect(dialect);
    d->open();
    return d;
  };
  std::unique_ptr<db::Database> config = open(g_config, 1);
  db::Transaction ctr(config.get());
  // With read_committed a transaction kept open by commitRetaining still sees what other
  // connections commit later, as the inbox is emptied through another one. With nowait a lock
  // conflict fails at once instead of adding waiting time.
  ctr.setParams({"read_committed", "rec_version", "nowait"});
  // Declared before the transactions on purpose: locals are destroyed in reverse order, so each
  // transaction goes before the database it points to.
  std::vector<std::unique_ptr<db::Database>> agendas;
  std::vector<std::unique_ptr<db::Transaction>> atr;
  for (const QString& a : g_agendas) {
    agendas.push_back(open(a, 3));
    // The pointer is to the database on the heap, so it stays good when the vector grows and moves
    // its unique_ptrs.
    atr.push_back(std::make_unique<db::Transaction>(agendas.back().get()));
    atr.back()->setParams({"read_committed", "rec_version", "nowait"});
  }
  for (auto _ : state) {
    state.PauseTiming();
    emptyInbox();
    state.ResumeTiming();
    json::Object body = StudioBody();
    body.set("data_riferimento", "2024-03-05 00:00:00");
    const json::Object reply = PostJson("/messaggios/index_da_data.json", body);
    ctr.startIfNeeded();
    db::Query ins(config.get(), &ctr);
    // The parameter :M is named twice, so one bind fills both MODIFIED and DATA.
    ins.setSQL("insert into WEBMSG (ID_WEBMSG, TIPO, CREATED, MODIFIED, DATA, TESTO, ID_WEB_PAZ, USERNAME, PAZIENTE, LETTO) "
               "values (:ID, 0, :C, :M, :M, :T, :P, :U, :N, :L)");
    const json::Array items = reply.A("message");
    for (int i = 0; i < items.size(); ++i) {
      const json::Object m = items.objectAt(i).O("Messaggio"), p = items.objectAt(i).O("Paziente");
      ins.bind("ID", m.I("id"));
      ins.bind("C", IsoToDateTime(m.S("created")));
      ins.bind("M", IsoToDateTime(m.S("modified")));
      ins.bind("T", m.S("testo"));
      ins.bind("P", p.S("id_web"));
      ins.bind("U", p.S("username"));
      ins.bind("N", p.S("nome") + " " + p.S("cognome"));
      ins.bind("L", m.B("letto") ? 1 : 0);
      ins.execute();
    }
    // One commit covers all the messages, unlike the answers below, which are committed one by
    // one.
    ctr.commitRetaining();
    const json::Array apps = reply.A("appuntamenti");
    // Each answer goes to every agenda database, since it does not say which one holds the
    // appointment: 500 answers and 2 databases make 1,000 updates and as many commits.
    for (size_t d = 0; d < agendas.size(); ++d) {
      atr[d]->startIfNeeded();
      db::Query up(agendas[d].get(), atr[d].get());
      up.setSQL("update DOTT_ROSSI set OR_NOTIFICA = :D, COD_NOTIFICA = :S where ID_WEB = :W");
      for (int i = 0; i < apps.size(); ++i) {
        const json::Object a = apps.objectAt(i).O("Appuntamento");
        up.bind("D", IsoToDateTime(a.S("data_notifica")));
        up.bind("S", a.S("stato"));
        up.bind("W", a.S("id_web"));
        up.execute();
        atr[d]->commitRetaining();
      }
    }
  }
  // Ends the transactions that commitRetaining left open, before their databases are closed.
  ctr.commit();
  for (auto& t : atr) t->commit();
}

// Wall-clock time is used because most of a request is waiting, which the CPU time of this thread
// would leave out.
BENCHMARK(BM_Retrieval)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RequestAndBareStatements)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString bin = tmp.filePath("bin");
  QDir().mkpath(bin);
  g_config = bin + "/CONFIG.GDB";
  QFile::copy(cfgtest::newDatabase(), g_config);
  QFile::setPermissions(g_config, QFile::ReadOwner | QFile::WriteOwner);
  g_agendas = {agenda(tmp.filePath("ag1.fdb")), agenda(tmp.filePath("ag2.fdb"))};
  lmtest::FakeHttpsServer cloud("localhost");
  cloud.start();
  // The handler captures this by reference, so it has to live until the server is stopped at the
  // end of main.
  const QByteArray reply = traffic();
  cloud.setHandler([&](const lmtest::FakeRequest& r) {
    if (r.path == "/messaggios/index_da_data.json") return lmtest::FakeReply::json(reply);
    return lmtest::FakeReply::json(R"({"codice":0})");
  });
  net::setTestRoute("localhost", cloud.port());
  net::setTestCaFile(cloud.caFile());
  settings::setProgramFolder(bin);
  settings::IniFile ini(bin + "/config.ini");
  ini.WriteString("Database", "File", g_config);
  ini.WriteString("SeverRestUrl", "IP", "localhost");
  // The two agendas are configured in different places: the first here in the ini file, the second
  // encrypted in WEB_AG of the account row. Both are needed for the retrieval to do the same work
  // as the bare side, which updates every entry of g_agendas.
  ini.WriteString("Database Ag", "File", g_agendas[0]);
  {
    // The block closes this connection before the benchmarks start.
    cfgtest::Conn c(g_config);
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_AG) values (1, :D, 1, :A)");
    q.bind("D", EncryptString(R"({"usr":"studio1","pwd":"pw1","id":"S1"})").toLatin1());
    q.bind("A", EncryptString(g_agendas[1]).toLatin1());
    q.execute();
    c.tr.commit();
  }
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double r = reporter.best["BM_Retrieval"], b = reporter.best["BM_RequestAndBareStatements"];
  // A benchmark that has no time, for instance because a filter left it out, gives no ratio; the
  // test also prevents a division by zero.
  if (r > 0 && b > 0)
    std::printf("retrieving %d messages and %d answers over 2 agenda databases vs the request and bare statements: "
                "%.2fx (goal 1.3x)\n",
                kMessages, kAnswers, r / b);
  benchmark::Shutdown();
  cloud.stop();
  return 0;
}
