// The due-date schedule over 5,000 due dates (customers and suppliers, paid and not,
// some reminded) of one file, beside its bare query with every row and column fetched
// (goal: at most 1.2 times); also grouped per patient. The file is made once under
// /tmp and kept.
//   schedule_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "DueDates.h"
#include "FbDatabase.h"

namespace {

constexpr int kDueDates = 5000;
// The filled due dates run from 1 January 2026 over 365 days, so this window holds all of them and
// the date filter drops no row.
const QDate kFrom(2026, 1, 1), kTo(2026, 12, 31);

// Holds the one open database that both benchmarks read. It is null until prepare fills it, so no
// benchmark may run earlier.
std::unique_ptr<db::Database>& file() {
  static std::unique_ptr<db::Database> f;
  return f;
}

void prepare() {
  const QString dir = QStringLiteral("/tmp/lmriep_schedule_bench_v1");
  // Worked row, k = 35: a supplier since 35 mod 5 = 0, code 1001 + 5 = 1006, dated 5 February,
  // amount 85 with IVA 11, unpaid since 35 mod 3 = 2, reminded since 35 mod 7 = 0. Supplier rows
  // have k in steps of 5, so they fall on 1001 and 1006 alone.
  auto files = pattest::cachedFiles(dir, 1, [](std::unique_ptr<db::Database>& d, int) {
    // 200 customers (1..200, telephone and SMS), 10 suppliers (1001..1010)
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= 210) do begin "
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, GRAFICO, CASSA, TELCELL, SMS, TESSERASSN) "
        "values (iif(:i <= 200, :i, 800 + :i), 'C' || cast(:i as varchar(10)), 'Nome', 'B' || cast(:i as varchar(10)), iif(:i <= 200, 0, 1), 'G1', 'CA', "
        "'333000' || cast(:i as varchar(10)), '1', 'IT00X' || cast(:i as varchar(10))); i = i + 1; end end"));
    // due date k: every fifth of a supplier; a third paid, every seventh reminded
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare k integer = 0; declare n integer; declare sup integer; begin while (k < %1) do begin n = k + 1; "
        "sup = iif(mod(k, 5) = 0, 1, 0); "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, IMPORTOIVA, PAGATO, "
        "INSCADENZA, DATASCAD, DESCRIZIONE, CONTO, COGNOME, NOME, INTESTAZIONE, CONVENZIONATO) values "
        "(iif(:sup = 1, 1001 + mod(:k, 10), 1 + mod(:k, 200)), 0, :k + 1, 2, cast('2026-01-01' as date) + mod(:k, 365), "
        ":n, 50 + mod(:k, 70), iif(:sup = 1, 11, 0), iif(mod(:k, 3) = 0, '1', '0'), iif(mod(:k, 7) = 0, '1', '0'), "
        "iif(mod(:k, 7) = 0, cast('2026-01-01' as date) + mod(:k, 365), null), 'Rata ' || cast(:k as varchar(10)), 'RC', 'Cognome', 'Nome', "
        "'H1', ''); k = k + 1; end end").arg(kDueDates));
  });
  file() = std::move(files[0]);
}

// Both benchmarks take their settings from here, so that they select the same due dates and their
// times can be compared.
void configure(TDueDateList& l, bool group) {
  l.from = kFrom;
  l.to = kTo;
  l.stato = 2;  // "Tutte"
  l.group = group;
  l.customersCaption = QStringLiteral("Clienti");
  l.suppliersCaption = QStringLiteral("Fornitori");
}

// The baseline. The list is configured but not loaded: it only lends its Condition text, so the
// filter stays the one the schedule uses.
void BM_Bare(benchmark::State& state) {
  TDueDateList shape;
  configure(shape, false);
  qint64 rows = 0;
  for (auto _ : state) {
    qint64 sink = 0;
    rows = 0;
    db::Database* d = file().get();
    db::Transaction* tr = d->defaultTransaction();
    // The commit at the end of each pass closes the transaction, so each pass has to start one
    // again.
    tr->startIfNeeded();
    db::Query q(d, tr);
    q.setSQL(QStringLiteral("select contab.*,anagrafica.telcell,anagrafica.sms,anagrafica.conto as conto_an,anagrafica.grafico,"
                            "anagrafica.BADGE,cli_for,cassa,tesserassn from contab left join anagrafica on "
                            "contab.codice_cliente = anagrafica.codice_cliente\nwhere Data between :D1 and :D2 and \n(Tipo = 2) \n") +
             shape.Condition() + QStringLiteral("\norder By Data\n "));
    q.bind(QStringLiteral("D1"), kFrom);
    q.bind(QStringLiteral("D2"), kTo);
    q.execute();
    while (q.next()) {
      ++rows;
      // Reading each column of each row makes the fetch complete; the count of non-null values
      // only gives that reading a result to keep.
      for (int i = 0; i < q.columnCount(); ++i) sink += q.variant(i).isNull() ? 0 : 1;
    }
    q.close();
    tr->commit();
    benchmark::DoNotOptimize(sink);
  }
  // The count restarts in each pass, so this reports the rows of one pass and not their sum.
  state.counters["rows"] = double(rows);
}

// A new list is built, loaded and destroyed in each pass, so its construction and release are part
// of the measured time.
void schedule(benchmark::State& state, bool group) {
  const std::vector<db::Database*> f{file().get()};
  int rows = 0;
  for (auto _ : state) {
    TDueDateList l;
    configure(l, group);
    l.Load(f);
    rows = l.Clienti.recordCount() + l.Fornitori.recordCount();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = rows;
}

void BM_Schedule(benchmark::State& state) { schedule(state, false); }
void BM_ScheduleGrouped(benchmark::State& state) { schedule(state, true); }

}  // namespace

// Real time is measured so that waiting for the database counts too, which CPU time would leave
// out.
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Schedule)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ScheduleGrouped)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Qt picks its platform when the application object is built, so this must come first; it lets
  // the benchmark run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Filling happens before the benchmarks run, so it is in none of the times.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Releases the database while the application object still exists, instead of leaving it to
  // static destruction after main.
  file().reset();
  return 0;
}
