// The economic charts over three data files against their bare statements run on the same
// rows (goal: at most 1.2 times each): the month-by-year worker over five years (its own
// attachments, on a thread; the longest wait of a 10 ms main-thread timer meanwhile is the
// counter max_gap_ms, goal under 100), the treatment sums by type and the year's invoices
// by month. Money rows per file from LM_CHARTS_ROWS (default 333334: about 1,000,000 in
// all, over five years), a tenth as many done chart rows; the files are made once under /tmp.
//   charts_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "EconomicCharts.h"
#include "FbDatabase.h"
#include "StatMeseAnno.h"
#include "TypeStatistics.h"

namespace {

// Fixed, so that every run asks for the same windows. The seeded dates start on 2022-01-01 and
// span 1826 days, up to 2026-12-31, so each of the five years counted back from here has rows. The
// day must exist in all of them, which rules out 29 February.
const QDate kToday(2026, 6, 15);

// An unset or non-numeric variable reads as 0 and, like a negative one, gives the default.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_CHARTS_ROWS");
  return n > 0 ? n : 333334;
}

std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

// The row count is part of the directory name, so another LM_CHARTS_ROWS gets its own set of
// files. The name does not depend on the seeding statements: after changing those, remove the old
// directory.
void prepare() {
  const QString dir = QStringLiteral("/tmp/lmriep_charts_bench_%1").arg(rowsPerFile());
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // patients 0..499 (a new file has patient 0) with a folder 1 each
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 500) do begin "
        "if (i > 0) then insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (:i, 'C' || :i, 'N', 0); "
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (:i, 1, '0'); i = i + 1; end end"));
    // Every value derives from i, so the data is the same each time. For i = 10: patient 10,
    // AUTOID 11, TIPO 3 (remainder 2), date 2022-01-11, amount 11; as 10 is a multiple of ten, a
    // CLINICA row follows with code T10, PREZZO 20, type E and operator BB. The patients must
    // exist first, since mod(i, 500) refers to them.
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTOIVA, IMPORTORA, "
        "IMPORTO_TASSE, INTESTAZIONE) values (mod(:i, 500), 0, :i + 1, decode(mod(:i, 8), 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 7, 6, 8, 9), "
        "cast('2022-01-01' as date) + mod(:i, 1826), mod(:i, 97) + 1, mod(:i, 7), mod(:i, 3), 2, 'A'); "
        "if (mod(:i, 10) = 0) then "
        "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA, FATTO, DATA, DATAFATTO, PREZZO, "
        "PREZZOSC, TIPO, DOTTORE, STATO, IDFATT, IDPAG) values (mod(:i, 500), 1, :i + 1, 0, 'T' || mod(:i, 40), '1', "
        "cast('2022-01-01' as date) + mod(:i, 1826), cast('2022-01-01' as date) + mod(:i, 1826), mod(:i, 90) + 10, "
        "mod(:i, 80) + 10, decode(mod(:i, 4), 0, 'C', 1, 'P', 2, 'E', 'O'), decode(mod(:i, 3), 0, 'AA', 1, 'BB', 'CC'), "
        "iif(mod(:i, 7) = 0, null, mod(:i, 2)), mod(:i, 5), mod(:i, 3)); "
        "i = i + 1; end end").arg(rowsPerFile()));
  });
}

// Shared by the bare and the worker run so that both do the same work. The bare run repeats the 5
// years and the type 1 as literals, which must change together with these.
TMonthYearParams turnover() {
  TMonthYearParams p;
  p.years = 5;
  p.today = kToday;
  p.tipo = 1;
  return p;
}

// The baseline: for each file and year one whole-year statement and two window statements, so 3
// files x 5 years x 3 = 45 statements per iteration, all on the main thread.
void BM_MonthYearBare(benchmark::State& state) {
  TMonthYearQuery shape;
  shape.params = turnover();
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      for (int y = kToday.year(); y > kToday.year() - 5; --y) {
        db::Query a(d.get(), tr);
        a.setSQL(shape.YearStatement());
        a.bind("ANNO", y);
        a.bind("tipo", 1);
        a.execute();
        sink += pattest::drain(a);
        // For 2026 the windows are 1 to 15 June and 1 January to 15 June: the month and the year
        // up to the same day.
        for (const QDate& from : {QDate(y, kToday.month(), 1), QDate(y, 1, 1)}) {
          db::Query m(d.get(), tr);
          m.setSQL(shape.WindowStatement());
          m.bind("d1", from);
          m.bind("d2", QDate(y, kToday.month(), kToday.day()));
          m.bind("tipo", 1);
          m.execute();
          sink += pattest::drain(m);
        }
      }
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

// The worker on its thread while the main thread answers a 10 ms timer.
void BM_MonthYearWorker(benchmark::State& state) {
  // Kept outside the loop, so the counter reports the worst gap over all iterations of the run,
  // not an average.
  double maxGap = 0;
  for (auto _ : state) {
    auto work = std::make_unique<TMonthYearQuery>();
    work->params = turnover();
    QStringList captions{"1", "2", "3"};
    work->files = MonthYearFiles(plain(), captions);
    TQueryThread t(nullptr, std::move(work));
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    // restart returns the milliseconds since the previous tick and starts counting anew. A
    // responsive main thread gives about 10; one blocked for 80 ms shows up as a gap of at least
    // 80.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      maxGap = std::max(maxGap, double(gap.restart()));
    });
    tick.start(10);
    // From here the main thread keeps processing events until the worker ends; a plain wait would
    // block it, and the timer could not fire.
    t.start();
    while (!t.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.wait();
    tick.stop();
    // The sums belong to the worker while it runs, so they are read only after wait has returned.
    benchmark::DoNotOptimize(t.Work->sums.cell[14][0]);
  }
  state.counters["max_gap_ms"] = maxGap;
}

void BM_TypesBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      // These arguments equal the defaults of TTypeStatistics, which BM_Types leaves as they are,
      // so both run the same statement. A changed default must be repeated here.
      q.setSQL(charts::TypeStatement(true, charts::TGrouping::Tipologia, 3, false));
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

// A new object each time, because Load adds to amounts already in the table. Building the table
// and preparing its rows are thus part of the time measured. Group codes beyond the two prepared
// are appended during the load.
void BM_Types(benchmark::State& state) {
  for (auto _ : state) {
    TTypeStatistics s;
    s.Prepare({{"C", "Conservativa"}, {"P", "Protesi"}});
    s.Load(plain());
    benchmark::DoNotOptimize(s.dxMemData1.recordCount());
  }
}

// One statement per month and file, 36 per iteration, each in its own transaction. The kind and
// the year 2025 must stay equal to those in BM_Economic for the comparison to hold.
void BM_EconomicBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      for (int m = 1; m <= 12; ++m) {
        tr->startIfNeeded();
        QDate d1, d2;
        charts::MonthBounds(2025, m, d1, d2);
        db::Query q(d.get(), tr);
        q.setSQL(QStringLiteral("SELECT Sum(Importo) As Importo, Sum(Importo_Tasse) As ImportoTasse, Sum(ImportoIva) As "
                                "ImportoIva, Sum(ImportoRa)  AS ImportoRa, Tipo\nFROM \ncontab\n") +
                 charts::EconomicCondition(charts::TEconomicKind::MovimentiGiro, false) + "\nGROUP BY Tipo");
        q.bind("D1", d1);
        q.bind("D2", d2);
        q.execute();
        sink += pattest::drain(q);
        tr->commit();
      }
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Economic(benchmark::State& state) {
  const QStringList months{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  for (auto _ : state) {
    TEconomicCharts e;
    e.kind = charts::TEconomicKind::MovimentiGiro;
    e.year = 2025;
    e.CalcolaMesi(plain(), false, months);
    benchmark::DoNotOptimize(e.dxMemDataFatt.recordCount());
  }
}

}  // namespace

// Real time is what counts here: the worker's queries run on another thread, and the main thread's
// CPU time would leave them out.
BENCHMARK(BM_MonthYearBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MonthYearWorker)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TypesBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Types)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EconomicBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Economic)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Qt reads this when the application object is built, so it must be set before that; offscreen
  // lets the program run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Seeding happens before any benchmark starts, so a slow first run does not distort the times.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the databases while the application object still exists, rather than during the
  // destruction of statics after main.
  files().clear();
  return 0;
}
