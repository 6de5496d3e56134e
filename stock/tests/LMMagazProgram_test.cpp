// The program itself, run as a child on a program folder of the test's own (a
// copy of LMMagaz beside links to the build's libraries and texts): any number of
// arguments but two ends it before any window or connection, saying how to start it;
// SIGTERM and SIGINT close it as "Esci".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>

#include "../rules/tests/StockFixture.h"

namespace {

class LMMagazProgram : public stocktest::StockTest {
protected:
  bool start(QProcess& p, const QStringList& args) {
    const QString exe = bin + "/LMMagaz";
    if (!QFile::exists(exe) && !QFile::copy(QCoreApplication::applicationDirPath() + "/LMMagaz", exe)) return false;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("LM_CONFIG_HOME", tmp.file("home"));
    e.insert("LM_DATA_HOME", tmp.file("data"));
    e.remove("LM_QUIT_AFTER_STARTUP");
    p.setProcessEnvironment(e);
    p.start(exe, args);
    return p.waitForStarted(20000);
  }
};

TEST_F(LMMagazProgram, OnlyTwoArgumentsStartIt) {
  for (const QStringList& args : {QStringList{}, QStringList{"1"}, QStringList{"1", "0", "AB"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess p;
    ASSERT_TRUE(start(p, args));
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_FALSE(err.contains("avviato"));
    EXPECT_TRUE(err.contains("LMMagaz 1 0")) << err.toStdString();
  }
}

TEST_F(LMMagazProgram, TermAndIntCloseAsEsci) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    QProcess p;
    ASSERT_TRUE(start(p, {"1", "0"}));
    QString err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && p.state() == QProcess::Running && !err.contains("LMMagaz: avviato")) {
      p.waitForReadyRead(100);
      err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    ASSERT_TRUE(err.contains("LMMagaz: avviato")) << err.toStdString();
    ASSERT_EQ(::kill(pid_t(p.processId()), sig), 0);
    const bool ended = p.waitForFinished(30000);
    if (!ended) p.kill();
    p.waitForFinished(5000);
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
  }
}

}  // namespace
