// The clinical statistics and the treatments to invoice at a date over three data files,
// each beside its bare statements run on the same rows fetching every column: goals at
// most 1.2 times (statistics, against its list statement with the same conditions) and
// 1.3 times (treatments to invoice, against the counting and list statements of both
// passes). Chart rows per file from LM_CLIN_ROWS (default 20000: 60,000 in all, a
// quarter invoiced, each invoice a month after the treatment; one pass over half a
// million rows takes minutes); the files are made once under /tmp.
//   clinical_bench --benchmark_repetitions=3
//   LM_CLIN_ROWS=166667 clinical_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "ClinicalStatistics.h"
#include "FbDatabase.h"
#include "TreatmentsToInvoice.h"

namespace {

// An unset or non-numeric variable reads as 0, so it gets the default just as a negative number
// does.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_CLIN_ROWS");
  return n > 0 ? n : 20000;
}

// Owns the connections for the whole run; being static inside the function, the vector is created
// at first use, and main empties it before leaving.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

// The row count is part of the directory name, so runs with different LM_CLIN_ROWS don't reuse
// each other's files.
void prepare() {
  const QString dir = QStringLiteral("/tmp/lmriep_clinical_bench_%1").arg(rowsPerFile());
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 500) do begin "
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR, BADGE, DATA_DI_NASCITA, FFLAG, SMS, TELCELL) "
        "values (:i + 1, 'Cognome' || :i, 'Nome', 0, 'B' || :i, cast('1960-01-01' as date) + :i * 20, 'V', '1', '333'); "
        "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, DISATTIVA) values (:i + 1, 1, '0'); i = i + 1; end end"));
    // Row 4, for example, is done on 5 January 2025 at a discounted price of 9, and since 4 is
    // divisible by 4 it gets invoice 1000004, dated 4 February, whose line carries IDTER 5, the
    // treatment's AUTOID. Dates repeat after 700 rows and run to 1 December 2026, so both years
    // have data.
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; declare df date; begin while (i < %1) do begin "
        "df = cast('2025-01-01' as date) + mod(:i, 700); "
        "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TERAPIA, DENTE, PROGRESSIVO, DESCRIZIONE, FATTO, "
        "PREZZO, PREZZOSC, DATA, DATAFATTO, DOTTORE, TEMPO, TIPO, STATO, IDFATT, IDPAG, PREZZO_CONV) values (mod(:i, 500) + 1, 1, "
        ":i + 1, 'C' || mod(:i, 40), '11', iif(mod(:i, 10) = 9, 1, 0), 'Prestazione', iif(mod(:i, 5) = 0, '0', '1'), "
        "mod(:i, 200) + 10, mod(:i, 200) + 5, :df - 3, :df, 'A' || mod(:i, 3), '30', 'T' || mod(:i, 4), "
        "iif(mod(:i, 20) = 0, 1, 0), iif(mod(:i, 4) = 0, 1000000 + :i, 0), iif(mod(:i, 3) = 0, 5, 0), "
        "iif(mod(:i, 7) = 0, 10, 0)); "
        "if (mod(:i, 4) = 0) then begin "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, COGNOME, NOME, IMPORTO) values "
        "(mod(:i, 500) + 1, 1, 1000000 + :i, 1, :df + 30, :i, 'Cognome', 'Nome', mod(:i, 200) + 5); "
        "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA, PREZZO, IDTER) values "
        "(mod(:i, 500) + 1, 1, 1000000 + :i, 1, 'C' || mod(:i, 40), mod(:i, 200) + 5, :i + 1); end "
        "i = i + 1; end end").arg(rowsPerFile()));
  });
}

clinical::TClinicalFilter statisticsFilter() {
  clinical::TClinicalFilter f;
  f.d1 = QDate(2026, 1, 1);
  f.d2 = QDate(2026, 12, 31);
  return f;
}

void BM_StatisticsBare(benchmark::State& state) {
  // Built once outside the timed loop, so only running and fetching are measured.
  const clinical::TStatement st = clinical::ClinicalStatement(statisticsFilter());
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      q.setSQL(st.sql);
      for (const auto& [name, value] : st.params) q.bind(name, value);
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Statistics(benchmark::State& state) {
  for (auto _ : state) {
    // A new object for each iteration, so no run starts with rows left from the one before.
    TClinicalStatistics s;
    s.filter = statisticsFilter();
    s.prezzi = true;
    s.categoryIcons = {{"V", 3}};
    s.Load(plain());
    benchmark::DoNotOptimize(s.dxMemData1.recordCount());
  }
}

// The chosen date and the balance before it.
void balanceAt(TTreatmentsToInvoice& t) {
  ds::MemDataSet saldi;
  saldi.addField("DATA_SALDO", ds::FieldType::Date);
  saldi.addField("IMPORTO", ds::FieldType::Currency);
  saldi.open();
  saldi.append();
  saldi.fieldByName("DATA_SALDO").setAsDate(QDate(2025, 12, 31));
  saldi.fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(1000));
  saldi.post();
  // With the balance of 31 December 2025 in force, counting starts on 1 January 2026. Invoices
  // come 30 days after treatment, so the second pass finds the invoiced treatments of 2 to 31
  // December 2025 and isn't measured empty.
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 6, 30));
}

void BM_TreatmentsBare(benchmark::State& state) {
  TTreatmentsToInvoice t;
  balanceAt(t);
  // The statement text depends on d1, so balanceAt has to come first. With a valid d1 all four
  // contain :D1 and :D2, which is why the loop can bind both without a check.
  const QString sql[] = {t.CountStatement(), t.ListStatement(), TTreatmentsToInvoice::SecondPassCountStatement(),
                         TTreatmentsToInvoice::SecondPassStatement()};
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      for (const QString& s : sql) {
        db::Query q(d.get(), tr);
        q.setSQL(s);
        q.bind("D1", t.d1);
        // The last millisecond of the day, so that rows with a time on the chosen day are
        // included.
        q.bind("D2", QDateTime(t.d2, QTime(23, 59, 59, 999)));
        q.execute();
        sink += pattest::drain(q);
      }
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

// Building the object and finding the balance are inside the timed loop; next to three files of
// queries they weigh little.
void BM_Treatments(benchmark::State& state) {
  for (auto _ : state) {
    TTreatmentsToInvoice t;
    balanceAt(t);
    t.Avvia(plain());
    benchmark::DoNotOptimize(t.dxMemData1.recordCount());
  }
}

}  // namespace

// Real time is used so that waiting for the database and the disk counts as well, not just this
// thread's processor time.
BENCHMARK(BM_StatisticsBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TreatmentsBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Treatments)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Must be set before QApplication is built, which picks its platform then; offscreen lets the
  // run do without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Makes or opens the files before any benchmark starts, so their creation is in none of the
  // times.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the connections while the application object still exists, rather than during static
  // destruction after main.
  files().clear();
  return 0;
}
