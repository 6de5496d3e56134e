// The VAT communication file written and read (50,000 records; goal under a second
// each); the VAT list's selection over three data files against its bare select
// fetching every row, and "Calcola" of a sector study with 40 codes against the same
// code queries run bare (goal at most 1.2 times each). Money rows in all from
// LM_FISCAL_ROWS (default 200,000, a third per file, with one study line in two rows);
// the files are made once under /tmp.
//   fiscal_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "SectorStudy.h"
#include "SpesometroList.h"
#include "TArt21.h"

using namespace fiscal;

namespace {

// An unset, non-numeric, zero or negative variable gives the default. The division drops the
// remainder: 200000 / 3 = 66666 rows per file, 199998 in all.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_FISCAL_ROWS");
  return (n > 0 ? n : 200000) / 3;
}
// The row count is part of the name, so files made for another LM_FISCAL_ROWS are not taken for
// these.
QString dir() { return QStringLiteral("/tmp/lmriep_fiscal_bench_%1").arg(rowsPerFile()); }

// The study's codes (the rows carry 100, C000..C099): each code is one query over every
// money row of a file, on both sides, so the count sets the time and not the ratio.
constexpr int kStudyCodes = 40;

// Owns the databases that every database benchmark shares; prepare fills it and main empties it.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}
// Borrowed pointers, valid until files() is cleared or filled again.
std::vector<db::Database*> plain() {
  std::vector<db::Database*> f;
  for (auto& d : files()) f.push_back(d.get());
  return f;
}
std::unique_ptr<cfgtest::Conn>& config() {
  static std::unique_ptr<cfgtest::Conn> c;
  return c;
}

void prepare() {
  // For i = 2 the block writes a row of type 1 dated 3 January 2025 with amount 3 and mark '2',
  // plus a line of code C002 priced 3. Lines go to even i only, so the codes carried are the even
  // ones, and a query for C001 sums no rows.
  files() = pattest::cachedFiles(dir(), 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // kinds 0, 8 and 1 over 2025; every mark; tax codes of 16 and 11 characters; a
    // study line (code C000..C099) on every second row
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTOIVA, SPESOMETRO, CF, "
        "NUMERO, COGNOME, NOME, INTESTAZIONE) values (mod(:i, 500), 0, :i + 1, decode(mod(:i, 3), 0, 0, 1, 8, 1), "
        "cast('2025-01-01' as date) + mod(:i, 365), mod(:i, 5000) + 1, mod(:i, 7), decode(mod(:i, 5), 0, null, 1, '1', "
        "2, '2', 3, '3', '0'), iif(mod(:i, 2) = 0, 'RSSMRA70A01H50' || mod(:i, 10) || 'U', '0123456789' || mod(:i, 10)), "
        "'N' || :i, 'Cognome' || mod(:i, 500), 'Nome', 'A'); "
        "if (mod(:i, 2) = 0) then insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, "
        "STUDISETT, PREZZO, TERAPIA, Q) values (mod(:i, 500), 0, :i + 1, 1, 'C' || lpad(mod(:i, 100), 3, '0'), "
        "mod(:i, 90) + 1, '22', 1); "
        "i = i + 1; end end").arg(rowsPerFile()));
  });
  const QString cfgPath = dir() + QStringLiteral("/CONFIG.GDB");
  // Unlike the money files, the configuration is made anew at each run. The old one must go first
  // because QFile::copy does not overwrite.
  QFile::remove(cfgPath);
  QFile::copy(cfgtest::newDatabase(), cfgPath);
  // The copy takes over the permissions of its source, and the statements below have to write to
  // it.
  QFile::setPermissions(cfgPath, QFile::ReadOwner | QFile::WriteOwner);
  config() = std::make_unique<cfgtest::Conn>(cfgPath);
  config()->exec("delete from STUDISETT");
  // Leaves exactly kStudyCodes codes, C000 to C039. Those with c = 0, 10, 20 and 30 get the unit
  // "%", the other 36 "Importo".
  for (int c = 0; c < kStudyCodes; ++c)
    config()->exec(QStringLiteral("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE, UM, CLIFOR, ID_QUERY, ID_QUERY1) values "
                                  "('A', 'C%1', 'Codice', '%2', '0', 1, 0)")
                       .arg(c, 3, 10, QLatin1Char('0'))
                       .arg(c % 10 == 0 ? QStringLiteral("%") : QStringLiteral("Importo")));
  // Year 2025 and heading 'A' match both the money rows and the Avvia call in BM_Calcola.
  config()->exec("insert into STUDISETT_LISTA (ID, ANNO, INTESTAZIONE, DESCRIZIONE) values (1, 2025, 'A', 'Bench')");
}

// Alternates the two kinds. For i = 7 the row is of kind 2, dated 8 January, numbered F7, with
// amount 7 and tax 7 / 5 = 1. BM_ReadTArt21 repeats the count of 50000, so the two change
// together.
std::vector<TArt21Row> fileRows() {
  std::vector<TArt21Row> rows;
  for (int i = 0; i < 50000; ++i) {
    TArt21Row r;
    r.soggetto = i % 2 ? 2 : 1;
    r.cf = i % 2 ? QStringLiteral("01234567890") : QStringLiteral("RSSMRA70A01H501U");
    r.data = QDate(2025, 1, 1).addDays(i % 365);
    r.numero = i % 2 ? QStringLiteral("F%1").arg(i) : QString();
    r.modalita = QStringLiteral("1");
    r.importo = Currency::fromInt(i);
    if (i % 2) r.imposta = Currency::fromInt(i / 5);
    r.tipoOp = i % 2 ? QStringLiteral("1") : QString();
    rows.push_back(r);
  }
  return rows;
}

// All eight texts must be filled, and the last two be numbers up to 9999, or CheckSender throws in
// both file benchmarks.
const TArt21Sender kSender{"RSSMRA70A01H501U", "01234567890", "STUDIO", "ROMA", "RM", "2025", "1", "1"};

void BM_WriteTArt21(benchmark::State& state) {
  // Built outside the loop, so only making the bytes and saving them is timed.
  const std::vector<TArt21Row> rows = fileRows();
  for (auto _ : state) WriteTArt21(dir() + "/bench.TArt21", kSender, rows);
}

void BM_ReadTArt21(benchmark::State& state) {
  // Writes its own input, untimed, so it also works when a filter leaves BM_WriteTArt21 out.
  WriteTArt21(dir() + "/bench.TArt21", kSender, fileRows());
  for (auto _ : state) {
    const TArt21Read r = ReadTArt21File(dir() + "/bench.TArt21");
    // A line that cannot be read does not throw but shortens rows, so the count is what reveals
    // it.
    if (r.rows.size() != 50000) state.SkipWithError("rows lost");
  }
}

// The baseline for BM_Selection: the text from SelectionQuery is run on each file in its own
// transaction and the rows are only drained.
void BM_SelectionBare(benchmark::State& state) {
  TSpesometroSelection sel;
  sel.anno = 2025;
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      q.setSQL(TSpesometroList::SelectionQuery(sel));
      q.bind("D1", 2025);
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Selection(benchmark::State& state) {
  TSpesometroSelection sel;
  sel.anno = 2025;
  sel.impMin = Currency::fromInt(100);
  for (auto _ : state) {
    // A new list at each pass, so no pass starts with the records of the one before.
    TSpesometroList l;
    l.Load(sel, plain());
    benchmark::DoNotOptimize(l.dxMemData1.recordCount());
  }
}

// Sums the prices of one code for type 1 rows of a heading and year. Without a matching line SUM
// still returns one row, holding null.
const char* const kCodeQuery =
    "SELECT SUM(DETTAGLIOFAT.PREZZO) FROM CONTAB,DETTAGLIOFAT WHERE DETTAGLIOFAT.AUTOID = CONTAB.AUTOID  AND "
    "CONTAB.TIPO = 1 AND DETTAGLIOFAT.STUDISETT=:SIGLA AND CONTAB.INTESTAZIONE =:INTESTAZIONE  AND  EXTRACT( YEAR FROM "
    "(CONTAB.DATA)) =:ANNO ";

// The baseline for BM_Calcola: 3 files by 40 codes make 120 executions a pass, with one
// transaction per file.
void BM_CalcolaBare(benchmark::State& state) {
  for (auto _ : state) {
    Currency sink;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      for (int c = 0; c < kStudyCodes; ++c) {
        q.setSQL(QString::fromLatin1(kCodeQuery));
        q.bind("SIGLA", QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0')));
        q.bind("INTESTAZIONE", "A");
        q.bind("ANNO", 2025);
        q.execute();
        if (q.next()) sink += q.value(0).asCurrency();
        q.close();
      }
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Calcola(benchmark::State& state) {
  TSectorStudy study(&config()->db, &config()->tr);
  study.Avvia("A", 2025);
  for (auto _ : state) {
    if (!study.Calcola(plain(), false)) state.SkipWithError("a file failed");
    // The next pass needs every file connected, so any found closed is opened again. This happens
    // inside the timed loop and counts in the result.
    for (auto& d : files())
      if (!d->connected()) d->open();
  }
}

}  // namespace

BENCHMARK(BM_WriteTArt21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTArt21)->Unit(benchmark::kMillisecond);
// The database benchmarks go by elapsed time, since CPU time would leave out waits for the disk or
// the database.
BENCHMARK(BM_SelectionBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CalcolaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Calcola)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Must precede QApplication, which reads it when constructed; the program then needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Has to come before the benchmarks run, since they take files() and config() as filled.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Released here while app still exists; left to themselves, these statics would be destroyed
  // only after main returns.
  files().clear();
  config().reset();
  return 0;
}
