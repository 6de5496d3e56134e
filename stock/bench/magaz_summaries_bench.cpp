// The stock summaries and the year-end closing against their bare counterparts:
// - the loads summary of 50,000 loads (query with the product names, every row
//   fetched into its grid) against the bare select reading every column (goal 1.3x);
// - the valuation by category of 10,000 products (price basis chosen again: both
//   queries read) against the bare aggregate (goal 1.2x);
// - the clearing of 100,000 movements (AzzeraAnno in one transaction) against the
//   bare statements (goal 1.5x), and the backup and restore of that file through
//   the service manager against gbak on the same file (goal 1.2x).
//   magaz_summaries_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QDate>
#include <QFile>
#include <QProcess>

#include "BenchFolder.h"
#include "ChiusuraAnno.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "Riepiloghi.h"
#include "StockDataModules.h"
#include "Valorizzazioni.h"

namespace {

const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_summaries_bench"));
const QString kClosingFile = kDir + QStringLiteral("/closing.fdb");
const QString kClosingWork = kDir + QStringLiteral("/closing-work.fdb");

void fillProducts(stocktest::Conn& c, int products) {
  db::Query cat(&c.db, &c.tr);
  cat.setSQL("insert into CATEGORIE (SIGLA, DESCRIZIONE) values (:S, :D)");
  for (int i = 0; i < 20; ++i) {
    cat.bind("S", QString("%1").arg(i, 2, 10, QChar('0')));  // codes of two characters
    cat.bind("D", QString("Categoria %1").arg(i));
    cat.execute();
  }
  c.exec("insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Iva 22%', 22)");
  db::Query p(&c.db, &c.tr);
  p.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME, ID_CAT, ID_IVA, PREZZO_MEDIO, PREZZO_UACQ, QCARICO_INIZ, QCARICO, "
           "QSCARICO) values (:ID, :C, :N, :CAT, '22', 10.5, 11, 3, 20, 4)");
  for (int i = 1; i <= products; ++i) {
    p.bind("ID", i);
    p.bind("C", QString("P%1").arg(i));
    p.bind("N", QString("Prodotto %1").arg(i));
    p.bind("CAT", QString("%1").arg(i % 20, 2, 10, QChar('0')));
    p.execute();
  }
}

void prepare() {
  // The stock file at the current version, made while the program folder is still the
  // build's (the folder prepared below becomes the program folder).
  const QString stockFile = stocktest::database();
  // Loads of today: the summary without a main window reads today's period.
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    fillProducts(c, 10000);
    db::Query l(&c.db, &c.tr);
    l.setSQL("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, QUANTITA, PREZZO, DATA, NOTEPRODOTTO) "
             "values (:ID, :P, 'AB', 2, 10.5, current_date, :N)");
    for (int i = 1; i <= 50000; ++i) {
      l.bind("ID", i);
      l.bind("P", 1 + i % 10000);
      l.bind("N", QString("Nota %1").arg(i));
      l.execute();
    }
  });
  // The closing's file: 100,000 movements.
  QFile::remove(kClosingFile);
  QFile::copy(stockFile, kClosingFile);
  QFile::setPermissions(kClosingFile, QFile::ReadOwner | QFile::WriteOwner);
  stocktest::Conn c(kClosingFile);
  db::ForcedWritesOff fast(c.db);  // synced once at the end
  fillProducts(c, 1000);
  for (const char* t : {"CARICO", "SCARICO", "PERDITE"}) {
    db::Query q(&c.db, &c.tr);
    const QString key = QString("ID_%1").arg(t == QString("CARICO") ? "CARICO" : t == QString("SCARICO") ? "SCARICO" : "PERDITE");
    q.setSQL(QString("insert into %1 (%2, ID_PROD, ID_OP, QUANTITA, DATA) values (:ID, :P, 'AB', 1, '2026-01-10')").arg(t, key));
    const int n = t == QString("CARICO") ? 50000 : t == QString("SCARICO") ? 40000 : 10000;
    for (int i = 1; i <= n; ++i) {
      q.bind("ID", i);
      q.bind("P", 1 + i % 1000);
      q.execute();
    }
  }
  c.tr.commit();
  fast.restore();
}

void BM_LoadsSummary(benchmark::State& state) {
  stock::TRiepCarF f(*stock::DMMag());
  for (auto _ : state) {
    f.Avvia();
    ds::DataSetModel* m = f.cxGrid1DBTableView1->model();
    while (m->canFetchMore({})) m->fetchMore({});
    if (f.IBDataSet1.fetchedCount() != 50000) state.SkipWithError("rows missing");
  }
}

void BM_LoadsBareSelect(benchmark::State& state) {
  stock::TDMMag& mag = *stock::DMMag();
  for (auto _ : state) {
    db::Query q(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
    q.setSQL("select * from CARICO where Data between :d1 and :d2 order by ID_CARICO,DATA");
    q.bind("d1", QDate::currentDate());
    q.bind("d2", QDate::currentDate());
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      ++n;
    }
    if (n != 50000) state.SkipWithError("rows missing");
  }
}

void BM_Valuation(benchmark::State& state) {
  stock::TRiepCatF f(*stock::DMMag());
  for (auto _ : state) {
    f.Valorizza(0);
    f.Master().fetchAll();
    if (f.Master().recordCount() != 20) state.SkipWithError("categories missing");
  }
}

void BM_ValuationBareAggregate(benchmark::State& state) {
  stock::TDMMag& mag = *stock::DMMag();
  for (auto _ : state) {
    db::Query q(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
    q.setSQL("SELECT CATEGORIE.DESCRIZIONE, CATEGORIE.SIGLA, SUM(PR_CARICHI), SUM(PR_SCARICHI), SUM(PR_PERDITE), "
             "SUM(PR_GIACENZE) FROM VALORE_PRODOTTI, CATEGORIE WHERE VALORE_PRODOTTI.ID_CAT = CATEGORIE.SIGLA "
             "GROUP BY CATEGORIE.DESCRIZIONE, CATEGORIE.SIGLA");
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      ++n;
    }
    // The products of the first category, as the window's detail reads them.
    db::Query d(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
    d.setSQL("select * from PRODOTTI where ID_CAT = '00'");
    d.execute();
    while (d.next()) benchmark::DoNotOptimize(d.variant(0));
    if (n != 20) state.SkipWithError("categories missing");
  }
}

// A fresh copy of the closing's file, opened.
struct WorkFile {
  db::Database db;
  db::Transaction tr{&db};
  WorkFile() {
    QFile::remove(kClosingWork);
    QFile::copy(kClosingFile, kClosingWork);
    QFile::setPermissions(kClosingWork, QFile::ReadOwner | QFile::WriteOwner);
    db.setDatabaseName(kClosingWork);
    db.setParams({"user_name=SYSDBA", "password=x"});
    db.open();
    tr.start();
  }
};

void BM_Clearing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WorkFile w;
    state.ResumeTiming();
    stock::AzzeraAnno(w.db, w.tr);
    w.tr.commit();
  }
}

void BM_ClearingBareStatements(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WorkFile w;
    state.ResumeTiming();
    for (const char* sql : {"update PRODOTTI set QCARICO_INIZ = QGIACENZA", "delete from CARICO", "delete from SCARICO",
                            "delete from PERDITE", "delete from ORDINI where STATO = 3",
                            "update PRODOTTI set QCARICO = 0, QSCARICO = 0, QPERDITA = 0"}) {
      db::Query q(&w.db, &w.tr);
      q.setSQL(sql);
      q.execute();
    }
    w.tr.commit();
    for (const char* g : {"ID_CARICO_GEN", "ID_SCARICO_GEN", "ID_PERDITE_GEN"}) w.db.executeImmediate(QString("set generator %1 to 0").arg(g));
  }
}

void BM_BackupRestore(benchmark::State& state) {
  const QString gbk = kDir + "/closing.gbk", target = kDir + "/closing-archive.fdb";
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(gbk);
    QFile::remove(target);
    state.ResumeTiming();
    stock::BackupStockDatabase(QString(), kClosingFile, "SYSDBA", gbk, "x");
    stock::RestoreStockDatabase(QString(), gbk, "SYSDBA", target, "x");
  }
}

void BM_BackupRestoreGbak(benchmark::State& state) {
  const QString gbk = kDir + "/closing-gbak.gbk", target = kDir + "/closing-gbak.fdb";
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(gbk);
    QFile::remove(target);
    state.ResumeTiming();
    // gbak with the embedded engine of the suite's own root (FIREBIRD).
    if (QProcess::execute("gbak", {"-b", "-user", "SYSDBA", kClosingFile, gbk}) != 0 ||
        QProcess::execute("gbak", {"-c", "-user", "SYSDBA", gbk, target}) != 0)
      state.SkipWithError("gbak failed");
  }
}

}  // namespace

BENCHMARK(BM_LoadsBareSelect)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_LoadsSummary)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ValuationBareAggregate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Valuation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// One clearing a run (some ten seconds each): --benchmark_repetitions gives more.
BENCHMARK(BM_ClearingBareStatements)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Clearing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackupRestoreGbak)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupRestore)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  return stockbench::RunBenchmarks(argc, argv, prepare, [] { return stock::OpenStockDataModules(); },
                                   [] { stock::FreeStockDataModules(); });
}
