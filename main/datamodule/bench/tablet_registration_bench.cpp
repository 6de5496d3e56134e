// A new patient registering from a tablet, the whole way: a loopback client's
// POST to the practice's local data server, the server's message to the main
// window, the data module's search and insert of the patient, the answer back;
// against a bare cpp-httplib round trip on loopback plus the bare select (by
// fiscal code) and insert of the same row.
//
//   build/bin/tablet_registration_bench [--benchmark_repetitions=5]
#include <QTcpServer>
#include <future>
#include <thread>
#include <httplib.h>

#include "BenchProgram.h"
#include "Commands.h"
#include "DMClt.h"
#include "IniFile.h"
#include "MainMessages.h"
#include "Window.h"
#include "programs/RestServerLibrary.h"

namespace {

QString emptyFile() {
  return bench::patientFile("lmdatamodule_bench_registration_v1.fdb", [](db::Database&) {});
}

int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// A fiscal code of its own for every registration (always a new patient), sixteen
// characters however many runs: the name's letters count the thousands.
QString fiscalCode(int n) {
  const int k = n / 1000;
  QString name;
  for (int d : {676, 26, 1}) name += QChar('A' + k / d % 26);
  return QString("GLL%1" "80A01H%2U").arg(name).arg(n % 1000, 3, 10, QChar('0'));
}

std::string body(int n) {
  return QString(R"({"cognome":"Gialli","nome":"Ivo","cf":"%1","idfile":0,"telefono":"011"})")
      .arg(fiscalCode(n))
      .toStdString();
}

// The client waits on a thread of its own while the main thread handles the server's message.
template <typename F>
auto whileServing(F f) {
  auto fut = std::async(std::launch::async, f);
  while (fut.wait_for(std::chrono::microseconds(200)) != std::future_status::ready)
    QCoreApplication::processEvents();
  return fut.get();
}

void BM_RegistrationThroughTheServer(benchmark::State& state) {
  bench::Program p(emptyFile());
  const int port = freePort();
  settings::IniFile(settings::programFolder() + "/config.ini").WriteString("HttpLocale", "Porta", QString::number(port));
  QFile::link(QCoreApplication::applicationDirPath() + "/libLmRestSvr.so", settings::programFolder() + "/libLmRestSvr.so");
  TDMClt& dm = *p.dm;
  ipc::Window mainWindow("TLumetraeWnd", [&dm](ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg != MsgHttpLocaleServiziId) return ipc::DefWindowProc(h, msg, w, l);
    TMessage m{msg, w, l, 0};
    dm.HttpLocaleServizi(m);
    return m.Result;
  });
  dm.Action(cmd::ActionHttpStart)->trigger();
  if (!TRestServerLibrary::Of(dm).Loaded()) {
    state.SkipWithError("libreria del server non caricata");
    return;
  }
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30);
  int n = 0;
  for (auto _ : state) {
    const std::string b = body(n++);
    const int status = whileServing([&] {
      auto r = c.Post("/api/anagrafica", b, "application/json");
      return r ? r->status : -1;
    });
    if (status != 200) {
      state.SkipWithError("registrazione non riuscita");
      break;
    }
  }
  TRestServerLibrary::Of(dm).Unload();
}
BENCHMARK(BM_RegistrationThroughTheServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: an HTTP round trip on loopback with the same body and a small JSON
// answer, and the select by fiscal code and the insert of the row in one transaction.
void BM_BareRoundTripSelectAndInsert(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("paz.gdb");
  QFile::copy(emptyFile(), path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  auto d = bench::openFile(path);
  httplib::Server server;
  server.Post("/api/anagrafica", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"message":"B1","doc":false})", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listening([&] { server.listen_after_bind(); });
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  httplib::Client c("127.0.0.1", port);
  int n = 0;
  for (auto _ : state) {
    const std::string b = body(n++);
    auto r = c.Post("/api/anagrafica", b, "application/json");
    if (!r || r->status != 200) {
      state.SkipWithError("richiesta non riuscita");
      break;
    }
    db::Transaction tr(d.get());
    tr.start();
    db::Query sel(d.get(), &tr);
    sel.setSQL("select CODICE_CLIENTE from ANAGRAFICA where CF = :CF");
    const QString cf = fiscalCode(n);
    sel.bind("CF", cf);
    sel.execute();
    benchmark::DoNotOptimize(sel.next());
    sel.close();
    db::Query ins(d.get(), &tr);
    ins.setSQL("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CF, TELEFONO, BADGE, CLI_FOR) "
               "values (gen_id(COD_AN_GEN, 1), 'GIALLI', 'IVO', :CF, '011', :B, 0)");
    ins.bind("CF", cf);
    ins.bind("B", "B" + QString::number(n));
    ins.execute();
    ins.close();
    tr.commit();
  }
  server.stop();
  listening.join();
}
BENCHMARK(BM_BareRoundTripSelectAndInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
