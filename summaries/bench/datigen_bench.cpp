// The period form's creation with five data files listed, beside the same work run
// bare: a connection to the configuration database that runs every select the form
// runs at creation (its shared datasets, the list of files, the two section rows,
// the accounting and clinic settings, the templates, the e-mail settings) and five
// connections configured (goal: at most 1.3 times).
//   lmriep_datigen_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "QsLocale.h"
#include "Session.h"

namespace {

const QString kDir = QStringLiteral("/tmp/lmriep_bench_v1");
// The select on PWD stands twice because this is a list of statements to run, not of tables.
// BM_Bare recognises the list of files by the text "from DB", so no other select here may contain
// it.
const QStringList kSelects = {
    "select * from OPERATORI where (NO_RIEPILOGHI Is Null) or (NO_RIEPILOGHI = 0)", "select * from TIPOLOGIE",
    "select *  from CASSA_BANCHE  order by sigla", "select *  from SALDI", "select *  from Conti order by Tipo,Sigla",
    "select *  from TIPOPAG", "select * from INTESTAZIONI", "select * from PWD",
    "select * from DB where vista = '0' and finactive <> '1' order BY IDORDER",
    "select ID,GDB_CONT,NO_STUDISETT,costo_orario,NO_SUDDCONTI,PERC_INPS,PERC_RA,IMPMINBOLLO,BOLLO,DATA_CONSOLID "
    "from IMP_CONTAB",
    "select * from IMP_MODULE where ID=22", "select * from PWD",
    "select LAST_CHANGEREPORT, ALIASP,IDLE_TIMER,NO_STAMPEFR4,LABEL_FATTURE  from IMP_CLINICA",
    "select * from STAMPE"};

void prepare() {
  QDir().mkpath(kDir + "/bin/database");
  settings::setUserConfigFolder(kDir + "/home");
  settings::setUserDataFolder(kDir + "/data");
  ipc::SetSessionFolder(kDir + "/ipc");
  const QString cfg = kDir + "/bin/database/CONFIG.GDB";
  // QFile::copy does not overwrite, so the file of an earlier run has to go first.
  QFile::remove(cfg);
  QFile::copy(cfgtest::newDatabase(), cfg);
  // The copy takes over the permissions of its source, and the statements below need it writable.
  QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
  cfgtest::Conn c(cfg);
  c.exec("update PWD set ATTIVA = '0'");
  c.exec("delete from DB");
  // VISTA '0' and FINACTIVE '0' let these rows pass the select on DB, and IDORDER fixes their
  // order. The old rows are deleted first, so both benchmarks find exactly five files.
  for (int i = 0; i < 5; ++i)
    c.exec(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                   "('', 0, '%1', 'SYSDBA', 'masterkey', '0', %2, '0')")
               .arg(pattest::newFile())
               .arg(i));
  settings::setProgramFolder(kDir + "/bin");
}

void BM_DatiGenFormCreate(benchmark::State& state) {
  for (auto _ : state) {
    // The form is made anew on each pass, so its destruction is timed too. With any other number
    // of files the two benchmarks would not be comparable, hence the error.
    TDatiGenForm f(ParseRiepArgs({"1", "1"}));
    if (!f.FormCreate() || f.FileCount() != 5) state.SkipWithError("form not made");
  }
}

void BM_Bare(benchmark::State& state) {
  for (auto _ : state) {
    db::Database d;
    // Declared after the database, so it is destroyed before it.
    db::Transaction tr(&d);
    tr.setParams({"read_committed", "rec_version", "nowait"});
    d.setDefaultTransaction(&tr);
    SetupConfigDatabase(d);
    d.open();
    tr.start();
    QStringList files;
    for (const QString& sql : kSelects) {
      db::Query q(&d, &tr);
      q.setSQL(sql);
      q.execute();
      while (q.next())
        if (sql.contains("from DB")) files << q.value("FILEDB").asString();
    }
    std::vector<std::unique_ptr<db::Database>> conns;
    for (const QString& f : files) {
      TRecDatabase rec;
      rec.fgdb = f;
      rec.user = "SYSDBA";
      rec.pwd = "masterkey";
      rec.local = true;
      conns.push_back(std::make_unique<db::Database>());
      ConnectFromRecDatabase(*conns.back(), rec, false);
    }
    tr.commit();
    d.close();
  }
}

}  // namespace

// Wall-clock time is used, so waiting for the disk or the server counts as well as processor time.
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_DatiGenFormCreate)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  db::ensureFirebirdEnvironment();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Read before prepare, which points the program folder at the bench's own bin folder; the
  // language file has to be linked from the real one.
  const QString real = settings::programFolder();
  prepare();
  // A link left by an earlier run stays in place, as QFile::link does not replace it.
  QFile::link(real + "/LMRiep_ita.txt", kDir + "/bin/LMRiep_ita.txt");
  LoadLanguageDll("LMRiep");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
