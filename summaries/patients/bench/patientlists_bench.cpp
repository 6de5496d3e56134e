// The registry and recall lists over three data files of LM_PAT_ROWS patients each
// (default 50,000, one recall each) beside their bare selects fetching every row
// (goal at most 1.2x); importing 5,000 cards (half new, half known by personal code)
// into a file of that size beside the bare look-ups and writes of the same rows (goal
// at most 1.5x); exporting 10,000 patients to a vCard file (goal under one second).
// The files are made once under /tmp.
//   patientlists_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "PatientLists.h"

namespace {

// An unset or unreadable variable gives 0, so it falls back to the default just as zero and
// negative numbers do.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_PAT_ROWS");
  return n > 0 ? n : 50000;
}

// Filled by prepare after the files are open; copyOfFirst needs the first name.
QStringList& paths() {
  static QStringList p;
  return p;
}
// Owns the open databases for the whole run. main empties it, so they are released there and not
// during the destruction of static objects.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}
std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

void prepare() {
  // The row count is part of the directory name, so runs with different LM_PAT_ROWS do not share
  // files.
  const QString dir = QStringLiteral("/tmp/lmriep_patients_bench_%1").arg(rowsPerFile());
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // One block fills both tables on the server, without a round trip for each row. Patient i has
    // the code i, the badge "B" followed by i and one recall; cards() relies on these badges.
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= %1) do begin "
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, INDIRIZZO, CITTA, CAP, PROVINCIA, "
        "TELEFONO, TELCELL, EMAIL, SMS, INCURA, DATA_DI_NASCITA, INTRO_DATE, CF) values (:i, 'Cognome' || mod(:i, 997), "
        "'Nome' || :i, 'B' || :i, 0, 'Via Roma ' || :i, 'Roma', '00100', 'RM', '06' || :i, '333' || :i, 'p' || :i || "
        "'@x.it', '3', iif(mod(:i, 4) = 0, '1', '0'), cast('1950-01-01' as date) + mod(:i, 20000), "
        "cast('2020-01-01' as date) + mod(:i, 2000), 'CF' || :i); "
        "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, DATA) "
        "values (:i, :i, 1, 'Igiene', mod(:i, 12), 2024 + mod(:i, 3), decode(mod(:i, 7), 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 12), "
        "cast('2024-01-01' as date) + mod(:i, 700)); "
        "i = i + 1; end end").arg(rowsPerFile()));
    // Moves the generator past the codes just used, so that the patients inserted by the import
    // benchmarks get free ones.
    db::setGenerator(d.get(), d->defaultTransaction(), "COD_AN_GEN", rowsPerFile() + 1);
  });
  for (const auto& d : files()) paths() << d->databaseName();
}

// The yardstick for the list benchmarks: each iteration runs the statement on all files in turn
// and fetches every row, without building a list. Transaction, preparation and commit are inside
// the timed part. The sum goes to DoNotOptimize so that the fetching cannot be dropped as unused.
void bare(benchmark::State& state, const QString& sql, const std::function<void(db::Query&)>& bind) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      q.setSQL(sql);
      bind(q);
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

// Takes its statement from the list itself, with the same filter as BM_Registry, so both run the
// same select.
void BM_RegistryBare(benchmark::State& state) {
  TRegistryList l;
  l.filter.stato = 3;
  bare(state, l.Statement(), [](db::Query& q) { q.bind("cli_for", 0); });
}

void BM_Registry(benchmark::State& state) {
  for (auto _ : state) {
    // A new list for each iteration, so no run finds rows loaded by the one before.
    TRegistryList l;
    l.filter.stato = 3;
    l.Load(plain());
    benchmark::DoNotOptimize(l.dxMemData1.recordCount());
  }
}

void BM_RecallsBare(benchmark::State& state) {
  TRecallList r;
  bare(state, r.Statement(), [](db::Query& q) { q.bind("IN_RICHIAMO", 1); });
}

void BM_Recalls(benchmark::State& state) {
  for (auto _ : state) {
    TRecallList r;
    // Constant month and year, so the setting is the same on whatever day the benchmark runs.
    r.curMese = 4;
    r.curAnno = 2026;
    r.Load(plain());
    benchmark::DoNotOptimize(r.dxMemData1.recordCount());
  }
}

// Even numbers carry a badge of the prepared files: 0 gives "B1" and 4998 gives "B4999", so 2500
// cards are known if the file has at least 4999 patients. The odd ones have no badge and count as
// new. Surnames repeat every 300 cards, while the names differ.
std::vector<TVCardPatient> cards() {
  std::vector<TVCardPatient> out;
  for (int i = 0; i < 5000; ++i) {
    TVCardPatient p;
    p.Cognome = QStringLiteral("Importato%1").arg(i % 300);
    p.Nome = QStringLiteral("Nome%1").arg(i);
    p.Email = QStringLiteral("imp%1@x.it").arg(i);
    p.TelCell = QStringLiteral("347%1").arg(i);
    p.Indirizzo = QStringLiteral("Via Nuova %1").arg(i);
    p.Citta = QStringLiteral("Milano");
    if (i % 2 == 0) p.Badge = QStringLiteral("B%1").arg(i + 1);  // known
    out.push_back(p);
  }
  return out;
}

// A fresh copy of the first file for each run (not timed).
std::unique_ptr<db::Database> copyOfFirst(QTemporaryDir& dir) {
  const QString p = dir.filePath("import.gdb");
  // QFile::copy does not overwrite, so without this the second run would go on with the file the
  // first had already changed.
  QFile::remove(p);
  QFile::copy(paths()[0], p);
  return pattest::open(p);
}

// The lower bound for BM_Import: one look-up and one write for each card, with three statements
// reused in a single transaction. Copying the file is kept out of the time.
void BM_ImportBare(benchmark::State& state) {
  const auto rows = cards();
  QTemporaryDir dir;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = copyOfFirst(dir);
    state.ResumeTiming();
    db::Transaction* tr = d->defaultTransaction();
    tr->startIfNeeded();
    db::Query find(d.get(), tr), upd(d.get(), tr), ins(d.get(), tr);
    find.setSQL("select codice_cliente from anagrafica where badge = :badge");
    upd.setSQL("update ANAGRAFICA set COGNOME = :COGNOME, NOME = :NOME, INDIRIZZO = :INDIRIZZO, CITTA = :CITTA, "
               "TELCELL = :TELCELL, EMAIL = :EMAIL where CODICE_CLIENTE = :CODICE_CLIENTE");
    ins.setSQL("insert into ANAGRAFICA (COGNOME, NOME, INDIRIZZO, CITTA, TELCELL, EMAIL, CODICE_CLIENTE, CLI_FOR, SMS, "
               "INCURA, INTRO_DATE, BADGE) values (:COGNOME, :NOME, :INDIRIZZO, :CITTA, :TELCELL, :EMAIL, :CODICE_CLIENTE, 0, "
               "'3', '0', :INTRO_DATE, :BADGE)");
    int n = 0;
    for (const TVCardPatient& p : rows) {
      // Cards without a badge are looked up too, under "X1", "X2" and so on, so that each costs a
      // select like the known ones. The insert below stores that same code.
      find.bind("badge", p.Badge.isEmpty() ? QStringLiteral("X%1").arg(++n) : p.Badge);
      find.execute();
      const bool known = find.next();
      const int code = known ? find.value(0).asInteger() : 0;
      // Closed before the next card, since the same query is executed again with another badge.
      find.close();
      db::Query& q = known ? upd : ins;
      q.bind("COGNOME", p.Cognome);
      q.bind("NOME", p.Nome);
      q.bind("INDIRIZZO", p.Indirizzo);
      q.bind("CITTA", p.Citta);
      q.bind("TELCELL", p.TelCell);
      q.bind("EMAIL", p.Email);
      if (known) {
        q.bind("CODICE_CLIENTE", code);
      } else {
        // Each new patient draws its code from the generator, so this cost is part of the measured
        // time.
        q.bind("CODICE_CLIENTE", int(db::generatorValue(d.get(), tr, "COD_AN_GEN", 1)));
        q.bind("INTRO_DATE", QDate(2026, 3, 15));
        q.bind("BADGE", QStringLiteral("X%1").arg(n));
      }
      q.execute();
    }
    tr->commit();
    state.PauseTiming();
    // Closing is done here with the clock stopped, so it is not left to the destructor at the end
    // of the iteration.
    d->close();
    state.ResumeTiming();
  }
}

// Same cards, date and fresh copy as BM_ImportBare, but through ImportVCardRows, the function the
// import dialog calls.
void BM_Import(benchmark::State& state) {
  const auto rows = cards();
  QTemporaryDir dir;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = copyOfFirst(dir);
    state.ResumeTiming();
    const TVCardImportResult r = ImportVCardRows(*d, rows, QDate(2026, 3, 15));
    benchmark::DoNotOptimize(r.created);
  }
}

void BM_Export(benchmark::State& state) {
  TRegistryList l;
  l.filter.stato = 3;
  l.Load({files()[0].get()});
  QList<int> rows;
  // A file with fewer than 10,000 patients exports what it has, so the real number is reported in
  // the "cards" counter. Loading the list comes before the loop and is not timed; the writing is.
  for (int i = 0; i < std::min(10000, l.dxMemData1.recordCount()); ++i) rows << i;
  QTemporaryDir dir;
  for (auto _ : state) WriteVCardFile(dir.filePath("Contatti.vcf"), l.dxMemData1, rows);
  state.counters["cards"] = rows.size();
}

}  // namespace

// Measured in elapsed time, because waiting for the database is not processor time of this
// program.
BENCHMARK(BM_RegistryBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Registry)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RecallsBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Recalls)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// A fixed count, because every iteration also copies a whole data file outside the measured time.
BENCHMARK(BM_ImportBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv) {
  // QApplication picks its platform when constructed, so this must come first; the benchmarks then
  // run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The files must be ready before any benchmark runs, because they all use files() or paths().
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  files().clear();
  return 0;
}
