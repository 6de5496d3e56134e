// The print copy of a stock list: 10,000 loads read into a grid and copied, in the
// grid's order and with the names of their products and suppliers, into the print
// table (as "Stampa" does before printing), beside the bare select of the same rows
// reading every column (goal: at most 1.5 times). And the time from "Annulla" to
// the copy's end (goal: within 200 ms; no bare counterpart).
//   magaz_print_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "BenchFolder.h"
#include "DMMag.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "MagaFrm.h"
#include "PrintTable.h"
#include "SqlDataSet.h"
#include "StockDataModules.h"
#include "WaitAnimateDlg.h"

namespace {

const QString kDir = stockbench::RunFolder(QStringLiteral("lmmagaz_print_bench"));
const QString kSelect = QStringLiteral("select * from CARICO order by ID_CARICO");

void prepare() {
  stockbench::PrepareFolder(kDir, [](stocktest::Conn& c) {
    db::Query p(&c.db, &c.tr);
    p.setSQL("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (:ID, :C, :N)");
    for (int i = 1; i <= 200; ++i) {
      p.bind("ID", i);
      p.bind("C", QString("P%1").arg(i));
      p.bind("N", QString("Prodotto %1").arg(i));
      p.execute();
    }
    db::Query f(&c.db, &c.tr);
    f.setSQL("insert into DITTE (ID_FORN, RAG_SOCIALE) values (:ID, :R)");
    for (int i = 1; i <= 20; ++i) {
      f.bind("ID", i);
      f.bind("R", QString("Fornitore %1").arg(i));
      f.execute();
    }
    db::Query l(&c.db, &c.tr);
    l.setSQL("insert into CARICO (ID_CARICO, ID_PROD, ID_FORN, QUANTITA, PREZZO, DATA, NOTEPRODOTTO) "
             "values (:ID, :P, :F, 2, 10.5, '2026-01-15', :N)");
    for (int i = 1; i <= 10000; ++i) {
      l.bind("ID", i);
      l.bind("P", 1 + i % 200);
      l.bind("F", 1 + i % 20);
      l.bind("N", QString("Nota %1").arg(i));
      l.execute();
    }
  });
}

class TBenchScreen : public stock::TMagaFrm {
public:
  ds::SqlDataSet Data;
  stock::TStampaTable Mem;
  ui::TGridView Grid;
  TBenchScreen() {
    Data.setDatabase(&stock::DMMag()->IBDatabaseMagaz);
    Data.setTransaction(&stock::DMMag()->IBTransactionMag);
    Data.setSelectSQL(kSelect);
    Data.open();
    Grid.setDataSet(&Data);
    stock::CreaTabellaStampa(Data, Mem, 0, *stock::DMMag());
  }
  void Avvia() override {}
  // The copy and its end, tipoAction -1: nothing printed.
  void copy(const std::function<void()>& whileRunning = {}) {
    QEventLoop loop;
    QObject::connect(this, &TMagaFrm::copyFinished, &loop, &QEventLoop::quit);
    tipoAction = -1;
    StartLoadThread(&Grid, &Mem);
    if (whileRunning) whileRunning();
    if (IsThread) loop.exec();
  }
};

void BM_PrintCopy(benchmark::State& state) {
  for (auto _ : state) {
    TBenchScreen s;
    s.copy();
    if (s.Mem.recordCount() != 10000) state.SkipWithError("rows missing");
  }
}

void BM_BareSelect(benchmark::State& state) {
  stock::TDMMag& mag = *stock::DMMag();
  for (auto _ : state) {
    db::Query q(&mag.IBDatabaseMagaz, &mag.IBTransactionMag);
    q.setSQL(kSelect);
    q.execute();
    int n = 0;
    while (q.next()) {
      for (int c = 0; c < q.columnCount(); ++c) benchmark::DoNotOptimize(q.variant(c));
      ++n;
    }
    if (n != 10000) state.SkipWithError("rows missing");
  }
}

// "Annulla" after the first slice of rows: the time to the copy's end.
void BM_CancelLatency(benchmark::State& state) {
  // Slices of 1 ms, so that the copy has several (the whole list fits in one of 20 ms).
  const int slice = stock::TMagaFrm::SliceMilliseconds;
  stock::TMagaFrm::SliceMilliseconds = 1;
  double worst = 0;
  for (auto _ : state) {
    TBenchScreen s;
    QElapsedTimer clock;
    s.copy([&] {
      QObject::connect(s.WaitDlg()->ProgressBar1, &QProgressBar::valueChanged, &s, [&] {
        if (clock.isValid()) return;
        clock.start();
        s.WaitDlg()->AbortButton->click();
      });
    });
    worst = std::max(worst, clock.isValid() ? double(clock.elapsed()) : -1.0);
    if (s.Mem.recordCount() >= 10000) state.SkipWithError("not cancelled");
  }
  state.counters["worst_ms_to_stop"] = worst;
  stock::TMagaFrm::SliceMilliseconds = slice;
}

}  // namespace

BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PrintCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_CancelLatency)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  return stockbench::RunBenchmarks(argc, argv, prepare, [] { return stock::OpenStockDataModules(); },
                                   [] { stock::FreeStockDataModules(); });
}
