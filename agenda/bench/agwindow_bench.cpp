// The side-by-side view of 10 agendas of 5,000 appointments each:
//  - Avanza(100) (the day's rows rebuilt and filled) against the bare selects
//    of the same day's rows, every column read (goal: at most 1.3 times);
//  - a full repaint of the grid, 1600 x 900 pixels (goal: under 16 ms).
// The file is built once under /tmp/lmagenda_bench_win_v1.
//   agwindow_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include "AgendaBenchFile.h"
#include "AgAccoppia.h"
#include "AgMain.h"
#include "AgendaConfig.h"
#include "BenchSupport.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

const QString kDir = QStringLiteral("/tmp/lmagenda_bench_win_v1");
const int kAgende = 10, kAppuntamenti = 5000;
const QDate kFirst(2026, 1, 5);
// 100 days after 5 January 2026 is 15 April, a Wednesday. Both sides of the comparison use this
// day.
const QDate kDay = kFirst.addDays(100);

const QString& agendaFile() {
  static const QString path =
      agbench::agendaFile(kDir + "/agende.fdb", kAgende, kAppuntamenti, kFirst, QTime(8, 0),
                          "[Orari]\r\nOra Iniziale=08.00\r\nOra Finale=19.45\r\nIntervallo=15\r\n", true);
  return path;
}

class Silent : public ui::Prompter {
public:
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

// The window on the bench file, side by side, on the chosen day.
TAgAccForm* view() {
  // The window is built once and shared by the benchmarks. The folders and settings are written
  // before ShowAgenda, so that the window starts from the bench file and not from a user's own
  // configuration.
  static TAgAccForm* v = [] {
    const QString folder = kDir + "/programma";
    QDir().mkpath(folder + "/user/Quor Software/SyncOutLook");
    settings::setProgramFolder(folder);
    settings::setUserConfigFolder(folder + "/user");
    settings::IniFile ini(folder + "/config.ini");
    ini.WriteString("Database Ag", "File", agendaFile());
    ini.WriteString("Database Ag", "user", dbcheck::fixtureUser());
    ini.WriteString("Database Ag", "pwd", dbcheck::fixturePassword());
    ini.WriteString("Database", "File", folder + "/nessuno.fdb");
    settings::IniFile(folder + "/user/Quor Software/SyncOutLook/setup").WriteInteger("Visione", "VisAcc", 1);
    ShowAgenda(1, false, u"", u"AB", true);
    auto* acc = qobject_cast<TAgAccForm*>(VistaCorrente.data());
    // Stopped so that a timer event cannot run its work in the middle of a measure, for instance
    // while BM_Repaint processes events.
    AgendaWindow()->Timer1.stop();
    // The day is set before the call, so that Avanza(100) fills the rows of the bench day;
    // BM_Avanza then repeats the same call.
    acc->CurData = kDay;
    acc->Avanza(100);
    return acc;
  }();
  return v;
}

void BM_Avanza(benchmark::State& state) {
  TAgAccForm* v = view();
  for (auto _ : state) {
    v->Avanza(100);
    // An empty first cell means that the day was not filled, and the time would then measure no
    // real work.
    if (v->CellText(0, 1).isEmpty()) state.SkipWithError("giorno vuoto");
  }
}

void BM_AvanzaBare(benchmark::State& state) {
  // Called for its effect only: the window must be up before DM1 and its database are used below.
  view();
  db::Database& d = *DM1->listDB.front();
  db::Transaction tr(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  // Declared after the transaction, so the queries are destroyed before the transaction they point
  // to.
  std::vector<std::unique_ptr<db::Query>> selects;
  // The statements are prepared once in a transaction of their own, which keeps the preparation
  // out of the measured loop. They are then executed again in the transaction of each iteration.
  tr.start();
  for (int i = 0; i < kAgende; ++i) {
    selects.push_back(std::make_unique<db::Query>(&d, &tr));
    selects.back()->setSQL("select * from \"" + agbench::table(i) + "\" where DATA between :D1 and :D2 order by DATA,ORA;");
    selects.back()->prepare();
  }
  tr.commit();
  int rows = 0;
  for (auto _ : state) {
    tr.start();
    for (auto& q : selects) {
      // Both bounds are the same date, so each select returns one day.
      q->bind("D1", kDay);
      q->bind("D2", kDay);
      q->execute();
      while (q->next()) {
        for (int c = 0; c < q->columnCount(); ++c) benchmark::DoNotOptimize(q->value(c).variant());
        ++rows;
      }
      // The cursor is closed before the commit, and the prepared query is ready for the next
      // round.
      q->close();
    }
    tr.commit();
  }
  if (rows == 0) state.SkipWithError("nessuna riga");
}

void BM_Repaint(benchmark::State& state) {
  TAgAccForm* v = view();
  v->resize(1600, 900);
  v->show();
  // The first layout and paint events are handled here, so that the loop measures repaints of a
  // window already laid out.
  QApplication::processEvents();
  for (auto _ : state) {
    // grab() draws the viewport into a pixmap directly, without waiting for a paint event or a
    // screen.
    QPixmap pm = v->cxDBGrid->viewport()->grab();
    benchmark::DoNotOptimize(pm);
  }
}

}  // namespace

BENCHMARK(BM_AvanzaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Avanza)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when it is constructed; no
  // display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Silent silent;
  ui::setPrompter(&silent);
  benchmark::Initialize(&argc, argv);
  agendaFile();
  view();
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.best.count("BM_Avanza") && reporter.best.count("BM_AvanzaBare"))
    printf("Avanza(100) / selects nudi: %.2f (obiettivo <= 1.3)\nRidisegno: %.2f ms (obiettivo < 16)\n",
           reporter.best["BM_Avanza"] / reporter.best["BM_AvanzaBare"], reporter.best["BM_Repaint"] * 1000);
  // Runs while the application and the silent prompter still exist.
  ShowAgenda(3, false, u"", u"", false);
  benchmark::Shutdown();
  ui::setPrompter(nullptr);
  return 0;
}
