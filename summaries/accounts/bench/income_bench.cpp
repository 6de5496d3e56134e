// A year's income over three data files (money rows with their lines), the operators'
// balance and the customer list, each beside its bare statements run on the same rows
// fetching every row: goal at most 1.2 times. The income's bare run is the four
// statements of its computation as aggregates: movements by account and kind, lines by
// account and kind, sub-account lines by sub-account and kind, and each line account's
// prices and VAT codes. Rows per file from LM_INCOME_ROWS (default 333334: about
// 1,000,000 in all, a fifth of them with two lines); the files are made once under /tmp.
//   income_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "CustomerList.h"
#include "FbDatabase.h"
#include "Income.h"
#include "OperatorBalance.h"

namespace {

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so those cases
// and a zero or negative count fall back to 333334, about 1,000,000 rows over three files.
int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_INCOME_ROWS");
  return n > 0 ? n : 333334;
}

// This vector owns the connections for the whole run. It lives in a function-local static, so main
// empties it by hand while the application object still exists.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

// The Load methods take raw pointers; ownership stays with files(), so the result must not outlive
// that vector.
std::vector<db::Database*> plain() { return pattest::plainFiles(files()); }

void prepare() {
  // The row count is part of the directory name, so another LM_INCOME_ROWS gets its own files
  // instead of reusing those of a different size.
  const QString dir = QStringLiteral("/tmp/lmriep_income_bench_%1").arg(rowsPerFile());
  // Worked row, i = 10: mod 6 is 4, so kind 8; mod 10 is 0, so account '-1'. Its lines carry
  // AUTOID 11 like the row, SIGLACONV '-1', accounts R1 and R2, price 11 each and Q '2.2' and
  // '1.0'. For i = 5 the kind is 11, the account is empty and the lines hold C1 and R1 in
  // SIGLACONV with an empty Q.
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // kinds 0, 1, 3, 4, 8, 11 on four accounts and 500 patients over 2026; every fifth
    // row a split payment (account "-1" or none) with two lines
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; declare k integer; begin while (i < %1) do begin "
        "k = decode(mod(:i, 6), 0, 0, 1, 1, 2, 3, 3, 4, 4, 8, 11); "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTOIVA, IMPORTORA, "
        "IMPORTO_TASSE, CONTO, INTESTAZIONE, DOTTORE, CF, COGNOME, NOME) values (mod(:i, 500), 0, :i + 1, :k, "
        "cast('2026-01-01' as date) + mod(:i, 365), mod(:i, 97) + 1, mod(:i, 7), mod(:i, 3), 2, "
        "iif(mod(:i, 5) = 0, iif(mod(:i, 10) = 0, '-1', ''), decode(mod(:i, 4), 0, 'R1', 1, 'R2', 2, 'C1', 'C2')), 'A', "
        "iif(mod(:i, 3) = 0, '', 'A' || mod(:i, 3)), 'CF' || mod(:i, 500), 'Cognome' || mod(:i, 500), 'Nome'); "
        "if (mod(:i, 5) = 0) then begin "
        "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, SIGLACONV, CONTO, PREZZO, TERAPIA, "
        "DESCRIZIONE, Q) values (mod(:i, 500), 0, :i + 1, 1, iif(mod(:i, 10) = 0, '-1', 'C1'), 'R1', mod(:i, 50) + 1, '22', "
        "iif(mod(:i, 10) = 0, '2.2', ''), 1); "
        "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, SIGLACONV, CONTO, PREZZO, TERAPIA, "
        "DESCRIZIONE, Q) values (mod(:i, 500), 0, :i + 1, 2, iif(mod(:i, 10) = 0, '-1', 'R1'), 'R2', mod(:i, 30) + 1, '10', "
        "iif(mod(:i, 10) = 0, '1.0', ''), 1); end "
        "i = i + 1; end end").arg(rowsPerFile()));
  });
}

// A line finds its movement by customer, folder and AUTOID together. The text already opens the
// WHERE, so whatever is appended must start with "and".
const char* const kJoin =
    "FROM DettaglioFat,contab WHERE  CONTAB.CODICE_CLIENTE=DETTAGLIOFAT.CODICE_CLIENTE AND "
    "CONTAB.NUMERO_CARTELLA=DETTAGLIOFAT.NUMERO_CARTELLA AND CONTAB.AUTOID=DETTAGLIOFAT.AUTOID\n";
// Starts with AND, so it goes after a condition and before GROUP BY; the values come from
// period().
const char* const kPeriod = " AND (Data BETWEEN :D1 AND :D2)";

// The seed dates run from 1 January plus 0 to 364 days, that is to 31 December, so this period
// takes in every seeded row.
void period(db::Query& q) {
  q.bind("D1", QDate(2026, 1, 1));
  q.bind("D2", QDate(2026, 12, 31));
}

void BM_IncomeBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      // A null conto means the statement has no :Conto parameter. The test is isNull and not
      // isEmpty, so an empty account code would still be bound.
      auto run = [&](const QString& sql, const QString& conto = QString()) {
        db::Query q(d.get(), tr);
        q.setSQL(sql);
        period(q);
        if (!conto.isNull()) q.bind("Conto", conto);
        q.execute();
        sink += pattest::drain(q);
      };
      // Empty and '-1' accounts are left out because those are the split payments, whose amounts
      // are read from their lines by the next statements.
      run(QStringLiteral("SELECT Sum(Importo) AS Totale,Sum(ImportoIVA) as Iva,Sum(ImportoRA) as RA,Sum(Importo_Tasse) as "
                         "Bolli, Conto,Tipo FROM contab where Conto <> '' and Conto <> '-1' and Tipo in (0,8,3,4,11)") +
          kPeriod + " GROUP BY Conto,Tipo");
      // The selected Tipo is the line's Q, while the Tipo in the condition is the movement's kind.
      // Rows i = 0 and i = 30 are both kind 0 with '-1' lines: they add 1 and 31 to R1 under
      // '2.2', and 1 and 1 to R2 under '1.0'.
      run(QStringLiteral("SELECT Sum(DettaglioFat.Prezzo) AS Totale, DettaglioFat.Conto, DettaglioFat.Q As Tipo ") + kJoin +
          "and DettaglioFat.CONTO <> '' and SIGLACONV = '-1'  and Tipo = 0" + kPeriod + " GROUP BY DettaglioFat.CONTO,Q");
      // The account codes are collected and the query closed before the per-account statements
      // run, so no cursor stays open under them.
      QStringList accounts;
      {
        db::Query q(d.get(), tr);
        q.setSQL(QStringLiteral("SELECT Sum(DettaglioFat.Prezzo) AS Totale, DettaglioFat.SIGLACONV as Conto, DettaglioFat.Q "
                                "As Tipo ") + kJoin + "and SIGLACONV <> '' and SIGLACONV <> '-1'  and Tipo in (0,8)" + kPeriod +
                 " GROUP BY SIGLACONV,Q");
        period(q);
        q.execute();
        while (q.next()) accounts << q.value(1).asString();
        q.close();
      }
      // Grouping by VAT code and price returns equal lines once, with their count beside the sum.
      for (const QString& a : accounts)
        run(QStringLiteral("SELECT Sum(DettaglioFat.Prezzo), Count(*), DettaglioFat.Terapia ") + kJoin +
                "and SIGLACONV <> '' and SIGLACONV <> '-1'  and Tipo in (0,8)" + kPeriod +
                " and DettaglioFat.SIGLACONV = :Conto GROUP BY DettaglioFat.Terapia, DettaglioFat.Prezzo",
            a);
      // One commit per file and iteration, so the next iteration begins with a new transaction,
      // and the commit is part of the measured time.
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Income(benchmark::State& state) {
  for (auto _ : state) {
    // A new object for each iteration, so no result of the previous load is carried over.
    TIncome in;
    // The chart is filled in memory, so reading the configuration is not timed. R2 is marked as
    // kept out and C2 carries 30, so both special cases are present.
    in.chart = {{"R1", "Visite", true, "0", 0}, {"R2", "Rimborsi", true, "1", 0}, {"C1", "Affitto", false, "0", 0},
                {"C2", "Auto", false, "0", 30}};
    // The two codes are those the seed writes in TERAPIA, '22' on first lines and '10' on second
    // ones.
    in.vatRates = {{"22", 22}, {"10", 10}};
    in.D1 = QDate(2026, 1, 1);
    in.D2 = QDate(2026, 12, 31);
    // The argument 0 or 1 from the registration becomes the sub-account switch, giving two
    // separate results.
    in.CBRicSottoConti = state.range(0) == 1;
    in.Load(plain());
    benchmark::DoNotOptimize(in.Costi);
  }
}

void BM_BalanceBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      // In the seed an operator is missing when i is a multiple of 3, which removes kinds 0 and 4
      // here. Kinds 3 and 8 remain, a third of the rows, and the 92 days from March to May cut
      // that to about 28,000 per file by default.
      q.setSQL("SELECT DATA, COGNOME, NOME, DOTTORE, CONTO, DESCRIZIONE, CASSA_BANCA, IMPORTO, IMPORTO_TASSE, IMPORTOIVA, "
               "IMPORTORA, TIPO FROM contab_an where Data between :D1 and :D2 and (tipo = 0 or tipo = 3 or tipo = 4 or "
               "tipo = 8) and (Dottore <> '') order By Data");
      q.bind("D1", QDate(2026, 3, 1));
      q.bind("D2", QDate(2026, 5, 31));
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Balance(benchmark::State& state) {
  for (auto _ : state) {
    TOperatorBalance b;
    b.D1 = QDate(2026, 3, 1);
    b.D2 = QDate(2026, 5, 31);
    b.Load(plain());
    benchmark::DoNotOptimize(b.dxMemData2.recordCount());
  }
}

void BM_CustomersBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      // Kind 1 falls on i mod 6 = 1, so on odd customers: about 55,556 rows per file shrink to 250
      // groups, and the two subselects look up each group's customer.
      q.setSQL("SELECT CF, COGNOME, NOME, Indirizzo, Citta, Provincia, Cap, codice_cliente,SUM(IMPORTO) as Importo, "
               "SUM(IMPORTO_TASSE) as Importo_Tasse, SUM(IMPORTOIVA) as ImportoIva, SUM(IMPORTORA) as ImportoRA, "
               "(Select cf_bersani from anagrafica where anagrafica.codice_cliente = CONTAB.codice_cliente ) as codfisc,"
               "(Select ESCLUSO_ELENCO from anagrafica where anagrafica.codice_cliente = CONTAB.codice_cliente ) as escluso "
               "FROM CONTAB where (Extract(YEAR FROM DATA) = :Anno) and (Tipo=:Tipo) "
               "GROUP BY CF,COGNOME,NOME,Indirizzo,Citta,Provincia,Cap,codice_cliente order by COGNOME,NOME");
      q.bind("Anno", 2026);
      q.bind("Tipo", 1);
      q.execute();
      sink += pattest::drain(q);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Customers(benchmark::State& state) {
  for (auto _ : state) {
    // Kind and totals keep their defaults, which list customers by their invoices, the same kind 1
    // as the bare statement.
    TCustomerList l;
    l.anno = "2026";
    l.Load(plain());
    benchmark::DoNotOptimize(l.kbmMemCliFor.recordCount());
  }
}

}  // namespace

// Real time includes the waiting on the database, which CPU time would miss; a bare run and its
// counterpart use the same settings so that their ratio means something.
BENCHMARK(BM_IncomeBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Income)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BalanceBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Balance)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CustomersBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Customers)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is built, so this must come first; offscreen needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The files are made before the benchmarks start, so the seeding is in no measurement.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the databases before app is destroyed at the end of main.
  files().clear();
  return 0;
}
