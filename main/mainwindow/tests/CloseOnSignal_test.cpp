// SIGTERM and SIGINT close the running program the way File > Esci does. The
// program itself runs as a child on a program folder of the test's own (a copy of
// LumetraZirc beside links to the build's libraries), is sent the signal once its
// start-up has ended, and must end by itself with a clean exit, having saved its
// window state and released its window registration.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>

#include "DataModuleFixture.h"

namespace {

class CloseOnSignal : public dmtest::DataModuleTest {
protected:
  // Starts the program and waits for the end of its start-up (its own line on stderr).
  bool startProgram(QProcess& p, QString& err) {
    const QString exe = bin + "/LumetraZirc";
    if (!QFile::exists(exe) && !QFile::copy(realBin + "/LumetraZirc", exe)) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LM_CONFIG_HOME", tmp.file("home"));
    env.insert("LM_DATA_HOME", tmp.file("data"));
    env.insert("LM_IPC_DIR", tmp.file("ipc"));
    env.remove("LM_QUIT_AFTER_STARTUP");
    p.setProcessEnvironment(env);
    p.start(exe, {});
    if (!p.waitForStarted(20000)) return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
      p.waitForReadyRead(100);
      err += QString::fromLocal8Bit(p.readAllStandardError());
      if (err.contains("Avvio: fine della continuazione")) return true;
    }
    return false;
  }
};

TEST_F(CloseOnSignal, TermAndIntCloseAsFileEsci) {
  installConfig(cfgtest::newDatabase());
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    {
      settings::UserRegistry r;  // the window writes its toolbar state when it closes
      if (r.OpenKey("software\\quor software\\lumetra\\Toolbars", false)) r.DeleteValue("State");
    }
    QProcess p;
    QString err;
    ASSERT_TRUE(startProgram(p, err)) << err.toStdString();
    const qint64 pid = p.processId();
    ASSERT_EQ(::kill(pid_t(pid), sig), 0);
    const bool ended = p.waitForFinished(30000);
    if (!ended) p.kill();
    p.waitForFinished(5000);
    err += QString::fromLocal8Bit(p.readAllStandardError());
    ASSERT_TRUE(ended) << "still running after the signal\n" << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // The path of File > Esci: the window's state written, the reason logged.
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("software\\quor software\\lumetra\\Toolbars", false));
    EXPECT_FALSE(r.ReadBinaryData("State").isEmpty());
    QFile log(bin + "/lumetra.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(QString("Chiusura richiesta dal sistema (segnale %1)").arg(sig).toUtf8()));
    // Its window registration is released: a killed program leaves it behind.
    EXPECT_TRUE(QDir(tmp.file("ipc")).entryList({QString("p%1.*").arg(pid)}).isEmpty());
  }
}

}  // namespace
