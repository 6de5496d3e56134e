// The appointment book's data module beside its statements run bare:
//  - SetImpostazioni over 20 agendas of 5,000 appointments each, against a bare
//    connection that reads the version, the settings row and the waiting list
//    and prepares the 20 agenda selects (goal: at most 1.3 times);
//  - the nine schema steps over 50 agenda tables, against the same statements
//    run bare on a copy of the same file (goal: at most 1.2 times).
// Files are built once under /tmp/lmagenda_bench_v1.
//   agenda_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "AgendaBenchFile.h"
#include "AdminDb.h"
#include "AgendaConfig.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "PatientFixture.h"
#include "Prompter.h"

namespace {

using namespace agbench;

const QString kDir = QStringLiteral("/tmp/lmagenda_bench_v1");
// The files are kept between runs, so a changed count takes effect only with a new folder name or
// after the old files are deleted. At 20 appointments a day, 5,000 of them fill 250 days, from 1
// January to 7 September 2026.
const int kAgende = 20, kAppuntamenti = 5000, kOldTables = 50;

// The static is filled at the first call, which main makes before the benchmarks run; later calls
// just return the path.
const QString& settingsFile() {
  static const QString path =
      agbench::agendaFile(kDir + "/agende.fdb", kAgende, kAppuntamenti, QDate(2026, 1, 1), QTime(9, 0),
                          "[Orari]\r\nOra Iniziale=09.00\r\nOra Finale=19.00\r\nIntervallo=30\r\n", false);
  return path;
}

// A file without version: 50 agenda tables in their oldest form.
const QString& oldFile() {
  // This file is the master and is never upgraded itself: the benchmarks work on the copies made
  // by freshOldCopy.
  static const QString path = [] {
    return lmtest::keptFile(kDir + "/vecchio.fdb", [](const QString& part) {
      create(part);
      auto d = connection(part);
      d->open();
      // create() makes a database that already has the tables and generators the upgrade must add,
      // so they are dropped here. The version is kept as the description of IMPOSTAZIONI, and
      // setting it to NULL gives a file without version.
      for (const char* s : {"DROP TABLE GEST_ATTIVITA", "DROP GENERATOR GEST_ATTIVITA_GEN", "DROP TABLE GEST_ATTESA",
                            "DROP GENERATOR GEST_ATTESA_GEN", "COMMENT ON TABLE IMPOSTAZIONI IS NULL"})
        run(d.get(), s);
      // The tables stay empty, so the upgrade figures measure schema changes and not the rewriting
      // of rows.
      for (int i = 0; i < kOldTables; ++i)
        run(d.get(), "CREATE TABLE " + table(i) +
                         " (DATA DATE NOT NULL, ORA TIME NOT NULL, APPUNT VARCHAR(40) NOT NULL, COLORE INTEGER, TEMPO "
                         "SMALLINT, NOTE BLOB SUB_TYPE TEXT, BADGE VARCHAR(15), STATO CHAR(1), P SMALLINT, PRIMARY KEY "
                         "(DATA, ORA))");
      d->close();
    });
  }();
  return path;
}

// Answers Ok at once, so a question from the data module cannot stop a run to wait for a user.
class Silent : public ui::Prompter {
public:
  ui::Answer ask(const ui::Question&) override { return {ui::Button::Ok, {}, false}; }
};

// The data module is set up outside the loop, so its construction is not in the figure. The
// prompter is a local object and is unregistered before the function ends.
void BM_SetImpostazioni(benchmark::State& state) {
  Silent silent;
  ui::setPrompter(&silent);
  TDM1 dm;
  dm.SetParamDatabase(0, false, false, settingsFile(), "", dbcheck::fixtureUser(), dbcheck::fixturePassword(), "", "");
  for (auto _ : state) {
    dm.SetImpostazioni(true);
    // Guards the figure: a load that found fewer agendas would do less work and look faster than
    // it is.
    if (dm.listAg.size() != size_t(kAgende)) state.SkipWithError("agende mancanti");
  }
  ui::setPrompter(nullptr);
}

// Opening and closing the connection are inside the loop and count in the time.
void BM_SetImpostazioniBare(benchmark::State& state) {
  for (auto _ : state) {
    auto d = connection(settingsFile());
    d->open();
    db::Transaction tr(d.get());
    // With these Firebird options a read sees the latest committed version of a row, and a lock
    // conflict fails at once instead of waiting.
    tr.setParams({"read_committed", "rec_version", "nowait"});
    tr.start();
    {
      // The inner block destroys the queries before the commit and the close, while their
      // transaction and connection still exist.
      db::Query v(d.get(), &tr);
      v.setSQL("select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'IMPOSTAZIONI'");
      v.scalar();
      db::Query a(d.get(), &tr);
      a.setSQL("select rdb$relation_name from rdb$relations where rdb$relation_name = 'ANAGRAFICA'");
      a.scalar();
      db::Query s(d.get(), &tr);
      s.setSQL("select VISTA, IMPOSTAZIONI from IMPOSTAZIONI");
      s.execute();
      while (s.next()) s.value(1).asBytes();
      std::vector<std::unique_ptr<db::Query>> selects;
      for (int i = 0; i < kAgende; ++i) {
        selects.push_back(std::make_unique<db::Query>(d.get(), &tr));
        // The agenda selects are prepared but not executed: the engine parses and plans them, and
        // no appointment is fetched. The quoted name must match the stored one exactly, which
        // works because table() gives capitals, such as AGENDA07.
        selects.back()->setSQL("select * from \"" + table(i) + "\" where DATA between :D1 and :D2 order by DATA,ORA;");
        selects.back()->prepare();
      }
      db::Query w(d.get(), &tr);
      w.setSQL("select * from GEST_ATTESA");
      w.execute();
      // The rows are fetched and dropped, so reading the waiting list is part of the time.
      while (w.next()) {
      }
    }
    tr.commit();
    d->close();
  }
}

// An upgrade changes its file for good, so each iteration needs a new copy. The previous one is
// removed first because QFile::copy does not overwrite an existing file.
QString freshOldCopy() {
  const QString p = kDir + "/copia.fdb";
  QFile::remove(p);
  QFile::copy(oldFile(), p);
  return p;
}

// Copying the file and setting up the module happen while the clock is paused. Opening, upgrading
// and DataModuleDestroy are timed, as the bare run times its open, statements and close.
void BM_Upgrade(benchmark::State& state) {
  Silent silent;
  ui::setPrompter(&silent);
  for (auto _ : state) {
    state.PauseTiming();
    TDM1 dm;
    dm.SetParamDatabase(0, false, false, freshOldCopy(), "", dbcheck::fixtureUser(), dbcheck::fixturePassword(), "",
                        "");
    state.ResumeTiming();
    if (!dm.ApriDatabaseAgenda()) state.SkipWithError("aggiornamento non riuscito");
    dm.DataModuleDestroy();
  }
  ui::setPrompter(nullptr);
}

// The statements of the nine steps, bound to the same tables, run bare.
void BM_UpgradeBare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto d = connection(freshOldCopy());
    state.ResumeTiming();
    d->open();
    db::Transaction tr(d.get());
    tr.setParams({"read_committed", "rec_version", "nowait"});
    tr.start();
    // Runs one statement in the shared transaction without committing; the commits are placed by
    // hand between the steps.
    const auto exec = [&](const QString& sql) {
      db::Query q(d.get(), &tr);
      q.setSQL(sql);
      q.execute();
    };
    QStringList tables;
    {
      db::Query q(d.get(), &tr);
      // Leaves out system tables and views. The names are collected before any table is altered.
      q.setSQL("select rdb$relation_name from rdb$relations where rdb$system_flag = 0 and rdb$view_source is null");
      q.execute();
      while (q.next()) {
        // Firebird may pad names in its system tables with blanks; untrimmed, these would end up
        // inside the quotes and the name would not match.
        const QString t = q.value(0).asString().trimmed();
        if (t.startsWith("AGENDA")) tables << '"' + t + '"';
      }
    }
    // The first commit makes the changes of the step final before the version is written, so the
    // recorded number never runs ahead of the tables. The second commits the number itself. Both
    // keep the transaction open for the next step.
    const auto mark = [&](int v) {
      tr.commitRetaining();
      exec(QStringLiteral("COMMENT ON TABLE IMPOSTAZIONI IS '%1'").arg(v));
      tr.commitRetaining();
    };
    for (const QString& t : tables) exec("ALTER TABLE " + t + " add OP char(2)");
    mark(101);
    for (const QString& t : tables) exec("ALTER TABLE " + t + " add OR_ARRIVO TIME, ADD OR_SERVITO TIME,ADD BLINK CHAR(1)");
    mark(102);
    for (const QString& t : tables) {
      exec("ALTER TABLE " + t + " add LastModificationTime TIMESTAMP,add ENTRYID varchar(100)");
      // Firebird applies a schema change at commit, so the update below can name the new column
      // only after this.
      tr.commitRetaining();
      // A DATE plus a TIME gives a TIMESTAMP: 2026-01-01 and 09:00 become 2026-01-01 09:00.
      exec("update " + t + " set LASTMODIFICATIONTIME = data+ora");
    }
    mark(103);
    exec("CREATE TABLE \"GEST_ATTESA\" (ID INTEGER NOT NULL,APPUNT VARCHAR(40) NOT NULL,NOTE VARCHAR(60),BADGE "
         "VARCHAR(15),\nCONSTRAINT \"GEST_ATTESA_PK\" PRIMARY KEY (ID));");
    tr.commitRetaining();
    exec("CREATE GENERATOR \"GEST_ATTESA_GEN\";");
    mark(104);
    exec("ALTER TABLE \"GEST_ATTESA\" add DATA TIMESTAMP,add PRIORITY SMALLINT default 0;");
    mark(105);
    exec("ALTER TABLE GEST_ATTESA add COLORE INTEGER;");
    mark(106);
    for (const QString& t : tables) exec("ALTER TABLE " + t + " alter ENTRYID type varchar(100)");
    mark(107);
    exec("CREATE TABLE \"GEST_ATTIVITA\" (DATA DATE NOT NULL,ORAIN TIME NOT NULL,ID INTEGER NOT NULL,ORAFIN "
         "TIME,TBAGENDA VARCHAR(40),ID_ATTIVITA INTEGER,\nCONSTRAINT \"GEST_ATTIVITA_PK\" PRIMARY KEY (DATA,ORAIN,ID));");
    tr.commitRetaining();
    exec("CREATE GENERATOR \"GEST_ATTIVITA_GEN\";");
    tr.commitRetaining();
    exec("ALTER TABLE GEST_ATTESA add MEMO Blob SUB_TYPE 1, add TEMPO Smallint, add OP Char(2);");
    mark(108);
    for (const QString& t : tables)
      exec("ALTER TABLE " + t + " add ID_WEB varchar(30),add OR_NOTIFICA TIMESTAMP, add COD_NOTIFICA varchar(3)");
    mark(109);
    tr.commit();
    d->close();
  }
}

}  // namespace

// Minimum times in wall time: the engine's waits count no processor time, and a
// minimum in processor time would repeat for ages on a loaded machine. One upgrade
// takes seconds: three make a figure.
BENCHMARK(BM_SetImpostazioniBare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SetImpostazioni)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_UpgradeBare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Upgrade)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  // Set before the application object is built, because Qt picks its platform plugin there;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The files are built before any timing.
  settingsFile();
  oldFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
