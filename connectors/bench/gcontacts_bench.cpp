// The copy of 400 patients into the contacts of the tests' Google service,
// beside the same requests and updates issued bare (goal: at most 1.2 times).
//   gcontacts_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "../tests/SyncFixture.h"
#include "BenchSupport.h"
#include "ContactSync.h"
#include "GoogleCalendar.h"

namespace {

constexpr int kPatients = 400;
// The token the service is told to accept, the one stored for the client and the one BM_Bare sends
// are this same value, so both runs authenticate alike.
const QByteArray kToken = "AT-bench-0123456789abcdef";

// Everything both benchmarks share: the patient file, the service on a local server and the
// settings the client reads. The server's handler captures this, so the object must stay at one
// address; world() keeps the single instance.
struct World {
  QString file = pattest::newFile();
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  synctest::FakeGoogle google;
  World() {
    settings::setProgramFolder(dir.path());
    settings::IniFile ini(dir.file("config.ini"));
    ini.WriteString("Google Contacts", "auth_host", "google.example.test");
    ini.WriteString("Google Contacts", "api_host", "google.example.test");
    ini.WriteString("Google Contacts", "client_id", "cid-bench");
    ini.WriteString("Database", "User", synctest::user());
    ini.WriteString("Database", "pwd", synctest::password());
    settings::IniFile t(gcal::TSyncGoogle::TokenFileName());
    t.WriteString(gcon::TContactsClient::Section(), "AccessToken", QString::fromLatin1(kToken));
    t.WriteString(gcon::TContactsClient::Section(), "RefreshToken", "RT-bench-0123456789");
    t.WriteString(gcon::TContactsClient::Section(), "userinfo", "studio@example.test");
    google.extraTokens << kToken;
    // BM_Copy names this group by its title "Bench" with an empty group_id, while BM_Bare writes
    // the id g0 straight into each contact.
    google.groups.append(qMakePair(QString("g0"), QString("Bench")));
    server.start();
    server.setHandler([this](const lmtest::FakeRequest& r) { return google.handle(r); });
    net::setTestRoute(server.hostName(), server.port());
    net::setTestCaFile(server.caFile());
    auto d = synctest::open(file);
    db::Transaction tr(d.get());
    tr.start();
    db::Query q(d.get(), &tr);
    // The new file may hold patients of its own; they are removed so that the number of contacts
    // copied can be compared with kPatients.
    q.setSQL("delete from anagrafica");
    q.execute();
    q.setSQL("insert into anagrafica (CODICE_CLIENTE, CLI_FOR, COGNOME, NOME, INCURA, TELCELL, INDIRIZZO, CITTA, CAP, "
             "PROVINCIA, CF, EMAIL) values (:C, 0, :S, 'Mario', '0', '333 1234567', 'Via Roma 1', 'Milano', '20100', "
             "'MI', 'RSSMRA80A01F205X', 'mario@example.test')");
    // Codes run from 1 to 400 and surnames from "Rossi 1" to "Rossi 400"; the other fields are the
    // same for each patient.
    for (int i = 1; i <= kPatients; ++i) {
      q.bind("C", i);
      q.bind("S", QString("Rossi %1").arg(i));
      q.execute();
    }
    tr.commit();
  }
  // Puts both sides back to the state before a copy: no patient holds a contact id and the service
  // has no contacts. Clearing only one side would leave ids without contacts, or contacts that no
  // patient refers to.
  void reset() {
    synctest::exec(file, "update anagrafica set CODFIMEDNET = NULL");
    QMutexLocker l(&google.mutex);
    google.contacts.clear();
  }
};

// Built at the first call and kept until the program ends.
World& world() {
  static World w;
  return w;
}

void BM_Copy(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
    gcon::TContactsClient client;
    client.LoadTokens();
    gcon::TContactSyncroThread t;
    t.AdvGContacts1 = &client;
    t.JSON = QString(R"({"rimuovicontatti":false,"database":[{"path":"%1","group":"Bench","group_id":"","record_id":"1","force":false,"pazincura":false}]})")
                 .arg(w.file);
    // The copy runs in its own thread; wait() keeps the iteration open until it has ended, and
    // client, which the thread points to, outlives it.
    t.start();
    t.wait();
  }
  if (int(w.google.contacts.size()) != kPatients) state.SkipWithError("not every patient was copied");
}

void BM_Bare(benchmark::State& state) {
  World& w = world();
  const QString base = "https://google.example.test/";
  const net::Headers h{{"Authorization", "Bearer " + kToken}, {"Content-Type", "application/json"}};
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
    // The answer is not used: BM_Bare already knows the group id, and the request is made only for
    // its share of the time.
    net::httpRequest("GET", base + "contacts/v1/groups", h);
    auto d = std::make_unique<db::Database>();
    gcon::ApriFilePazienti(*d, w.file);
    db::Transaction tr(d.get());
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL(gcon::SqlPazienti(false, false, false));
    q.execute();
    struct Row {
      int code;
      QString surname;
    };
    // All rows are read into memory first, so that the query is closed and its transaction
    // committed before the updates reuse tr.
    std::vector<Row> rows;
    while (q.next()) rows.push_back({q.value("CODICE_CLIENTE").asInteger(), q.value("COGNOME").asString()});
    q.close();
    tr.commit();
    db::Query up(d.get(), &tr);
    up.setSQL("update anagrafica set CODFIMEDNET = :ID where CODICE_CLIENTE = :C");
    for (const Row& r : rows) {
      const QString body = QString(R"({"owner":"studio@example.test","givenName":"Mario","familyName":"%1","groups":["g0"],)"
                                   R"("emails":[{"type":"work","value":"mario@example.test","primary":true}],)"
                                   R"("phones":[{"type":"mobile","value":"333 1234567","primary":true}],)"
                                   R"("addresses":[{"type":"home","primary":true,"street":"Via Roma 1","city":"Milano","postCode":"20100","region":"MI"}],)"
                                   R"("customFields":{"codice fiscale":"RSSMRA80A01F205X"}})")
                               .arg(r.surname);
      const auto a = net::httpRequest("POST", base + "contacts/v1/contacts", h, body.toUtf8());
      // One transaction for each contact: 400 patients give 400 posts and 400 commits, and the
      // time of each commit counts.
      tr.start();
      up.bind("ID", json::parseObject(QString::fromUtf8(a.body)).S("id"));
      up.bind("C", r.code);
      up.execute();
      tr.commit();
    }
  }
}

// One iteration is already a whole copy of 400 patients; more samples come from the repetitions
// given on the command line.
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, which chooses its platform plugin then; no display
  // is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Builds the shared state here, so that the first benchmark does not pay for the server and the
  // 400 inserts.
  world();
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double run = reporter.best["BM_Copy"], bare = reporter.best["BM_Bare"];
  // With no time for BM_Bare there is nothing to divide by and no ratio is printed. A copy of 600
  // ms beside a bare run of 500 ms prints 1.20.
  if (bare > 0) std::printf("copy / bare: %.2f (goal: at most 1.20)\n", run / bare);
  return 0;
}
