// Upgrades killed at chosen moments (a child process that dies right after a
// given statement, as a crash or a `kill -9` would) and run again: the file
// ends with the same metadata and rows as after an upgrade never interrupted.
// Upgrades run without forced writes: a killed one leaves the file at the last
// step it finished, and the file's next opening has them on again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <functional>
#include <memory>
#include <vector>

#include "ConfigFixtures.h"
#include "PatientTestFixtures.h"
#include "TestSupport.h"

namespace {

struct Kill {
  const char* step;
  const char* statement;  // the process dies right after the first statement containing this
  const char* version;    // the version the file reads afterwards: the last step finished
};

struct Run {
  bool died = false;
  QString output;
};

std::unique_ptr<QProcess> startUpgrade(const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  p->setProgram(QCoreApplication::applicationDirPath() + "/lmdbcheck_child");
  p->setArguments(QStringList{"upgrade"} + args);
  p->start();
  EXPECT_TRUE(p->waitForStarted(10000)) << p->errorString().toStdString();
  return p;
}

// Runs the programs at once and waits for them all.
std::vector<Run> runAll(const std::vector<QStringList>& argsOfEach) {
  std::vector<std::unique_ptr<QProcess>> running;
  for (const QStringList& a : argsOfEach) running.push_back(startUpgrade(a));
  std::vector<Run> runs;
  for (auto& p : running) {
    EXPECT_TRUE(p->waitForFinished(300000));
    Run r;
    r.died = p->exitStatus() == QProcess::CrashExit;
    if (!r.died)
      EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString() << " " << p->arguments().join(' ').toStdString();
    r.output = QString::fromUtf8(p->readAllStandardOutput());
    runs.push_back(r);
  }
  return runs;
}

QString versionOf(const QString& engine, cfgtest::Conn& c) {
  return engine == "config" ? c.version() : dbcheck::readPatientFileVersion(&c.db, &c.tr);
}

// Every file killed at its moment, then upgraded again; each must equal the
// file upgraded without interruption (the first one).
void killAndResume(const QString& engine, const std::function<QString()>& freshFile, const std::vector<Kill>& kills,
                   const QString& programFolder = QString()) {
  std::vector<QString> files;
  for (size_t i = 0; i <= kills.size(); ++i) files.push_back(freshFile());
  std::vector<QStringList> first{{engine, files[0]}};
  for (size_t i = 0; i < kills.size(); ++i)
    first.push_back({engine, files[i + 1], kills[i].step, kills[i].statement, programFolder});
  if (!programFolder.isEmpty()) first[0] << "" << "" << programFolder;
  const std::vector<Run> killed = runAll(first);
  ASSERT_FALSE(killed[0].died);
  for (size_t i = 0; i < kills.size(); ++i) {
    SCOPED_TRACE(std::string(kills[i].step) + " after " + kills[i].statement);
    ASSERT_TRUE(killed[i + 1].died);
    // Killed without forced writes; the file opens at the last step finished, with them.
    EXPECT_TRUE(killed[i + 1].output.contains("forced-writes=0")) << killed[i + 1].output.toStdString();
    cfgtest::Conn reopened(files[i + 1]);
    EXPECT_TRUE(reopened.db.info().forcedWrites);
    EXPECT_EQ(versionOf(engine, reopened), kills[i].version);
  }
  {
    cfgtest::Conn whole(files[0]);
    EXPECT_TRUE(whole.db.info().forcedWrites);  // on again after an upgrade that ended
  }

  std::vector<QStringList> again;
  for (size_t i = 0; i < kills.size(); ++i) {
    again.push_back({engine, files[i + 1]});
    if (!programFolder.isEmpty()) again.back() << "" << "" << programFolder;
  }
  for (const Run& r : runAll(again)) ASSERT_FALSE(r.died);

  cfgtest::Conn whole(files[0]);
  const QStringList meta = cfgtest::metadataDump(whole), data = cfgtest::dataDump(whole);
  for (size_t i = 0; i < kills.size(); ++i) {
    SCOPED_TRACE(std::string(kills[i].step) + " after " + kills[i].statement);
    cfgtest::Conn resumed(files[i + 1]);
    const QStringList m = cfgtest::metadataDump(resumed), d = cfgtest::dataDump(resumed);
    for (const QString& l : d)
      EXPECT_TRUE(data.contains(l)) << "only after the interrupted upgrade: " << l.toStdString();
    for (const QString& l : data)
      EXPECT_TRUE(d.contains(l)) << "lost by the interrupted upgrade: " << l.toStdString();
    EXPECT_EQ(resumed.version(), whole.version());
    EXPECT_EQ(m, meta);
    EXPECT_EQ(db::metadataDump(&resumed.db), db::metadataDump(&whole.db));
  }
}

}  // namespace

TEST(UpgradeKilled, ConfigurationUpgradeResumesToTheSameFile) {
  lmtest::TempDir program;
  cfgtest::copyBinFile("newConfigImplant.txt", program.path());
  QFile ini(program.file("config.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Fatturazione]\nBloccaNoCF=1\n");
  ini.close();
  auto freshFile = [] {
    const QString path = cfgtest::oldDatabase(0);
    cfgtest::Conn c(path);
    c.exec("UPDATE IMP_CLINICA SET CODICIDEF = 'CODICI', SFONDOGRAFICO = 'adulto'");
    c.exec("INSERT INTO TIPICARTELLE (SIGLA, DESCRIZIONE) VALUES ('OD', 'Odontoiatria')");
    c.exec("INSERT INTO DOCUMENTI (ID, DESCRIZIONE, TIPO) VALUES (1, 'Lettera', 1)");
    c.exec("INSERT INTO DOCUMENTI (ID, DESCRIZIONE, TIPO) VALUES (2, 'Ricetta', 0)");
    for (int id : {9, 3, 7}) c.exec(QString("INSERT INTO SIMBOLI (SIMB_ID, NOME) VALUES (%1, 'S%1')").arg(id));
    return path;
  };
  killAndResume("config", freshFile,
                {
                    {"pre-102", "COMMENT ON TABLE DB IS '102'", "102"},  // the version, then the folder types
                    {"pre-102", "CREATE TABLE LISTINODEF", ""},         // the table, then its rows
                    {"102", "CREATE TABLE SUFFISSIAN", "102"},
                    {"114", "ALTER TABLE DOCUMENTI ALTER TIPO TO STAMPA", "114"},  // renamed, not yet labelled
                    {"119", "renumber SIMBOLI from 10000", "119"},                 // between the two passes
                    {"139", "ADD BLOCCANOCF", "139"},                              // the column, then config.ini's value
                },
                program.path());
}

TEST(UpgradeKilled, PatientUpgradeResumesToTheSameFile) {
  auto freshFile = [] {
    const QString path = pattest::fileAt(118);
    auto d = pattest::open(path);
    dbcheck::FillPatientFile(d.get(), 20, 200);
    d->close();
    return path;
  };
  killAndResume("patient", freshFile,
                {
                    {"119", "update cartelle set mod_sconto", "118"},          // the data and the version, together
                    {"126", "update cartelle set imp_escluse", "125"},         // a data fix waiting for the step's commit
                    {"134", "update impostazioni set versione = 134", "133"},  // the version, not yet committed
                    {"147", "update contab set no_ts", "146"},
                });
}
