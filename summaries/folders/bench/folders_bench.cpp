// The unpaid balances and the folder list over three data files of LM_FOLDER_ROWS folders
// each (default 50,000; a fifth with balances from due dates), each beside its bare
// select and the due-date procedure calls it needs over the same rows, every column
// fetched: goal at most 1.3 times. The files are made once under /tmp.
//   folders_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "FolderLists.h"

namespace {

int rowsPerFile() {
  // An unset, non-numeric, zero or negative value gives the default.
  const int n = qEnvironmentVariableIntValue("LM_FOLDER_ROWS");
  return n > 0 ? n : 50000;
}

// The open files are shared by the bare and the full runs; main clears them before it returns.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

void prepare() {
  // The row count is part of the name, so sets of different sizes never share a directory.
  const QString dir = QStringLiteral("/tmp/lmriep_folders_bench_%1").arg(rowsPerFile());
  // Every file gets the same rows. With i = 5, p is 2 and n is 1, so patient 2 is inserted before
  // the folders that refer to it, and this folder takes its balance from due dates with CONTAB
  // rows 16, 17 and 18. With i = 7 the folder is the third of patient 2 and is closed.
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // five folders per patient; every fifth folder's balance from two due dates and a payment
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; declare p integer; declare n integer; begin "
        "while (i < %1) do begin p = :i / 5 + 1; n = mod(:i, 5) + 1; "
        "if (n = 1) then insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, INDIRIZZO, CITTA, "
        "TELEFONO, TELCELL, SMS, INCURA, INVIATO_DA) values (:p, 'Cognome' || mod(:p, 997), 'Nome' || :p, 'B' || :p, 0, "
        "'Via ' || :p, 'Citta', '011', '333', '1', iif(mod(:p, 4) = 0, '1', '0'), 'Medico'); "
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA, PREVTOTSCONT, PREVENTIVO, ACCONTI, CUREFATTE, "
        "CUREMATURATE, SALDOPARZIALE, CLIN_SCAD, DATA_APERTURA, DEPOSITO_IMPORTO, TIPO, DOTTORE) values (:p, :n, "
        "iif(mod(:i, 7) = 0, '1', '0'), 1000 + mod(:i, 300), 1200, mod(:i, 900), 500, 600, mod(:i, 400) - 50, "
        "iif(mod(:i, 5) = 0, '1', '0'), cast('2025-01-01' as date) + mod(:i, 700), mod(:i, 3) * 50, 'Tipo', 'AA'); "
        "if (mod(:i, 5) = 0) then begin "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (:p, :n, 3 * :i + 1, 2, '2026-01-01', 400); "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (:p, :n, 3 * :i + 2, 2, '2026-02-01', 300); "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (:p, :n, 3 * :i + 3, 0, '2026-01-05', mod(:i, 500)); "
        "end i = i + 1; end end").arg(rowsPerFile()));
  });
}

// The bare run: the statement, every column fetched, and the procedure for each folder
// whose balance comes from due dates.
void bare(const folders::TFolderQuery& fq) {
  // Counts what was read, so the compiler cannot drop the reads.
  qint64 sink = 0;
  for (auto& d : files()) {
    db::Transaction* tr = d->defaultTransaction();
    tr->startIfNeeded();
    db::Query q(d.get(), tr);
    q.setSQL(fq.sql);
    for (auto it = fq.params.begin(); it != fq.params.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
    db::Query proc(d.get(), tr);
    // One query object serves all the folders, so its text is set once per file.
    proc.setSQL(QStringLiteral("select TOT_SALDO from SALDO_DA_SCADENZE(:CUST_NO, :CART_NO)"));
    // Both measured statements have to return these three columns, or the procedure cannot be
    // called for their rows.
    const int cs = q.columnIndex("CLIN_SCAD"), cc = q.columnIndex("CODICE_CLIENTE"), cn = q.columnIndex("NUMERO_CARTELLA");
    while (q.next()) {
      for (int i = 0; i < q.columnCount(); ++i) sink += q.variant(i).isNull() ? 0 : 1;
      // Blanks around the flag are ignored. The prepared data sets it on every fifth folder, so
      // 50,000 rows mean at most 10,000 procedure calls per file.
      if (q.value(cs).asString().trimmed() == QLatin1String("1"))
        sink += TFolderReading::SaldoDaScadenze(proc, q.value(cc).asInteger(), q.value(cn).asInteger()).raw() != 0;
    }
    q.close();
    tr->commit();
  }
  benchmark::DoNotOptimize(sink);
}

// Open and closed cycles of every patient; the balance choice stays at its default.
folders::TUnpaidFilter unpaidFilter() {
  folders::TUnpaidFilter f;
  f.cure = 2;
  f.stato = 3;
  return f;
}

folders::TFolderListFilter listFilter() {
  folders::TFolderListFilter f;
  f.state = folders::Tutte;
  return f;
}

void BM_UnpaidBare(benchmark::State& state) {
  // Built from the same filter as BM_Unpaid, so that the two times are comparable.
  for (auto _ : state) bare(folders::UnpaidQuery(unpaidFilter()));
}

void BM_Unpaid(benchmark::State& state) {
  for (auto _ : state) {
    // A new object in each pass, so its construction and destruction are timed along with the
    // load.
    TUnpaidBalances u;
    u.filter = unpaidFilter();
    u.Load(plain());
    benchmark::DoNotOptimize(u.dxMemData1.recordCount());
  }
}

void BM_FolderListBare(benchmark::State& state) {
  for (auto _ : state) bare(folders::FolderListQuery(listFilter()));
}

void BM_FolderList(benchmark::State& state) {
  for (auto _ : state) {
    TFolderList l;
    l.filter = listFilter();
    l.Load(plain());
    benchmark::DoNotOptimize(l.dxMemData1.recordCount());
  }
}

// Wall time, because waiting for the database does not show in the CPU time of the benchmark
// thread.
BENCHMARK(BM_UnpaidBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpaid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FolderListBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FolderList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Done before the benchmarks run, so building the files is not timed.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The static vector would otherwise be destroyed after app; clearing it here releases the files
  // while app still exists.
  files().clear();
  return 0;
}
