// The child process of the tests that start several programs at once or stop
// one at a chosen moment (SIGKILL, as a crash or a `kill -9` would).
//
//   lmdbcheck_child first-start PROGRAM_FOLDER [MOMENT]
//     The first start of a program in PROGRAM_FOLDER up to the end of its
//     database start-up: EnsureConfigDatabase, then the configuration database
//     opened, checked and completed, and the patient file it names opened.
//     Prints "created=0|1 config=VERSION patient=VERSION". With MOMENT the
//     process dies there (see SetFirstStartHook).
//   lmdbcheck_child upgrade config|patient FILE [STEP STATEMENT [PROGRAM_FOLDER]]
//     Upgrades FILE; with STEP and STATEMENT the process dies right after the
//     first statement of that step whose text contains STATEMENT, printing
//     "forced-writes=0|1" (the file's setting at that moment) first.
// Exit 0 when done, 2 on an error (message on stderr), 3 when the moment to
// die never came.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "ConfigFirstStart.h"
#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "PatientUpgrade.h"
#include "UpgradeStatements.h"
#include "dbNameUtils.h"

namespace {

[[noreturn]] void die() {
  std::fflush(stdout);
  std::raise(SIGKILL);
  std::abort();
}

void openFile(db::Database& d, const QString& path) {
  d.setDatabaseName(path);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=masterkey"});
  d.open();
}

int firstStart(const QString& folder, const QString& moment) {
  settings::setProgramFolder(folder);
  if (!moment.isEmpty())
    dbcheck::SetFirstStartHook([moment](const QString& m) {
      if (m == moment) die();
    });
  dbcheck::ConfigFirstStartOptions o;
  o.waitSeconds = 120;
  o.status = [](const QString& t) {
    if (!t.isEmpty()) std::printf("status: %s\n", qUtf8Printable(t));
  };
  const dbcheck::ConfigFirstStartResult r = dbcheck::EnsureConfigDatabase(o);
  if (!moment.isEmpty()) return 3;

  db::Database config;
  openFile(config, r.configPath);
  if (!dbcheck::IsConfigDatabase(config)) throw dbcheck::ConfigUpgradeError("non è un database di configurazione");
  dbcheck::UpgradeConfigDatabase(config, nullptr);
  dbcheck::CompleteConfigSeedRows(config, nullptr);
  const QString configVersion = dbcheck::ReadConfigVersion(config);
  QString patientName;
  {
    db::Transaction tr(&config);
    db::Query q(&config, &tr);
    q.setSQL("select FILEDB from DB where VISTA = '0'");
    patientName = q.scalar().toString().trimmed();
    tr.commit();
  }
  config.close();

  db::Database patient;
  openFile(patient, BuildDatabaseName(QString(), patientName, 0));
  const QString patientVersion = dbcheck::readPatientFileVersion(&patient, nullptr);
  patient.defaultTransaction()->commit();
  patient.close();
  std::printf("created=%d config=%s patient=%s\n", r.created ? 1 : 0, qUtf8Printable(configVersion),
              qUtf8Printable(patientVersion));
  return 0;
}

int upgrade(const QStringList& args) {
  const QString engine = args.value(0), file = args.value(1), step = args.value(2), needle = args.value(3);
  db::Database d;
  if (!step.isEmpty())
    dbcheck::SetUpgradeStatementHook([=, &d](const QString& e, const QString& s, const QString& statement) {
      if (e == engine && s == step && statement.contains(needle, Qt::CaseInsensitive)) {
        std::printf("forced-writes=%d\n", d.info().forcedWrites ? 1 : 0);
        die();
      }
    });
  openFile(d, file);
  if (engine == "config") {
    dbcheck::ConfigUpgradeOptions o;
    o.programFolder = args.value(4);
    dbcheck::UpgradeConfigDatabase(d, nullptr, QString(), o);
  } else {
    dbcheck::PatientUpgradeOptions o;
    o.log = [](const dbcheck::UpgradeLogEntry&) {};
    dbcheck::UpgradePatientFile(&d, nullptr, o);
  }
  d.close();
  return step.isEmpty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  try {
    if (args.value(0) == "first-start") return firstStart(args.value(1), args.value(2));
    if (args.value(0) == "upgrade") return upgrade(args.mid(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::fprintf(stderr, "uso: lmdbcheck_child first-start CARTELLA [MOMENTO] | upgrade config|patient FILE ...\n");
  return 2;
}
