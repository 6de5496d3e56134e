// The cash book with opening balances over three data files, beside its bare queries
// run on the same files (the book query and the opening-sum query of each file,
// fetching every row and column): goal at most 1.2 times. The statement of one cash
// desk with the balance carried forward over the same files, beside its two bare
// queries of each file (carried forward and period): goal at most 1.2 times. Rows per file from
// LM_CASH_ROWS (default 50,000: 150,000 in all); the files are made once
// under /tmp and kept.
//   lmriep_cashbook_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "CashBook.h"
#include "EstrattoConto.h"
#include "FbDatabase.h"

namespace {

int rowsPerFile() {
  const int n = qEnvironmentVariableIntValue("LM_CASH_ROWS");
  return n > 0 ? n : 50000;
}

std::vector<std::unique_ptr<db::Database>>& files() {
  static std::vector<std::unique_ptr<db::Database>> f;
  return f;
}

void prepare() {
  const QString dir = QStringLiteral("/tmp/lmriep_cash_bench_%1").arg(rowsPerFile());
  files() = pattest::cachedFiles(dir, 3, [&](std::unique_ptr<db::Database>& d, [[maybe_unused]] int i) {
    // kinds 0, 3, 4, 5, 8 on two desks over the whole year
    pattest::exec(d.get(), QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, BANCA_DI_GIRO, "
        "TIPOPAG, DESCRIZIONE) values (mod(:i, 5), 0, :i + 1, "
        "decode(mod(:i, 5), 0, 0, 1, 3, 2, 4, 3, 5, 8), cast('2026-01-01' as date) + mod(:i, 365), mod(:i, 97) + 1, "
        "iif(mod(:i, 2) = 0, 'B1', 'B2'), iif(mod(:i, 5) = 3, iif(mod(:i, 2) = 0, 'B2', 'B1'), null), 'CO', "
        "'movimento ' || :i); i = i + 1; end end").arg(rowsPerFile()));
  });
}

void configure(TCashBook& b) {
  b.desks = {{"B1", "Banca uno"}, {"B2", "Banca due"}};
  b.payTypeNames = {{"CO", "Contanti"}};
  b.from = QDate(2026, 3, 1);
  b.to = QDate(2026, 12, 31);
  b.saldi = true;
  b.yearStart = {{"B1", Currency::fromInt(1000)}};
}

void BM_Bare(benchmark::State& state) {
  const cash::TMovementCondition c = cash::BuildMovementFilter({});
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      db::Query q(d.get(), tr);
      q.setSQL("select contab.*, anagrafica.conto as CONTO_1,anagrafica.grafico,anagrafica.BADGE from contab left join "
               "anagrafica on contab.codice_cliente = anagrafica.codice_cliente\nwhere Data between :D1 and :D2 and\n" +
               c.sql + "\norder By Data");
      q.bind("D1", QDate(2026, 3, 1));
      q.bind("D2", QDate(2026, 12, 31));
      q.execute();
      sink += pattest::drain(q);
      db::Query o(d.get(), tr);
      o.setSQL("SELECT Sum(Importo) As Importo, Sum(Importo_Tasse) as ImportoTasse, Sum(ImportoIva) as ImportoIva, "
               "Sum(ImportoRa) AS ImportoRA, Cassa_Banca, Tipo, Banca_di_giro\nFROM contab \nwhere Data between :D1 and :D2 "
               "and\n" + c.sql + "\nGROUP BY Cassa_Banca, Tipo, Banca_di_giro");
      o.bind("D1", QDate(2026, 1, 1));
      o.bind("D2", QDate(2026, 2, 28));
      o.execute();
      while (o.next()) sink += o.value(0).asCurrency().raw();
      o.close();
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_CashBook(benchmark::State& state) {
  std::vector<db::Database*> f;
  for (auto& d : files()) f.push_back(d.get());
  for (auto _ : state) {
    TCashBook b;
    configure(b);
    b.Load(f);
    benchmark::DoNotOptimize(b.Book.recordCount());
  }
}

// The statement's query of one file over a span, every row fetched; of each row the columns
// the statement reads (those of its rows, or for the balance carried forward those of the amount).
qint64 statementRows(db::Database* d, db::Transaction* tr, const QDate& d1, const QDate& d2, bool rows) {
  db::Query q(d, tr);
  q.setSQL("select * from contab_an where (Tipo = 0 or Tipo = 8 or Tipo = 3 or Tipo = 4 or Tipo = 5) "
           "and (Data between :D1 and :D2) and (Cassa_Banca = :CB or Banca_di_giro = :BG)\norder by Data");
  q.bind("D1", d1);
  q.bind("D2", d2);
  q.bind("CB", QStringLiteral("B1"));
  q.bind("BG", QStringLiteral("B1"));
  q.execute();
  QStringList read{"TIPO", "CASSA_BANCA", "IMPORTO", "IMPORTO_TASSE", "IMPORTOIVA", "IMPORTORA"};
  if (rows) read << "CODICE_CLIENTE" << "DATA" << "NUMERO_CARTELLA" << "DESCRPAG" << "DESCRIZIONE" << "COGNOME" << "NOME" << "AUTOID";
  std::vector<int> at;
  for (const QString& c : read) at.push_back(q.columnIndex(c));
  qint64 sink = 0;
  while (q.next())
    for (int c : at) sink += q.variant(c).isNull() ? 0 : 1;
  q.close();
  return sink;
}

void BM_StatementBare(benchmark::State& state) {
  for (auto _ : state) {
    qint64 sink = 0;
    for (auto& d : files()) {
      db::Transaction* tr = d->defaultTransaction();
      tr->startIfNeeded();
      sink += statementRows(d.get(), tr, QDate(2026, 1, 1), QDate(2026, 2, 28), false);
      tr->commit();
      tr->startIfNeeded();
      sink += statementRows(d.get(), tr, QDate(2026, 3, 1), QDate(2026, 12, 31), true);
      tr->commit();
    }
    benchmark::DoNotOptimize(sink);
  }
}

void BM_Statement(benchmark::State& state) {
  std::vector<db::Database*> f;
  for (auto& d : files()) f.push_back(d.get());
  for (auto _ : state) {
    TAccountStatement st;
    st.cassa = QStringLiteral("B1");
    st.from = QDate(2026, 3, 1);
    st.to = QDate(2026, 12, 31);
    st.riporto = true;
    st.saldi = true;
    st.sInizioAnno = Currency::fromInt(1000);
    st.Load(f);
    benchmark::DoNotOptimize(st.Rows.recordCount());
  }
}

}  // namespace

BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CashBook)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_StatementBare)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Statement)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  files().clear();
  return 0;
}
