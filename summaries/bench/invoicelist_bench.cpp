// The invoice list over 5,000 invoices in three files (customers and suppliers, half
// of them with a payment, two treatments per customer invoice, a carry-forward from
// January) with open items and treatments by year, beside the bare statements of the
// same rows: the carry-forward sum, the invoice query and, per invoice, the payments and
// treatments queries, every row and column fetched (goal: at most 1.3 times). Invoices
// from LM_INVOICELIST_INVOICES (default 5,000: each asks two statements of its own, so
// both sides take seconds); the files are made once under /tmp and kept.
//   invoicelist_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//   LM_INVOICELIST_INVOICES=20000 invoicelist_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "InvoiceList.h"

namespace {

// A missing, non-numeric, zero or negative value gives 5,000, as qEnvironmentVariableIntValue
// returns 0 when it cannot read a number.
const int kInvoices = [] {
  const int n = qEnvironmentVariableIntValue("LM_INVOICELIST_INVOICES");
  return n > 0 ? n : 5000;
}();
// The period starts on 1 February, which leaves January for the carry-forward.
const QDate kFrom(2026, 2, 1), kTo(2026, 12, 31);

// The list outlives main's own variables, so main clears it before returning and the connections
// go while the application still exists.
std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

// File i holds its share of the invoices in the period and 300 in January.
void prepare() {
  // The count is part of the folder's name, so files of another size are not taken for these. As
  // the files are kept, a change to the statements below takes effect only once the folder is
  // deleted.
  const QString dir = QStringLiteral("/tmp/lmriep_invoicelist_bench_%1").arg(kInvoices);
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // The remainder goes to the first files: 5,000 gives 1,667, 1,667 and 1,666. The loop runs to
    // n + 300, so k from 0 to 299 falls on 2 to 30 January and the next n invoices between 1
    // February and 27 December. The payments, five days later, stay within the year too.
    const int n = kInvoices / 3 + (i < kInvoices % 3 ? 1 : 0);
    // 100 customers (1..100), 5 suppliers (1001..1005)
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= 105) do begin "
        "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CONTO, GRAFICO) values "
        "(iif(:i <= 100, :i, 900 + :i), 'C' || cast(:i as varchar(10)), 'Nome', 'B' || cast(:i as varchar(10)), iif(:i <= 100, 0, 1), 'RC', 'G1'); "
        "i = i + 1; end end"));
    // invoice k: every tenth of a supplier (kind 7), the others of a customer (kind 1);
    // the even ones paid once (kind 0 or 8, same number); two treatments per customer invoice
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare k integer = 0; declare n integer; declare sup integer; declare cod integer; declare dt date; "
        "begin while (k < %1) do begin n = k + 1; "
        "sup = iif(mod(k, 10) = 0, 1, 0); cod = iif(sup = 1, 1001 + mod(k, 5), 1 + mod(k, 100)); "
        "dt = iif(k < 300, cast('2026-01-02' as date) + mod(k, 29), cast('2026-02-01' as date) + mod(k, 330)); "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, IMPORTO_TASSE, "
        "IMPORTOIVA, IMPORTORA, PAGATO, INSCADENZA, DESCRIZIONE, COGNOME, NOME, CF, TIPOPAG, INTESTAZIONE) values "
        "(:cod, 0, :n, iif(:sup = 1, 7, 1), :dt, :n, 100 + mod(:k, 50), iif(:sup = 1, 0, 2), "
        "iif(:sup = 1, 22, 0), 0, iif(mod(:k, 2) = 0, '1', '0'), '0', 'Fattura ' || cast(:k as varchar(10)), 'Cognome', 'Nome', "
        "'RSSMRA80A01H501U', 'CO', 'H1'); "
        "if (mod(k, 2) = 0) then insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, "
        "IMPORTO) values (:cod, 0, 100000 + :k, iif(:sup = 1, 8, 0), :dt + 5, :n, 60); "
        "if (sup = 0) then begin "
        "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, FATTO, PREZZOSC, DATAFATTO, IDFATT) "
        "values (:cod, 0, 2 * :k + 1, 0, '1', 60, iif(mod(:k, 3) = 0, '2025-11-10', :dt), :k + 1); "
        "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, FATTO, PREZZOSC, DATAFATTO, IDFATT) "
        "values (:cod, 0, 2 * :k + 2, 0, iif(mod(:k, 4) = 0, '0', '1'), 40, :dt, :k + 1); end "
        "k = k + 1; end end").arg(n + 300));
  });
}

// Shared by both benchmarks: BM_Bare takes its invoice statement and condition from a list set up
// here, so both sides ask for the same rows.
void configure(TInvoiceList& l) {
  l.from = kFrom;
  l.to = kTo;
  l.riporti = true;
  l.openItemsMethod = 0;
  l.prestAnno = true;
  l.customersCaption = QStringLiteral("Clienti");
  l.suppliersCaption = QStringLiteral("Fornitori");
  l.carryForwardCaption = QStringLiteral("Riporto");
}

void BM_Bare(benchmark::State& state) {
  // This list is never loaded; it only supplies the SQL text, built once outside the timed loop.
  TInvoiceList shape;
  configure(shape);
  const QString invoiceSql = shape.InvoiceSql();
  const invoices::TInvoiceCondition c = invoices::InvoiceCondition(shape.state, shape.heading);
  qint64 rows = 0;
  for (auto _ : state) {
    qint64 sink = 0;
    // Set back on each pass, so the counter shows the invoices of one pass and not the sum over
    // all passes.
    rows = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query carry(d.get(), tr);
      carry.setSQL(QStringLiteral("SELECT Sum(Importo) AS Totale, Sum(Importo_Tasse) AS TotaleBolli, Sum(ImportoIva) AS "
                                  "TotaleIva, Sum(ImportoRa) AS TotaleRa, Tipo, Pagato FROM contab\nwhere Data Between :D1 "
                                  "and :D2 and\n") + c.sql + QStringLiteral("\nGROUP BY Tipo,Pagato"));
      // The carry-forward runs from the start of the year to the day before the period, here 1 to
      // 31 January.
      carry.bind(QStringLiteral("D1"), QDate(kFrom.year(), 1, 1));
      carry.bind(QStringLiteral("D2"), kFrom.addDays(-1));
      carry.execute();
      while (carry.next()) sink += carry.value(0).asCurrency().raw();
      carry.close();
      db::Query q(d.get(), tr);
      q.setSQL(invoiceSql);
      q.bind(QStringLiteral("D1"), kFrom);
      q.bind(QStringLiteral("D2"), kTo);
      // This query and the next get their text once per file and are then only bound and executed
      // again for each invoice.
      db::Query paid(d.get(), tr);
      paid.setSQL(QStringLiteral("select data, importo, importo_tasse,importoiva, importora  from contab\n"
                                 "where tipo = :Tipo and numero = :numero and codice_cliente = :codice_cliente and "
                                 "numero_cartella = :numero_cartella and data <= :d1"));
      db::Query prest(d.get(), tr);
      // The sums split the treatments into done in the invoice's year, done before it, done after
      // it and not done. Invoice k = 312 has 60 done in 2025 and 40 not done, so the second sum is
      // 60, the fourth 40 and the other two null, as the cases have no else.
      prest.setSQL(QStringLiteral(
          "select sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) = extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) < extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when c.FATTO = '1' and extract(year from c.DATAFATTO) > extract(year from f.DATA) then c.PREZZOSC end),"
          " sum(case when coalesce(c.FATTO, '0') = '0' then c.PREZZOSC end)"
          " from CONTAB f join CLINICA c on c.CODICE_CLIENTE = f.CODICE_CLIENTE and c.NUMERO_CARTELLA = f.NUMERO_CARTELLA"
          " and c.IDFATT = f.AUTOID"
          " where f.AUTOID = :autoid and f.CODICE_CLIENTE = :codice_cliente and f.NUMERO_CARTELLA = :numero_cartella"));
      q.execute();
      const int cCod = q.columnIndex(QStringLiteral("CODICE_CLIENTE")), cCart = q.columnIndex(QStringLiteral("NUMERO_CARTELLA")),
                cId = q.columnIndex(QStringLiteral("AUTOID")), cTipo = q.columnIndex(QStringLiteral("TIPO")),
                cNum = q.columnIndex(QStringLiteral("NUMERO"));
      while (q.next()) {
        ++rows;
        // Each column is read, so the cost of getting the values out is measured too; counting the
        // non-null ones gives a result the compiler cannot drop.
        for (int i = 0; i < q.columnCount(); ++i) sink += q.variant(i).isNull() ? 0 : 1;
        const bool supplier = q.value(cTipo).asInteger() == 7;
        const int codice = q.value(cCod).asInteger(), cartella = q.value(cCart).asInteger();
        // A supplier invoice, kind 7, is paid by kind 8, and a customer invoice, kind 1, by kind
        // 0.
        paid.bind(QStringLiteral("Tipo"), supplier ? 8 : 0);
        paid.bind(QStringLiteral("numero"), q.value(cNum).asString().trimmed());
        paid.bind(QStringLiteral("codice_cliente"), codice);
        paid.bind(QStringLiteral("numero_cartella"), cartella);
        // Payments after the end of the period are left out, so the invoice is judged as it stood
        // on that day.
        paid.bind(QStringLiteral("d1"), kTo);
        paid.execute();
        while (paid.next())
          for (int i = 0; i < paid.columnCount(); ++i) sink += paid.variant(i).isNull() ? 0 : 1;
        paid.close();
        // Only customer invoices were given treatments, so a supplier invoice costs one statement
        // instead of two.
        if (!supplier) {
          prest.bind(QStringLiteral("autoid"), q.value(cId).asInteger());
          prest.bind(QStringLiteral("codice_cliente"), codice);
          prest.bind(QStringLiteral("numero_cartella"), cartella);
          prest.execute();
          while (prest.next())
            for (int i = 0; i < prest.columnCount(); ++i) sink += prest.variant(i).isNull() ? 0 : 1;
          prest.close();
        }
      }
      q.close();
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["rows"] = double(rows);
}

void BM_InvoiceList(benchmark::State& state) {
  std::vector<db::Database*> f;
  for (auto& d : files()) f.push_back(d.get());
  int rows = 0;
  for (auto _ : state) {
    // A new list for each pass, so no rows or totals are left from the one before. The pointers in
    // f are borrowed: files() keeps ownership and must not change meanwhile.
    TInvoiceList l;
    configure(l);
    l.Load(f);
    rows = l.Clienti.recordCount() + l.Fornitori.recordCount();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_InvoiceList)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  // Has to be set before QApplication is made, which picks its platform from it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Runs before any timing starts; the first run of a given size takes longer, as it has to fill
  // the files.
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  files().clear();
  return 0;
}
