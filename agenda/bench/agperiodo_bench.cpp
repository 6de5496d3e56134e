// The week and month views and "Copia giornata":
//  - Avanza(100) of the week view and of the month view on an agenda of 200,000
//    appointments, each against the same statements run bare in one transaction
//    (moved activities, appointments, the week's notes), the columns the view reads
//    (goal: at most 1.3 times);
//  - "Copia giornata" of every agenda of a book of 5 agendas of 40 appointments
//    (destination cleared first) against the bare deletes and inserts of the
//    same rows (goal: at most 1.5 times).
// The files are built once under /tmp/lmagenda_bench_period_v1.
//   agperiodo_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "AgendaBenchFile.h"
#include "AgMain.h"
#include "AgPeriodo.h"
#include "BenchSupport.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

const QString kDir = QStringLiteral("/tmp/lmagenda_bench_period_v1");
const QDate kFirst(2000, 1, 3);  // a Monday
const QDate kDay = kFirst.addDays(5000);
const QString kOrari = QStringLiteral("[Orari]\r\nOra Iniziale=08.00\r\nOra Finale=17.30\r\nIntervallo=30\r\n");

const QString& grandeFile() {
  static const QString path = agbench::agendaFile(kDir + "/grande.fdb", 1, 200000, kFirst, QTime(8, 0), kOrari, true);
  return path;
}

const QString& copiaFile() {
  static const QString path = agbench::agendaFile(kDir + "/copia.fdb", 5, 40, kFirst, QTime(8, 0), kOrari, false);
  return path;
}

class Silent : public ui::Prompter {
public:
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

// The window on the large file, with the view of a kind (0 week, 2 month) on kDay.
TAgPeriodoForm* vista(int kind) {
  static bool aperta = [] {
    const QString folder = kDir + "/programma";
    QDir().mkpath(folder + "/user/Quor Software/SyncOutLook");
    settings::setProgramFolder(folder);
    settings::setUserConfigFolder(folder + "/user");
    settings::IniFile ini(folder + "/config.ini");
    ini.WriteString("Database Ag", "File", grandeFile());
    ini.WriteString("Database Ag", "user", dbcheck::fixtureUser());
    ini.WriteString("Database Ag", "pwd", dbcheck::fixturePassword());
    ini.WriteString("Database", "File", folder + "/nessuno.fdb");
    settings::IniFile(folder + "/user/Quor Software/SyncOutLook/setup").WriteInteger("Visione", "TipoVis", 0);
    ShowAgenda(1, false, u"", u"AB", true);
    AgendaWindow()->Timer1.stop();
    return true;
  }();
  Q_UNUSED(aperta);
  if (AgendaWindow()->TipoVis != kind) AgendaWindow()->VisioneKind(kind);
  auto* v = qobject_cast<TAgPeriodoForm*>(VistaCorrente.data());
  v->CurData = kDay;
  return v;
}

void avanza(benchmark::State& state, int kind) {
  TAgPeriodoForm* v = vista(kind);
  v->Avanza(100);
  for (auto _ : state) {
    v->Avanza(100);
    if (v->CellText(0, 1).isEmpty()) state.SkipWithError("periodo vuoto");
  }
}

// The columns of every row of an executed statement that the view reads (as values); the rows read.
int readColumns(db::Query& q, const QStringList& names) {
  std::vector<int> at;
  for (const QString& n : names) at.push_back(q.columnIndex(n));
  int rows = 0;
  while (q.next()) {
    for (int c : at) benchmark::DoNotOptimize(q.value(c).variant());
    ++rows;
  }
  q.close();
  return rows;
}

// The statements a view's build runs, in its one read transaction: the moved
// activities of the period, the appointments (in the dataset's order) and, for the
// week, the daily notes; of each row the columns the view reads (the week shows the
// confirmation and cloud marks too), one commit.
void bare(benchmark::State& state, int kind, int days) {
  vista(kind);
  db::Database& d = *DM1->listDB.front();
  db::Transaction tr(&d);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  db::Query attivita(&d, &tr), appuntamenti(&d, &tr), note(&d, &tr);
  attivita.setSQL("select * from gest_attivita\nwhere data between :D1 and :D2\nand UPPER(TBAGENDA) = :TBAGENDA");
  appuntamenti.setSQL("select * from " + agbench::table(0) + " where DATA between :D1 and :D2 order by DATA,ORA;");
  note.setSQL("select * from NOTE where DATA between :D1 and :D2 order by DATA;");
  const QString agenda = DM1->listAg.front().file.toUpper();
  const QDate from = kDay.addDays(1 - kDay.dayOfWeek()), to = from.addDays(days - 1);
  QStringList letti{"DATA", "TEMPO", "P", "ORA", "COLORE", "APPUNT", "NOTE", "STATO", "OP"};
  if (days == 7) letti << "OR_NOTIFICA" << "COD_NOTIFICA" << "ID_WEB";
  int rows = 0;
  for (auto _ : state) {
    tr.start();
    attivita.bind("D1", from);
    attivita.bind("D2", to);
    attivita.bind("TBAGENDA", agenda);
    attivita.execute();
    readColumns(attivita, {"ID_ATTIVITA", "DATA", "ORAIN", "ORAFIN"});
    appuntamenti.bind("D1", from);
    appuntamenti.bind("D2", to);
    appuntamenti.execute();
    rows += readColumns(appuntamenti, letti);
    if (days == 7) {
      note.bind("D1", from);
      note.bind("D2", to);
      note.execute();
      readColumns(note, {"DATA", "NOTE"});
    }
    tr.commit();
  }
  if (rows == 0) state.SkipWithError("nessuna riga");
}

void BM_SettimanaBare(benchmark::State& state) { bare(state, 0, 7); }
void BM_Settimana(benchmark::State& state) { avanza(state, 0); }
void BM_MeseBare(benchmark::State& state) { bare(state, 2, 31); }
void BM_Mese(benchmark::State& state) { avanza(state, 2); }

// A data module of its own on the copy file.
TDM1& copiaDm() {
  static TDM1& dm = agbench::dataModule(copiaFile());
  return dm;
}

void BM_CopiaBare(benchmark::State& state) {
  copiaDm();
  auto d = agbench::connection(copiaFile());
  d->open();
  const QDate from = kFirst, to = kFirst.addDays(3);
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      const QString t = agbench::table(i);
      db::Transaction tr(d.get());
      tr.start();
      db::Query del(d.get(), &tr);
      del.setSQL("delete from " + t + " where data = :d1");
      del.bind("d1", to);
      del.execute();
      tr.commit();
      tr.start();
      db::Query sel(d.get(), &tr);
      sel.setSQL("select * from " + t + " where data = :d1");
      sel.bind("d1", from);
      sel.execute();
      db::Query ins(d.get(), &tr);
      ins.setSQL("insert into " + t +
                 " (DATA, ORA, APPUNT, COLORE, TEMPO, NOTE, BADGE, STATO, P, LastModificationTime) values (:DATA, "
                 ":ORA, :APPUNT, :COLORE, :TEMPO, :NOTE, :BADGE, :STATO, :P, :L)");
      while (sel.next()) {
        ins.bind("DATA", to);
        for (const char* c : {"ORA", "APPUNT", "COLORE", "TEMPO", "NOTE", "BADGE", "STATO", "P"})
          ins.bind(c, sel.value(QString::fromLatin1(c)).variant());
        ins.bind("L", QDateTime::currentDateTime());
        ins.execute();
      }
      sel.close();
      tr.commit();
    }
  }
}

void BM_Copia(benchmark::State& state) {
  TDM1& dm = copiaDm();
  TDM1::TCopiaGiornata c;
  c.primoSorgente = c.ultimoSorgente = kFirst;
  c.primoDestinazione = kFirst.addDays(3);
  c.tutteLeAgende = true;
  for (auto _ : state) {
    const TDM1::TEsitoCopia e = dm.CopiaGiornata(c);
    if (e.copiati != 100) state.SkipWithError("copia incompleta");
  }
}

}  // namespace

BENCHMARK(BM_SettimanaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Settimana)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MeseBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Mese)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CopiaBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Copia)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Silent silent;
  ui::setPrompter(&silent);
  benchmark::Initialize(&argc, argv);
  grandeFile();
  copiaFile();
  lmbench::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* a, const char* b) {
    return reporter.best.count(a) && reporter.best.count(b) ? reporter.best[a] / reporter.best[b] : 0.0;
  };
  printf("Settimana Avanza(100) / select nudo: %.2f (obiettivo <= 1.3)\n", ratio("BM_Settimana", "BM_SettimanaBare"));
  printf("Mese Avanza(100) / select nudo: %.2f (obiettivo <= 1.3)\n", ratio("BM_Mese", "BM_MeseBare"));
  printf("Copia giornata / delete e insert nudi: %.2f (obiettivo <= 1.5)\n", ratio("BM_Copia", "BM_CopiaBare"));
  ShowAgenda(3, false, u"", u"", false);
  benchmark::Shutdown();
  ui::setPrompter(nullptr);
  return 0;
}
