// The rebuild of a year's health-expense records over three data files of 100,000
// invoices with their payments, beside the bare invoice query (with its two payment
// sub-selects) over the same rows (goal: at most 1.3 times); and a bulk send of 1,000
// records to a relay fake that answers at once, beside the same library calls and
// write-back statements run bare (goal: at most 1.2 times); and an exclusion of 1,000
// selected records over three files beside the bare updates of the same rows with a
// commit each (goal: at most 1.3 times).
//   lmriepts_sistemats_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "BenchSupport.h"
#include "FakeHttpsServer.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "ISistemaTS.h"
#include "Net.h"
#include "SistemaTSCorrections.h"
#include "SistemaTSLibrary.h"
#include "SistemaTSRecords.h"
#include "SistemaTSSend.h"

namespace {

// Holds the generated data files and, under bin, the program folder that main puts together for
// the run.
const QString kDir = QStringLiteral("/tmp/lmriepts_bench_v1");

// n invoices of 2025 (10 per folder) with one payment each, in a new file.
QString fileWithInvoices(const QString& name, int n) {
  // The lambda is the recipe for the file: it copies the template to the path it is given and
  // fills that copy.
  return lmtest::keptFile(kDir + "/" + name, [&](const QString& tmp) {
    QFile::copy(pattest::newFile(), tmp);
    // A Qt file copy takes over the permissions of its source, so reading and writing are granted
    // explicitly before the file is opened.
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner);
    {
      auto d = pattest::open(tmp);
      db::Query q(d.get());
      // The block uses :c, :n and :dt as its own variables; with parameter checking on they would
      // be taken for values to bind.
      q.setParamCheck(false);
      // With i = 0 the row is invoice 1 of client 1; with i = 9, n is 10 and the integer division
      // gives client 2. The date offset stays within 0 to 359, so the last date is 26 December
      // 2025. A payment takes the id n + %1, past the invoice ids, and its 102 is the 100 plus the
      // tax of 2.
      q.setSQL(QString("execute block as declare i integer = 0; declare n integer; declare c integer; declare t varchar(15); declare dt date; "
                       "begin while (i < %1) do begin n = i + 1; c = n / 10 + 1; t = n; "
                       "dt = cast('2025-01-01' as date) + mod(i, 360); "
                       "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, IMPORTO_TASSE, "
                       "CF, COGNOME, NOME, INTESTAZIONE, DATA_PAGAMENTO) values (:c, 1, :n, 1, :dt, :t, 100, 2, "
                       "'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'S1', :dt); "
                       "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO) values "
                       "(:c, 1, :n + %1, 0, :dt, :t, 102); i = i + 1; end end")
                   .arg(n));
      db::ForcedWritesOff fast(*d);  // up to 200,000 rows: synced once at the end
      d->defaultTransaction()->startIfNeeded();
      q.execute();
      d->defaultTransaction()->commit();
      fast.restore();
    }
  });
}

QStringList g_files;
QString g_sendFile;
QStringList g_exclFiles;

// The three large files (made by main, while the program folder is the build's).
const QStringList& bigFiles() { return g_files; }

// Both benchmarks of a pair start from this same setup, so they meet the same rows: heading S1 and
// the year 2025 are what the generated invoices carry.
void setUp(TSistemaTSRecords& r) {
  r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","cf":"PRPTZN60A01H501Z"})");
  r.objTS = json::parseObject(R"({"user_studio":"u1","pwd_studio":"p1"})");
  r.D1In = QDate(2025, 1, 1);
  r.D2Fin = QDate(2025, 12, 31);
  r.headingSigla = "S1";
  r.choice = TSChoice::All;
}

// The baseline runs the query text of the records class itself, but builds no records. The files
// are opened before the timed loop, as in BM_Rebuild, so connecting counts in neither.
void BM_RebuildBare(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  std::vector<std::unique_ptr<db::Database>> files;
  for (const QString& f : bigFiles()) files.push_back(pattest::open(f));
  for (auto _ : state) {
    int rows = 0;
    for (auto& d : files) {
      d->defaultTransaction()->startIfNeeded();
      db::Query q(d.get());
      q.setSQL(r.InvoiceQuery());
      // The generated invoices are all dated 2025, so this much earlier lower bound cuts none of
      // them off.
      q.bind("D1", QDate(2014, 1, 1));
      q.bind("D2", r.D2Fin);
      q.bind("INTEST", r.headingSigla);
      q.execute();
      while (q.next()) {
        // Converting one column makes the loop read a value from each row, and DoNotOptimize stops
        // the compiler from dropping that unused result.
        benchmark::DoNotOptimize(q.value(5).asDate());
        ++rows;
      }
      q.close();
      d->defaultTransaction()->commit();
    }
    // Three files of 100,000 invoices; the payments are rows of the same table but must not appear
    // as rows of the result.
    if (rows != 300000) state.SkipWithError("rows missing");
  }
}

// The measured side does the full cycle on the same open files: empty the list, load file after
// file, then apply the filter of the list shown.
void BM_Rebuild(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  std::vector<std::unique_ptr<db::Database>> files;
  for (const QString& f : bigFiles()) files.push_back(pattest::open(f));
  for (auto _ : state) {
    r.Reset();
    r.dxMemData1.disableControls();
    for (size_t i = 0; i < files.size(); ++i) r.LoadInvoices(*files[i], int(i));
    r.dxMemData1.enableControls();
    r.AdmitAll(false);
    if (r.dxMemData1.recordCount() != 300000) state.SkipWithError("records missing");
  }
}

// The send's file back to nothing sent, and a list of its 1,000 records.
void resetSendFile(TSistemaTSRecords& r, db::Database& d) {
  // Only rows of TIPO 1, the invoices, carry the outcome of a send. Clearing them lets each
  // iteration send the same 1,000 records again; both callers do this with the timing paused.
  d.defaultTransaction()->startIfNeeded();
  pattest::exec(&d, "update CONTAB set TS_PROTINVIO = null, TS_IDINVIO = null, TS_IMPORTO = null where TIPO = 1");
  d.defaultTransaction()->commit();
  r.Reset();
  r.LoadInvoices(d, 0);
  r.AdmitAll(false);
  // BM_SendBare walks from the current record to the end without going to the first itself, so the
  // list must be left at its start.
  r.dxMemData1.first();
}

// The baseline makes the same two library calls per record, create and then send with the id
// received, followed by one committed update. There is no thread, no progress and no change to the
// list.
void BM_SendBare(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  auto d = pattest::open(g_sendFile);
  ISistemaTS* ops = SistemaTSOperations();
  for (auto _ : state) {
    state.PauseTiming();
    resetSendFile(r, *d);
    state.ResumeTiming();
    // Opened inside the timed part because the sender too attaches a connection of its own for its
    // write-backs.
    auto w = pattest::open(g_sendFile);
    db::Query q(w.get());
    // One statement serves the whole run, with new values bound for each record.
    q.setSQL("update contab set TS_PROTINVIO = :P, ts_idinvio = :I, DATA_PAGAMENTO = :D, TS_IMPORTO = :T "
             "where codice_cliente = :cod and autoid = :autoid");
    for (auto& t = r.dxMemData1; !t.eof(); t.next()) {
      json::Object created, answer;
      ops->CreateExpenses(r.BuildDocument(QString(), 77), "create", created);
      json::Object req = json::Object::New();
      req.set("id", created.A("dati").objectAt(0).I("id"));
      ops->SendExpense(req, answer);
      w->defaultTransaction()->startIfNeeded();
      q.bind("P", answer.A("dati").objectAt(0).S("protocollo_ts"));
      q.bind("I", QVariant());
      q.bind("D", t.fieldByName("dataPagamento").asDate().startOfDay());
      q.bind("T", QVariant::fromValue(t.fieldByName("Importo").asCurrency()));
      q.bind("cod", t.fieldByName("Codice").asInteger());
      q.bind("autoid", t.fieldByName("ID").asInteger());
      q.execute();
      w->defaultTransaction()->commit();
    }
  }
}

void BM_Send(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  auto d = pattest::open(g_sendFile);
  TSistemaTSSender s(r);
  // The sender opens the file by itself, so it is given the path with the parameters and dialect
  // of a connection known to work.
  s.SetFiles({{g_sendFile, d->params(), d->sqlDialect()}});
  for (auto _ : state) {
    state.PauseTiming();
    resetSendFile(r, *d);
    state.ResumeTiming();
    // A bulk send returns while its thread is still working. The loop below keeps handling events
    // until the thread is gone, since the thread hands work to the main thread and waits for it.
    s.Send(true);
    while (s.BulkRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (r.CountInv != 1000) state.SkipWithError("records not sent");
  }
}

}  // namespace

// The three exclusion files back to included, and the records of their invoices.
void resetExclusion(TSistemaTSRecords& r) {
  r.Reset();
  for (int i = 0; i < g_exclFiles.size(); ++i) {
    auto d = pattest::open(g_exclFiles[i]);
    d->defaultTransaction()->startIfNeeded();
    db::Query q(d.get());
    q.setSQL("update CONTAB set NO_TS = null where TIPO = 1 and NO_TS is not null");
    q.execute();
    d->defaultTransaction()->commit();
    // Loaded after the commit, so the records are built from rows that are included again. The
    // index i is the position of the file, counted from 0.
    r.LoadInvoices(*d, i);
  }
  r.AdmitAll(true);
}

void BM_ExclusionBare(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  for (auto _ : state) {
    state.PauseTiming();
    resetExclusion(r);
    state.ResumeTiming();
    for (const QString& f : g_exclFiles) {
      auto d = pattest::open(f);
      // The ids and the client formula are those of the generated rows: id 334 belongs to client
      // 334 / 10 + 1 = 34. Three files of 334 give 1,002 updates, each with its own commit.
      for (int id = 1; id <= 334; ++id) {
        d->defaultTransaction()->startIfNeeded();
        db::Query q(d.get());
        q.setSQL("update contab set NO_TS = :d1 where codice_cliente = :cod and autoid = :autoid");
        q.bind("d1", QStringLiteral("2"));
        q.bind("cod", id / 10 + 1);
        q.bind("autoid", id);
        q.execute();
        d->defaultTransaction()->commit();
      }
      d->close();
    }
  }
}

void BM_Exclusion(benchmark::State& state) {
  TSistemaTSRecords r;
  setUp(r);
  TSistemaTSCorrections c(r);
  // The descriptions are gathered once outside the timing; each connection used to read them
  // closes at the end of its pass.
  QList<TSDataFile> files;
  for (const QString& f : g_exclFiles) {
    auto d = pattest::open(f);
    files << TSDataFile{f, d->params(), d->sqlDialect()};
  }
  c.SetFiles(files);
  for (auto _ : state) {
    state.PauseTiming();
    resetExclusion(r);
    QList<int> chosen;
    for (r.dxMemData1.first(); !r.dxMemData1.eof(); r.dxMemData1.next())
      chosen << r.dxMemData1.fieldByName("ContRec").asInteger();
    // 3 x 334 records. A smaller list would make the comparison with the bare updates meaningless.
    if (chosen.size() != 1002) state.SkipWithError("records missing");
    if (state.error_occurred()) break;  // a skipped run resumes no timing
    state.ResumeTiming();
    c.SetExclusion(chosen, 2);
    // Excluded records leave the list at once, so a complete run ends with an empty list and no
    // failed file.
    if (!c.Failed().isEmpty() || !r.dxMemData1.isEmpty()) state.SkipWithError("exclusion failed");
  }
}

// Real time is measured because work done on another thread or in a database server would not show
// in the processor time of the main thread.
BENCHMARK(BM_RebuildBare)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_SendBare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Send)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ExclusionBare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Exclusion)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  // Qt picks its platform when the application object is built, so this has to be set before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Remembered before the program folder is switched below, because the library is linked from
  // here.
  const QString real = settings::programFolder();
  QDir().mkpath(kDir + "/bin");
  for (int i = 0; i < 3; ++i) g_files << fileWithInvoices(QString("paz%1.fdb").arg(i), 100000);
  for (int i = 0; i < 3; ++i) g_exclFiles << fileWithInvoices(QString("excl%1.fdb").arg(i), 334);
  g_sendFile = fileWithInvoices("send.fdb", 1000);
  // The relay fake, answering at once.
  lmtest::FakeHttpsServer server(QStringLiteral("localhost"));
  if (!server.start()) return 1;
  // Atomic because the handler counts from whatever thread the server calls it on.
  std::atomic<int> ids{0};
  // The first three paths check the account, open a submission and create an expense under a new
  // id. Any other path gets the accepted outcome of a send.
  server.setHandler([&ids](const lmtest::FakeRequest& r) {
    if (r.path == "/ts/verifica_credenziali.json") return lmtest::FakeReply::json(R"({"codice":0})");
    if (r.path == "/ts/nuova_compilazione.json") return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":77}]})");
    if (r.path == "/ts/crea_spese.json") return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"id":%1}]})").arg(++ids).toUtf8());
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"tipo_risposta_ts":"","codice_risposta_ts":"0","protocollo_ts":"P1","esito_chiamata_ts":"0"}]})");
  });
  net::setTestRoute("localhost", server.port());
  net::setTestCaFile(server.caFile());
  // Creating a link fails when the name exists, so the one of an earlier run goes first.
  QFile::remove(kDir + "/bin/libQSSistemaTS.so");
  QFile::link(real + "/libQSSistemaTS.so", kDir + "/bin/libQSSistemaTS.so");
  QFile ini(kDir + "/bin/config.ini");
  ini.open(QIODevice::WriteOnly);
  ini.write("[SeverRestTS]\nIP=localhost\n");
  ini.close();
  // From here the library and its settings file are looked for in the bench folder, so the link
  // and config.ini must already be there.
  settings::setProgramFolder(kDir + "/bin");
  if (LoadSistemaTSLibrary() != 1) return 1;
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A pair left out by --benchmark_filter reads 0.
  const auto ratio = [&](const char* a, const char* b) {
    // Testing both names first also keeps the lookup from adding an empty entry and dividing by
    // it.
    return reporter.best.count(a) && reporter.best.count(b) ? reporter.best[a] / reporter.best[b] : 0.0;
  };
  std::printf("rebuild: %.2fx the bare query (goal 1.3)\nbulk send: %.2fx the bare calls (goal 1.2)\n"
              "exclusion: %.2fx the bare updates (goal 1.3)\n",
              ratio("BM_Rebuild", "BM_RebuildBare"), ratio("BM_Send", "BM_SendBare"),
              ratio("BM_Exclusion", "BM_ExclusionBare"));
  benchmark::Shutdown();
  server.stop();
  return 0;
}
