// An update of 5,000 price-list rows from an exchange file (every row found by
// its locate key and rewritten) against the same locates and writes done by two
// prepared statements. Goal: at most 1.5 times the prepared statements. The
// file update also runs on a thread of its own, as the update dialog runs it,
// while the main thread's event loop answers a 10 ms timer: the counter
// max_loop_ms is its longest wait (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "ConfigSchema.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "RefTableUpdate.h"
#include "RefTableXml.h"

namespace {

// Used by the database builder, the generated file and the checks. The cache name below spells the
// number out and the fingerprint covers only the scripts, so change that name together with this
// value.
constexpr int kRows = 5000;

// Fills CODICI with keys C00001 to C05000, all with PROGRESSIVO 0. fileOf writes the same keys, so
// every record of the file has a row to find.
QString priceListDatabase() {
  QStringList files;
  const QDir bin(settings::programFolder());
  for (const QString& n : dbcheck::ConfigNewDatabaseScripts()) files << bin.filePath(n);
  return lmtest::cachedDatabase(
      "refx-bench-5000", lmtest::filesFingerprint(files),
      [](db::Database& d) {
        dbcheck::BuildConfigSchema(d);
        db::Transaction tr(&d);
        db::Query q(&d, &tr);
        q.setSQL("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO) "
                 "values (:T, 0, :ID, :D, :P, 'CO')");
        for (int i = 1; i <= kRows; ++i) {
          q.bind("T", QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')));
          q.bind("ID", i);
          q.bind("D", QStringLiteral("Prestazione %1").arg(i));
          // Prices cycle every 300 rows: row 42 gets 52, row 300 gets 10.
          q.bind("P", 10 + i % 300);
          q.execute();
        }
        tr.commit();
      },
      1, 4096);
}

using Conn = cfgtest::Conn;

// The round number goes into each description (row 7 in round 2 reads "Prestazione 7 r2"), so
// successive rounds write different text instead of repeating the values already stored.
QDomDocument fileOf(int round) {
  QDomDocument doc = chart::NewExchangeDocument("Prestazioni", {});
  QDomElement t = doc.createElement("TableName");
  t.setAttribute("LocateField", "TERAPIA;PROGRESSIVO");
  t.setAttribute("KeyField", "ID_COD");
  t.setAttribute("GeneratorName", "COD_ID_GEN");
  t.appendChild(doc.createTextNode("CODICI"));
  auto field = [&](QDomElement& r, const char* name, const QString& v) {
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(v));
    r.appendChild(e);
  };
  for (int i = 1; i <= kRows; ++i) {
    QDomElement r = doc.createElement("Record");
    field(r, "TERAPIA", QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')));
    field(r, "PROGRESSIVO", "0");
    field(r, "ID_COD", QString::number(i));
    field(r, "DESCRIZIONE", QStringLiteral("Prestazione %1 r%2").arg(i).arg(round));
    // The comma is the decimal mark of the file's Italian number form: row 7 gives "27,5", row 300
    // gives "20,5".
    field(r, "PREZZO", QStringLiteral("%1,5").arg(20 + i % 300));
    t.appendChild(r);
  }
  doc.documentElement().appendChild(t);
  return doc;
}

void BM_UpdateFromFile(benchmark::State& state) {
  Conn c(priceListDatabase());
  int round = 0;
  for (auto _ : state) {
    // Building the document is kept out of the measured time, which covers only the updater and
    // its import.
    state.PauseTiming();
    const QDomDocument doc = fileOf(++round);
    state.ResumeTiming();
    chart::TRefTableUpdate u(c.db, *chart::FindRefSection("Prestazioni"), false, [](const QString&) {});
    u.ImportaAggiornamento(doc.documentElement());
    // Rows added, skipped or failed would cost a different amount of work, so the timing counts
    // only if each record updated an existing row.
    if (u.counts().updated != kRows) state.SkipWithError("not every row was found");
  }
}

// The baseline: the same locate and write for each row, with both statements set up once outside
// the loop and one retaining commit per round, as the update commits once per table.
void BM_PreparedStatements(benchmark::State& state) {
  Conn c(priceListDatabase());
  int round = 0;
  db::Query find(&c.db, &c.tr), upd(&c.db, &c.tr);
  find.setSQL("select ID_COD from CODICI where TERAPIA = :T and PROGRESSIVO = :P");
  upd.setSQL("update CODICI set DESCRIZIONE = :D, PREZZO = :PR where TERAPIA = :T and PROGRESSIVO = :P and ID_COD = :K");
  for (auto _ : state) {
    ++round;
    for (int i = 1; i <= kRows; ++i) {
      const QString t = QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
      find.bind("T", t);
      find.bind("P", 0);
      find.execute();
      find.next();
      // The key is copied out before close() ends the cursor, which frees the statement for the
      // next row.
      const QVariant key = find.variant(0);
      find.close();
      upd.bind("D", QStringLiteral("Prestazione %1 r%2").arg(i).arg(round));
      upd.bind("PR", QStringLiteral("%1,5").arg(20 + i % 300));
      upd.bind("T", t);
      upd.bind("P", 0);
      upd.bind("K", key);
      upd.execute();
    }
    c.tr.commitRetaining();
  }
}

// The time of an iteration includes building the document, so the figure to read here is the
// counter, not the duration.
void BM_UpdateOnThreadLoopAnswers(benchmark::State& state) {
  const QString path = priceListDatabase();
  double worst = 0;
  int round = 0;
  for (auto _ : state) {
    const QDomDocument doc = fileOf(++round);
    // The thread opens its own connection, sharing none with the main thread. doc and path are
    // captured by reference and outlive it, because wait() comes before the end of the iteration.
    QThread* t = QThread::create([&] {
      Conn c(path);
      chart::TRefTableUpdate u(c.db, *chart::FindRefSection("Prestazioni"), false, [](const QString&) {});
      u.ImportaAggiornamento(doc.documentElement());
    });
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // restart() returns the milliseconds since the previous tick and starts again. A free loop
      // gives about 10; a blocked one shows up as a larger gap, and the largest over all rounds is
      // kept.
      worst = std::max(worst, double(gap.restart()));
    });
    gap.start();
    tick.start();
    t->start();
    while (!t->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    // Joined before the delete, since destroying a QThread that is still running aborts the
    // program.
    t->wait();
    delete t;
  }
  state.counters["max_loop_ms"] = worst;
}

}  // namespace

// Fixed iteration counts keep the library from repeating these long runs until its minimum time is
// reached.
BENCHMARK(BM_UpdateFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreparedStatements)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateOnThreadLoopAnswers)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  // The application object has to exist before the benchmarks run: the timer and processEvents in
  // the threaded one depend on it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
