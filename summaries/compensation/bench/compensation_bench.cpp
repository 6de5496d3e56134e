// A year's compensation over three data files of chart rows against the bare treatment
// statement over the same rows (goal at most 1.3 times, variable costs looked up once
// per code), and the price-list analysis against its two bare grouped statements (goal
// at most 1.2 times). Rows in all from LM_COMP_ROWS (default 500,000, a third a file,
// one in four a further row, 40 codes); the files are made once under /tmp.
//   compensation_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../tests/CompensationFixture.h"
#include "Compensation.h"
#include "FbDatabase.h"
#include "PriceListAnalysis.h"
#include "PriceLists.h"

namespace {

// Integer division: the default 500000 gives 166666 rows a file. An unset or non-numeric
// LM_COMP_ROWS reads as 0 and, like a negative one, falls back to the default.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_COMP_ROWS");
  return (n > 0 ? n : 500000) / 3;
}

std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}
std::unique_ptr<cfgtest::Conn>& config() {
  static std::unique_ptr<cfgtest::Conn> c;
  return c;
}

std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

void prepare() {
  // The row count is part of the directory name, so a run with another LM_COMP_ROWS does not pick
  // up files of the wrong size.
  const QString dir = QStringLiteral("/tmp/lmriep_comp_bench_%1").arg(rowsPerFile());
  const QString cfgPath = lmtest::keptFile(dir + "/config.gdb", [](const QString& part) {
    QFile::copy(comptest::configWithLists(), part);
    cfgtest::Conn c(part);
    // Adds C0 to C39, the codes the chart rows use, with ids from 100 on to stay clear of the
    // fixture's own. C8, for instance, gets COSTOLAB 10, as mod(8, 7) is 1, and COSTOMAT 5.
    c.exec("execute block as declare i integer = 0; begin while (i < 40) do begin "
           "insert into CODICI (ID_COD, TERAPIA, PROGRESSIVO, DESCRIZIONE, TIPO, TIPOPERCOP, PERCOP, COSTOLAB, COSTOMAT) "
           "values (100 + :i, 'C' || :i, 0, 'Codice ' || :i, 'CO', mod(:i, 5), 20, mod(:i, 7) * 10, 5); i = i + 1; end end");
  });
  config() = std::make_unique<cfgtest::Conn>(cfgPath);
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // 1,000 patients with one folder each; rows over 2026 by three operators
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 1000) do begin "
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME) values (10000 + :i, 'Cognome' || :i, 'Nome'); "
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (10000 + :i, 1, '0'); i = i + 1; end end"));
    // Row 7, for example, goes to patient 10007 with code C7, operator BB, date 8 January and
    // PROGRESSIVO 1. As 40 is a multiple of 4, a code is either on main rows throughout or on
    // further rows throughout: C3, C7, C11 and so on have no main row.
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TERAPIA, PROGRESSIVO, DOTTORE, DATAFATTO, PREZZO, "
        "PREZZOSC, FATTO, STATO, TEMPO, TIPO, DESCRIZIONE, DENTE, IDPAG) values (10000 + mod(:i, 1000), 1, :i + 1, 'C' || mod(:i, 40), "
        "iif(mod(:i, 4) = 3, 1, 0), decode(mod(:i, 3), 0, 'AA', 1, 'BB', 'CC'), cast('2026-01-01' as date) + mod(:i, 365), "
        "mod(:i, 200) + 10, mod(:i, 180) + 10, '1', iif(mod(:i, 10) = 0, null, 0), mod(:i, 60), 'CO', 'Trattamento', "
        "'1' || mod(:i, 8), mod(:i, 2)); i = i + 1; end end").arg(rowsPerFile()));
  });
}

// The bounds take in the whole span of generated dates, as mod(:i, 365) runs from 1 January to 31
// December 2026, so the period drops no row.
void period(db::Query& q) {
  q.bind("D1", QDate(2026, 1, 1));
  q.bind("D2", QDate(2026, 12, 31));
}

void BM_CompensationBare(benchmark::State& state) {
  TCompensation c;  // its statement text, run bare
  c.aem = 3;
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      // Starting and committing the transaction fall inside the timed loop, once a file.
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      q.setSQL(c.TreatmentSql());
      period(q);
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Compensation(benchmark::State& state) {
  const QStringList lists = compens::ElencoCod(config()->db, &config()->tr);
  for (auto _ : state) {
    // Built anew in each iteration: kept outside the loop, its cache would be full after the first
    // pass and the lookups would no longer be measured. The list of tables is read before the loop
    // and stays untimed.
    compens::TVariableCosts costs(&config()->db, &config()->tr, "CODICI", lists);
    TCompensation c;
    c.AddOperator("AA", "Alfa", 40, 1, 1, "", "", "", "");
    c.AddOperator("BB", "Beta", 0, 0, 0, "", "", "", "");
    c.D1 = QDate(2026, 1, 1);
    c.D2 = QDate(2026, 12, 31);
    c.aem = 3;
    c.costoOrario = Currency::fromInt(60);
    c.variableCosts = &costs;
    c.Load(plain());
    benchmark::DoNotOptimize(c.dxMemData2.recordCount());
  }
}

void BM_PriceListBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      for (const QString& sql : {TPriceListAnalysis::AmountsSql(), TPriceListAnalysis::QuantitiesSql()}) {
        db::Query q(d.get(), tr);
        q.setSQL(sql);
        period(q);
        q.execute();
        sink += pattest::drain(q);
      }
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_PriceList(benchmark::State& state) {
  for (auto _ : state) {
    TPriceListAnalysis a;
    a.D1 = QDate(2026, 1, 1);
    a.D2 = QDate(2026, 12, 31);
    a.costoOrario = Currency::fromInt(60);
    // Here the catalogue query is inside the timed loop, unlike in BM_Compensation.
    a.listini = compens::ElencoCod(config()->db, &config()->tr);
    a.listino = "CODICI";
    a.Load(config()->db, &config()->tr, plain());
    benchmark::DoNotOptimize(a.dxMemData1.recordCount());
  }
}

}  // namespace

// Wall-clock time is used because waiting for the database would not show in this process's CPU
// time.
BENCHMARK(BM_CompensationBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Compensation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PriceListBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_PriceList)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv) {
  // Must be set before the QApplication is built, which picks its platform plugin then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Releases the databases while app still exists; left to the statics, they would be destroyed
  // after main had returned.
  files().clear();
  config().reset();
  return 0;
}
