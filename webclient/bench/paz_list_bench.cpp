// The patients page against the loopback HTTPS fake: 5,000 cloud patients
// listed into the grid (BM_ListingIntoTheGrid: the request, the table and the
// grid's rows) against the same request and its JSON read bare
// (BM_ListingBare), goal at most 1.3x; the incremental search over the 5,000
// rows for a text only the last row's fiscal code begins with, one key
// (BM_CercaNellaLista), goal under 30 ms.
//
//   build/bin/paz_list_bench [--benchmark_repetitions=3]
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "BenchSupport.h"
#include "DataSetModel.h"
#include "FakeHttpsServer.h"
#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

namespace {

// The last patient's number, 4999, comes from this constant, both in the search text and in the id
// expected from it.
constexpr int kPatients = 5000;

// Row i carries its number in every text field. The day of birth is 1 + i % 28 padded to two
// digits, so it is a valid January day: i = 30 gives "1970-01-03". The numbers in the fiscal codes
// are not padded.
QByteArray patientList(int n) {
  QStringList rows;
  for (int i = 0; i < n; ++i)
    rows << QString(R"({"nome":"Nome%1","cognome":"Cognome%1","stato":%2,"data_nascita":"1970-01-%3","username":"user%1",)"
                    R"("id_web":"P%1","cf":"CF%1XXXXXXXXXX","cf_account":"CF%1XXXXXXXXXX"})")
                .arg(i)
                .arg(i % 2)
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
  return (R"({"codice":0,"pwd":0,"dati":[)" + rows.join(',') + "]}").toUtf8();
}

// Points to the dialog on main's stack, since a benchmark function takes nothing but its state. It
// must be set before the benchmarks run.
TWebClientRegistraDlg* g_dlg = nullptr;

// The model hands out its rows in portions, as a view asks for them while scrolling. The loop
// fetches until nothing is left, so that the time covers all 5,000 rows and not only the first
// portion.
void BM_ListingIntoTheGrid(benchmark::State& state) {
  TWebClientPazPage* page = g_dlg->PagePaz;
  for (auto _ : state) {
    page->Elenco();
    while (page->ModelPaz->canFetchMore({})) page->ModelPaz->fetchMore({});
    if (page->ModelPaz->rowCount() != kPatients) state.SkipWithError("list not filled");
  }
}

// Reads the same eight fields of each patient that the reply carries, so that the cost of taking
// them out of the JSON is counted here too.
void BM_ListingBare(benchmark::State& state) {
  for (auto _ : state) {
    const json::Object reply = PostJson("/pazientes/index.json", StudioBody());
    const json::Array dati = reply.A("dati");
    qint64 n = 0;
    for (int i = 0; i < dati.size(); ++i) {
      const json::Object p = dati.objectAt(i);
      n += p.S("nome").size() + p.S("cognome").size() + p.I("stato") + p.S("data_nascita").size() + p.S("username").size() +
           p.S("id_web").size() + p.S("cf").size() + p.S("cf_account").size();
    }
    // The sum serves only to make the compiler keep the reads above.
    benchmark::DoNotOptimize(n);
  }
}

void BM_CercaNellaLista(benchmark::State& state) {
  TWebClientPazPage* page = g_dlg->PagePaz;
  // The list is loaded here when the listing benchmark has not run before, for instance under a
  // filter. This happens outside the timed loop.
  if (page->kbmPaz->recordCount() != kPatients) {
    page->Elenco();
    while (page->ModelPaz->canFetchMore({})) page->ModelPaz->fetchMore({});
  }
  // "CF4999" begins one fiscal code only: a longer number such as 49990 does not occur among 5,000
  // patients.
  const QString last = QString("CF%1").arg(kPatients - 1);
  for (auto _ : state) {
    // Goes back to the top each time; otherwise the second search would start on the row already
    // found and not have to cross the list.
    page->kbmPaz->first();
    page->CercaNellaLista(last);
    if (page->kbmPaz->fieldByName("id_web").asString() != QString("P%1").arg(kPatients - 1)) state.SkipWithError("not found");
  }
}

BENCHMARK(BM_ListingIntoTheGrid)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ListingBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CercaNellaLista)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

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
  // Built once and captured by reference in the handler, so the cost of making the text is in
  // neither measurement.
  const QByteArray patients = patientList(kPatients);
  cloud.setHandler([&](const lmtest::FakeRequest& r) {
    if (r.path == "/pazientes/index.json") return lmtest::FakeReply::json(patients);
    return lmtest::FakeReply::json(R"({"codice":0})");
  });
  net::setTestRoute("localhost", cloud.port());
  net::setTestCaFile(cloud.caFile());
  settings::setProgramFolder(bin);
  settings::IniFile(bin + "/config.ini").WriteString("Database", "File", path);
  settings::IniFile(bin + "/config.ini").WriteString("SeverRestUrl", "IP", "localhost");
  {
    // The account row holds the practice's credentials as encrypted JSON. It is committed, and the
    // connection closed, before the dialog is made.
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
  // One dialog serves all the benchmarks, so building the window is not timed. Declared after the
  // application, it is also destroyed before it, as Qt requires of widgets.
  TWebClientRegistraDlg dlg;
  g_dlg = &dlg;
  benchmark::Initialize(&argc, argv);
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double w = reporter.best["BM_ListingIntoTheGrid"], b = reporter.best["BM_ListingBare"];
  if (w > 0 && b > 0) std::printf("listing %d patients into the grid vs the request bare: %.2fx (goal 1.3x)\n", kPatients, w / b);
  // The reporter's times are in seconds, so 0.012 is printed as 12.00 ms.
  std::printf("CercaNellaLista on %d rows: %.2f ms a key (goal 30 ms)\n", kPatients, reporter.best["BM_CercaNellaLista"] * 1000);
  benchmark::Shutdown();
  cloud.stop();
  return 0;
}
