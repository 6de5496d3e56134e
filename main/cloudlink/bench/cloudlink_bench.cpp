// The cloud link's costs against the work it wraps, in the same run:
// - BM_FolderHandover: a folder not yet on the cloud handed over on the main thread
//   (AggiornaCartella, send type 0: queued, sent to the loopback HTTPS fake, its id
//   written back, the folder row refreshed) against BM_LibraryQueueAndSend: the
//   library's own CreaLogCartella of the same object (queue, send, write-back).
// - BM_IdWebFromBadge: the badge search over 5 patient files (the badge in the last)
//   against BM_BareBadgeQuery: connect, query, disconnect on the same files.
// - BM_NotificheWindow1000: the messages window made, listed and painted on 1,000 rows.
//
//   build/bin/cloudlink_bench [--benchmark_repetitions=5]
#include <QPixmap>
#include <QTimer>

#include "../../datamodule/bench/BenchProgram.h"
#include "BenchSupport.h"
#include "DMClt.h"
#include "DMCltWeb.h"
#include "FakeHttpsServer.h"
#include "Http.h"
#include "IWebClientCreaLog.h"
#include "IniFile.h"
#include "SqlDataSet.h"
#include "WebClientNotificheLM.h"
#include "WebClientUtils.h"

namespace {

// One patient with badge B1 and cloud id P1, and one folder without a cloud id. The benchmarks
// below rely on exactly these values.
QString patientFile() {
  return bench::patientFile("lmcloudlink_bench_patient_v1.fdb", [](db::Database& d) {
    d.executeImmediate("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (1, 'ROSSI', 'MARIO', 'B1', 0)");
    d.executeImmediate("insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB, STATO) values (1, 'mario', 'P1', 0)");
    d.executeImmediate("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, DATA_APERTURA, TIPO, "
                       "PREVTOTSCONT, CUREMATURATE) values (1, 1, 1, '0', '2024-01-01', 'Igiene', 300, 100)");
  });
}

// Members are destroyed in reverse order, so web, which was built on the data module, goes before
// the server and the program. The constructor first prepares the settings, the account row and the
// server, and only then creates web and loads the patient.
struct Cloud {
  bench::Program program{patientFile()};
  lmtest::FakeHttpsServer server{QStringLiteral("localhost")};
  std::unique_ptr<TDMCltWeb> web;
  int next = 0;
  Cloud() {
    settings::IniFile(settings::programFolder() + "/config.ini").WriteString("SeverRestUrl", "IP", "localhost");
    QFile::link(QCoreApplication::applicationDirPath() + "/libQSWebClient.so", settings::programFolder() + "/libQSWebClient.so");
    {
      // c, tr and q live only in this block, and the row is committed before it ends, so
      // connections opened later can see it.
      db::Database c;
      c.setDatabaseName(settings::programFolder() + "/database/CONFIG.GDB");
      c.setParams({"user_name=SYSDBA", "password=masterkey"});
      c.setSqlDialect(1);
      c.open();
      db::Transaction tr(&c);
      c.setDefaultTransaction(&tr);
      tr.start();
      db::Query q(&c, &tr);
      q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA, WEB_TIME_SYNC) values (1, :D, 0, '111111', 0)");
      q.bind("D", EncryptString(R"({"usr":"s","pwd":"p","id":"S1"})").toLatin1());
      q.execute();
      tr.commit();
    }
    // Started before the route is set, because the route needs the port the server listens on.
    server.start();
    net::setTestRoute("localhost", server.port());
    net::setTestCaFile(server.caFile());
    // Only the login has a reply of its own. Any other request succeeds with a new id, W1, W2 and
    // so on, so successive write-backs differ.
    server.setHandler([this](const lmtest::FakeRequest& r) {
      if (r.path == "/studios/login.json")
        return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"max_dimensione_files":10000000,"dimensione_files":0,)"
                                       R"("max_file":1000000,"esten":";pdf","id_web_studio":"S1"}]})");
      return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"id_web":"W%1"}]})").arg(++next).toUtf8());
    });
    TDMClt& dm = *program.dm;
    web = std::make_unique<TDMCltWeb>(dm);
    // The folder benchmark and clearFolderId work on IBCart, so the patient has to be loaded
    // before either runs.
    dm.CaricaPaziente(1);
  }
  // The folder is not on the cloud again.
  void clearFolderId() {
    // Uses the dataset's own connection and transaction. The retaining commit keeps the open
    // dataset usable, and the refresh brings the null id into the row in memory; without it the
    // old id would still be seen there.
    db::Query q(program.dm->IBCart->database(), program.dm->IBCart->transaction());
    q.setSQL("update CARTELLE set ID_WEB = null where CODICE_CLIENTE = 1 and NUMERO_CARTELLA = 1");
    q.execute();
    program.dm->IBCart->transaction()->commitRetaining();
    program.dm->IBCart->refresh();
  }
  json::Object folderObject() {
    // The object AggiornaCartella builds for this folder, as the library receives it.
    json::Object o = json::Object::New();
    o.set("codice_cliente", 1);
    o.set("db_path", program.patient);
    o.set("id_web_paz", "P1");
    o.set("numero_cartella", 1);
    o.set("id_web", "");
    o.set("data_apertura", "2024-01-01");
    o.set("stato_ciclo", "0");
    o.set("medico", "");
    o.set("descrizione", "Ciclo di cure di Igiene");
    o.set("preventivo", 300.0);
    o.set("cure_fatte", 100.0);
    o.set("acconti", 0.0);
    o.set("rimborso_ente", 0.0);
    o.set("saldo", 0.0);
    // 100 done out of an estimate of 300 is 33.3 percent, given as the whole number 33.
    o.set("avanzamento_cure", 33);
    return o;
  }
};

// Built on the first call, which happens inside a benchmark and so after main has created the
// QApplication. Every caller gets the same object and calls this before its timed loop, which
// keeps the setup out of the measurements.
Cloud& cloud() {
  static Cloud c;
  return c;
}

// Each pass starts from a folder with no cloud id, and the clearing is done with the clock paused.
void BM_FolderHandover(benchmark::State& state) {
  Cloud& c = cloud();
  for (auto _ : state) {
    state.PauseTiming();
    c.clearFolderId();
    state.ResumeTiming();
    c.web->AggiornaCartella(false, "", "Igiene", false, true);
  }
  // Checked once after the loop, so it speaks for the last pass.
  if (c.program.dm->IBCart->fieldByName("ID_WEB").asString().isEmpty()) state.SkipWithError("folder id not written back");
}
// Wall time is used because much of a pass is spent waiting for the loopback exchange, which
// processor time would not show.
BENCHMARK(BM_FolderHandover)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_LibraryQueueAndSend(benchmark::State& state) {
  Cloud& c = cloud();
  // Fetched after cloud(), which has set up the program folder and created web by then. The folder
  // object is built while the clock is paused, leaving only the library's work in the time.
  IWebClientCreaLog* lib = TDMCltWeb::WebClient();
  for (auto _ : state) {
    state.PauseTiming();
    c.clearFolderId();
    json::Object o = c.folderObject();
    state.ResumeTiming();
    json::Object result;
    lib->CreaLogCartella(o, result);
  }
}
BENCHMARK(BM_LibraryQueueAndSend)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The five files are made on the first call and reused afterwards.
std::vector<TCloudFile>& files() {
  static std::vector<TCloudFile> f = [] {
    std::vector<TCloudFile> out;
    // Static so that the directory outlives the lambda; a local one would delete the files as soon
    // as the list was returned.
    static QTemporaryDir dir;
    for (int i = 0; i < 5; ++i) {
      const QString path = dir.filePath(QString("f%1.gdb").arg(i));
      QFile::copy(patientFile(), path);
      // QFile::copy carries the source's permissions over, so the copy is made writable before the
      // update below.
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
      // Files 0 to 3 get badges X0 to X3 and file 4 keeps B1, so a search for B1 has to go through
      // all five.
      if (i < 4) {
        auto d = bench::openFile(path);
        d->executeImmediate("update ANAGRAFICA set BADGE = 'X" + QString::number(i) + "'");
        d->close();
      }
      out.push_back({path, {"user_name=SYSDBA", "password=masterkey"}, 1});
    }
    return out;
  }();
  return f;
}

void BM_IdWebFromBadge(benchmark::State& state) {
  for (auto _ : state)
    if (TDMCltWeb::IdWebFromBadge("B1", files()) != "P1") state.SkipWithError("badge not found");
}
BENCHMARK(BM_IdWebFromBadge)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_BareBadgeQuery(benchmark::State& state) {
  for (auto _ : state) {
    QString id;
    for (const TCloudFile& f : files()) {
      db::Database d;
      d.setDatabaseName(f.name);
      d.setParams(f.params);
      d.setSqlDialect(1);
      d.open();
      db::Transaction tr(&d);
      d.setDefaultTransaction(&tr);
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL("SELECT WEBACCOUNT.ID_WEB FROM ANAGRAFICA, WEBACCOUNT WHERE ANAGRAFICA.CODICE_CLIENTE=WEBACCOUNT.CODICE_CLIENTE and BADGE = :badge");
      q.bind("badge", QString("B1"));
      q.execute();
      if (q.next()) id = q.value(0).asString().trimmed();
      q.close();
      tr.commit();
      d.close();
      // Stops at the first hit, which here is the last file, so this loop opens as many files as
      // the search it is compared with.
      if (!id.isEmpty()) break;
    }
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_BareBadgeQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The main program's messages window made, listed and painted on 1,000 rows (goal 300 ms).
void BM_NotificheWindow1000(benchmark::State& state) {
  Cloud& c = cloud();
  TDMClt& dm = *c.program.dm;
  {
    // The library may call this function several times with growing iteration counts. Emptying the
    // table first keeps the listing at 1,000 rows and lets the ids 1 to 1000 be inserted again.
    dm.IBTransactionConfig->startIfNeeded();
    db::Query q(dm.IBDatabaseConfig, dm.IBTransactionConfig);
    q.setSQL("delete from WEBMSG");
    q.execute();
    q.setSQL("insert into WEBMSG (ID_WEBMSG, TIPO, CREATED, MODIFIED, DATA, TESTO, ID_WEB_PAZ, USERNAME, PAZIENTE, LETTO) "
             "values (:I, :T, current_timestamp, current_timestamp, current_timestamp, :X, 'P1', 'mario', 'Mario Rossi', 0)");
    for (int i = 1; i <= 1000; ++i) {
      q.bind("I", i);
      // Every third message has type 1, which makes 333 of type 1 and 667 of type 0.
      q.bind("T", i % 3 == 0 ? 1 : 0);
      q.bind("X", QString("Buongiorno dottore, messaggio %1\ncon una seconda riga").arg(i));
      q.execute();
    }
    dm.IBTransactionConfig->commitRetaining();
  }
  for (auto _ : state) {
    TNotificheLMDlg w(dm);
    // With interval 0 the list opens on the next round of events, so the timer's normal delay is
    // not measured.
    w.Timer1->setInterval(0);
    w.Timer1->start();
    w.show();
    while (!(w.IBNotifiche && w.IBNotifiche->active())) QCoreApplication::processEvents();
    // grab renders the whole window into a pixmap, which puts the painting inside the measured
    // time.
    const QPixmap shot = w.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
    if (w.IBNotifiche->isEmpty()) state.SkipWithError("no rows listed");
  }
}
BENCHMARK(BM_NotificheWindow1000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the QApplication is constructed, which is when Qt picks its platform
  // plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints a ratio only when both benchmarks ran, since a filter on the command line may leave one
  // out, and only with a divisor above zero.
  auto ratio = [&](const char* a, const char* b, double goal) {
    if (reporter.best.count(a) && reporter.best.count(b) && reporter.best[b] > 0)
      std::printf("%s / %s = %.2f (goal %.1f)\n", a, b, reporter.best[a] / reporter.best[b], goal);
  };
  ratio("BM_FolderHandover", "BM_LibraryQueueAndSend", 1.2);
  ratio("BM_IdWebFromBadge", "BM_BareBadgeQuery", 1.2);
  if (reporter.best.count("BM_NotificheWindow1000"))
    std::printf("messages window on 1,000 rows: %.0f ms (goal 300 ms)\n", reporter.best["BM_NotificheWindow1000"] * 1000);
  benchmark::Shutdown();
  return 0;
}
