// The program itself, run as a child on a program folder of the test's own (a copy
// of LMRiep beside links to the build's libraries and texts): fewer than two
// arguments end it before any window, saying how to start it; an unreachable configuration database ends
// it with the reason; SIGTERM and SIGINT close it as "Esci" (exit 0, the groups'
// state written, its window registration released).
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>

#include "RiepFixture.h"
#include "UserRegistry.h"

namespace {

class LMRiepProgram : public rieptest::RiepTest {
protected:
  QProcessEnvironment env() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("LM_CONFIG_HOME", tmp.file("home"));
    e.insert("LM_DATA_HOME", tmp.file("data"));
    e.insert("LM_IPC_DIR", tmp.file("ipc"));
    e.remove("LM_QUIT_AFTER_STARTUP");
    return e;
  }
  bool start(QProcess& p, const QStringList& args) {
    const QString exe = bin + "/LMRiep";
    if (!QFile::exists(exe) && !QFile::copy(realBin + "/LMRiep", exe)) return false;
    p.setProcessEnvironment(env());
    p.start(exe, args);
    return p.waitForStarted(20000);
  }
  // Waits for the end of the start (its line on standard error).
  static bool started(QProcess& p, QString& err) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && p.state() == QProcess::Running) {
      p.waitForReadyRead(100);
      err += QString::fromLocal8Bit(p.readAllStandardError());
      if (err.contains("LMRiep: avviato")) return true;
    }
    return false;
  }
};

TEST_F(LMRiepProgram, FewArgumentsAndUnreachableConfiguration) {
  for (const QStringList& args : {QStringList{}, QStringList{"1"}}) {
    QProcess p;
    ASSERT_TRUE(start(p, args));
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("LMRiep 1 0"));
  }
  QFile::rename(configPath(), configPath() + ".via");
  QProcess p;
  ASSERT_TRUE(start(p, {"1", "0"}));
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("Database di configurazione non raggiungibile"));
}

TEST_F(LMRiepProgram, TermAndIntCloseAsEsci) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    {
      settings::UserRegistry r;
      if (r.OpenKey("Software\\Quor Software\\Lumetra\\RiepContNavBar\\", false)) r.DeleteValue("dxNavBarRiepGroup1");
    }
    QProcess p;
    QString err;
    ASSERT_TRUE(start(p, {"1", "0", "OP"}));
    ASSERT_TRUE(started(p, err)) << err.toStdString();
    const qint64 pid = p.processId();
    ASSERT_EQ(::kill(pid_t(pid), sig), 0);
    const bool ended = p.waitForFinished(30000);
    if (!ended) p.kill();
    p.waitForFinished(5000);
    err += QString::fromLocal8Bit(p.readAllStandardError());
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("Software\\Quor Software\\Lumetra\\RiepContNavBar\\", false));
    EXPECT_TRUE(r.ValueExists("dxNavBarRiepGroup1"));
    EXPECT_TRUE(QDir(tmp.file("ipc")).entryList({QString("p%1.*").arg(pid)}).isEmpty());
  }
}

}  // namespace
