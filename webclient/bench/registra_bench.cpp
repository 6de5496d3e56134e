// The practice's management window against the loopback HTTPS fake: log-in and
// the practice page filled with 50 offices and 50 staff members
// (BM_LoginToFilledPage: the worker's log-in, the home page, the page's controls
// and both tables) against the same three requests done bare, the log-in on a
// worker thread as the window does, the replies parsed as the window parses them
// (BM_ThreeRequestsBare). Goal: at most 1.3x.
//
//   build/bin/registra_bench [--benchmark_repetitions=3]
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "BenchSupport.h"
#include "FakeHttpsServer.h"
#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientRegistra.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

QByteArray list(const char* kind, int n) {
  QStringList rows;
  for (int i = 0; i < n; ++i) {
    if (QLatin1String(kind) == QLatin1String("sedi"))
      rows << QString(R"({"id":"SE%1","indirizzo":"Via Roma %1","citta":"Pisa","cap":"56100","provincia":"PI",)"
                      R"("telefono":"050 %1","lunedi":"9-13","martedi":"9-13","latitudine":"43.7","longitudine":"10.4",)"
                      R"("come_raggiungerci":"Autobus %1"})")
                  .arg(i);
    else
      rows << QString(R"({"nominativo":"Persona %1","mansione":"Assistente","id_web":"ST%1","url_foto":"",)"
                      R"("biografia":"Riga uno<br>Riga due"})")
                  .arg(i);
  }
  return (R"({"codice":0,"dati":[)" + rows.join(',') + "]}").toUtf8();
}

const QByteArray kLogin = R"({"codice":0,"dati":[{"user_studio":"studio1","id_web_studio":"S1","nome":"Mario",)"
                          R"("cognome":"Rossi","piva":"01234567890","email":"s@x.it","attivita":"A<br>B",)"
                          R"("max_dimensione_files":104857600,"dimensione_files":1048576,"created":"2023-01-02",)"
                          R"("area_appuntamenti":true,"url_studio_completo":"https://s1.example/rossi"}]})";

void BM_LoginToFilledPage(benchmark::State& state) {
  TWebClientRegistraDlg dlg;
  dlg.isConfig = true;
  dlg.Edit1->setText("studio1");
  dlg.Edit2->setText("pw1");
  for (auto _ : state) {
    dlg.ActionLoginExecute();
    while (dlg.LoggingIn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    dlg.ShowStudioPage();
    if (dlg.kbmSedi->recordCount() != 50 || dlg.kbmStaff->recordCount() != 50) state.SkipWithError("lists not filled");
  }
}

// What the window does on the network and with the replies, without the window: the
// log-in on a worker thread waited for through the event loop, its reply kept as
// text and read again, then the two lists asked with the practice's record.
void BM_ThreeRequestsBare(benchmark::State& state) {
  for (auto _ : state) {
    json::Object login;
    QThread* worker = QThread::create([&login] {
      json::Object body = json::Object::New();
      body.set("user_studio", "studio1");
      body.set("pwd_studio", "pw1");
      login = PostJson("/studios/login.json", body);
    });
    bool finished = false;
    QObject::connect(worker, &QThread::finished, qApp, [&finished] { finished = true; });  // queued: wakes the loop
    worker->start();
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker->wait();
    delete worker;
    const json::Object reply = json::parseObject(json::write(login));
    json::Object again = json::parseObject(json::write(FirstDati(reply)));
    again.set("pwd_studio", "pw1");
    const json::Object staff = PostJson("/staffs/index.json", again);
    const json::Object sedi = PostJson("/sedes/index.json", again);
    benchmark::DoNotOptimize(staff.A("dati").size() + sedi.A("dati").size());
  }
}

BENCHMARK(BM_LoginToFilledPage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ThreeRequestsBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString config = cfgtest::newDatabase();
  const QString bin = tmp.filePath("bin");
  QDir().mkpath(bin);
  const QString path = bin + "/CONFIG.GDB";
  QFile::copy(config, path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  lmtest::FakeHttpsServer cloud("localhost");
  cloud.start();
  const QByteArray sedi = list("sedi", 50), staff = list("staff", 50);
  cloud.setHandler([&](const lmtest::FakeRequest& r) {
    if (r.path == "/studios/login.json") return lmtest::FakeReply::json(kLogin);
    if (r.path == "/sedes/index.json") return lmtest::FakeReply::json(sedi);
    if (r.path == "/staffs/index.json") return lmtest::FakeReply::json(staff);
    return lmtest::FakeReply::json(R"({"codice":0})");
  });
  net::setTestRoute("localhost", cloud.port());
  net::setTestCaFile(cloud.caFile());
  settings::setProgramFolder(bin);
  settings::IniFile(bin + "/config.ini").WriteString("Database", "File", path);
  settings::IniFile(bin + "/config.ini").WriteString("SeverRestUrl", "IP", "localhost");
  {
    cfgtest::Conn c(path);
    json::Object cred = json::Object::New();
    cred.set("usr", "studio1");
    cred.set("pwd", "pw1");
    cred.set("id", "S1");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO) values (1, :D, 1)");
    q.bind("D", EncryptString(json::write(cred)).toLatin1());
    q.execute();
    c.tr.commit();
  }
  GetWebClientCreaLog();
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double w = reporter.best["BM_LoginToFilledPage"], b = reporter.best["BM_ThreeRequestsBare"];
  if (w > 0 && b > 0) std::printf("log-in to the filled page vs three requests bare: %.2fx (goal 1.3x)\n", w / b);
  benchmark::Shutdown();
  cloud.stop();
  return 0;
}
