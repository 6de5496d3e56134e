// Four workstations starting together on a new installation: four copies of the
// program, each in a program folder of its own with its own config.ini, per-user
// folders and window session, all pointing at the same new configuration database
// and patient data file on the Firebird server on loopback, started 0 to 2 s
// apart and closed by themselves at the end of the start-up
// (LM_QUIT_AFTER_STARTUP). Every one must get there: no abort, no box left open
// (an error box would keep the program waiting), and the seed rows they all
// write on a new database stored once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>

#include "EventWait.h"
#include "ServerFiles.h"
#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "dbNameUtils.h"

namespace {

class CrowdStart : public dmtest::DataModuleTest {};

TEST_F(CrowdStart, FourProgramsOnNewFilesAllReachTheEndOfTheStartUp) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  const QString host = QString("%1/%2").arg(s.host).arg(s.port);
  auto connect = [&](db::Database& d, const QString& path) {
    d.setDatabaseName(s.connectionString(QFileInfo(path).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.setSqlDialect(1);
    d.open();
  };
  auto scalar = [&](const QString& path, const QString& sql) {
    db::Database d;
    connect(d, path);
    db::Query q(&d, d.defaultTransaction());
    q.setSQL(sql);
    return q.scalar();
  };

  const int rounds = qEnvironmentVariableIntValue("LM_CROWD_ROUNDS") > 0 ? qEnvironmentVariableIntValue("LM_CROWD_ROUNDS") : 3;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(QString("giro %1").arg(round).toStdString());
    // New files on the server for this round: the configuration database lists the patient file.
    const QString tag = QString("%1_%2").arg(QCoreApplication::applicationPid()).arg(round);
    auto onServer = [&](const QString& source, const QString& name) {
      const QString path = lmtest::copyToServer(s, source, name + tag + ".gdb");
      EXPECT_FALSE(path.isEmpty());
      return path;
    };
    const QString config = onServer(cfgtest::newDatabase(), "crowdcfg");
    const QString patients = onServer(pattest::newFile(), "crowdpaz");
    {
      db::Database d;
      connect(d, config);
      d.executeImmediate("delete from DB");
      d.executeImmediate(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                                 "('%1', 0, '%2', 'SYSDBA', '%3', '0', 1, '0')")
                             .arg(host, patients, s.password));
    }
    // Offsets 0 to 2 s, drawn anew each round (some rounds start them nearly together).
    QList<int> offsets{0};
    for (int i = 1; i < 4; ++i) offsets << int(QRandomGenerator::global()->bounded(2001));
    std::sort(offsets.begin(), offsets.end());

    std::vector<std::unique_ptr<QProcess>> programs;
    QElapsedTimer clock;
    clock.start();
    for (int w = 0; w < 4; ++w) {
      const QString folder = tmp.file(QString("r%1-ws%2").arg(round).arg(w));
      const QString programBin = folder + "/bin";
      QDir().mkpath(programBin);
      for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
        if (f.fileName() != "config.ini" && !f.fileName().endsWith(".log") && f.fileName() != "LumetraZirc")
          QFile::link(f.absoluteFilePath(), programBin + "/" + f.fileName());
      // A copy: the program's folder is where its executable lies, links resolved.
      ASSERT_TRUE(QFile::copy(realBin + "/LumetraZirc", programBin + "/LumetraZirc"));
      settings::IniFile cfg(programBin + "/config.ini");
      cfg.WriteString("Database", "host", host);
      cfg.WriteString("Database", "File", config);
      cfg.WriteString("Database", "User", "SYSDBA");
      cfg.WriteString("Database", "pwd", s.password);
      lmtest::processEventsUntil([&] { return clock.elapsed() >= offsets[w]; }, 600000);
      auto p = std::make_unique<QProcess>();
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("QT_QPA_PLATFORM", "offscreen");
      env.insert("LM_QUIT_AFTER_STARTUP", "1");
      env.insert("LM_CONFIG_HOME", folder + "/home");
      env.insert("LM_DATA_HOME", folder + "/data");
      env.insert("LM_IPC_DIR", folder + "/ipc");
      p->setProcessEnvironment(env);
      p->setProcessChannelMode(QProcess::MergedChannels);
      p->start(programBin + "/LumetraZirc", {});
      ASSERT_TRUE(p->waitForStarted(20000));
      programs.push_back(std::move(p));
    }
    for (int w = 0; w < 4; ++w) {
      QProcess& p = *programs[size_t(w)];
      // A program may have ended while the others were being started.
      const bool ended = p.state() == QProcess::NotRunning || p.waitForFinished(120000);
      if (!ended) p.kill();
      p.waitForFinished(5000);
      const QString out = QString::fromLocal8Bit(p.readAll());
      const QString folder = tmp.file(QString("r%1-ws%2").arg(round).arg(w));
      QFile log(folder + "/bin/messaggi.log");
      const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
      SCOPED_TRACE(QString("postazione %1 (partita dopo %2 ms)\n%3\nmessaggi.log:\n%4")
                       .arg(w)
                       .arg(offsets[w])
                       .arg(out, logText)
                       .toStdString());
      EXPECT_TRUE(ended) << "still running (a box waiting for an answer?)";
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p.exitCode(), 0);
      EXPECT_TRUE(out.contains("Avvio: fine della continuazione") && !out.contains("(interrotta)"));
      EXPECT_FALSE(logText.contains("Errore non gestito"));
    }
    // What they all seeded is there once.
    EXPECT_EQ(scalar(config, "select count(*) from IMP_MODULE where ID = 27").toInt(), 1);
    // The stock questionnaire: imported by one of them, the others waited and left it.
    EXPECT_GT(scalar(config, "select count(*) from IMP_MODULE where TIPO1 = 'Anamnesi'").toInt(), 0);
    EXPECT_EQ(scalar(config, "select count(*) - count(distinct ID) from IMP_MODULE").toInt(), 0);
    EXPECT_GT(scalar(config, "select count(*) from ICONE_AN").toInt(), 0);
    EXPECT_EQ(scalar(config, "select count(*) - count(distinct SIGLA) from ICONE_AN").toInt(), 0);
    EXPECT_EQ(scalar(patients, "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                               "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'IMPOSTAZIONI' "
                               "and rf.RDB$FIELD_NAME = 'PASSWD'")
                  .toInt(),
              128);
  }
}

}  // namespace
