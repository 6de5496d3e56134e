#pragma once
// What the maintenance program's tests share: a program folder of the test's
// own (config.ini written by the test, every other file of the real program
// folder linked in), the support FTP server with the support account, and a
// second program serving a main-program window.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "FtpTestServer.h"
#include "IniFile.h"
#include "Folders.h"
#include "SupportTransfer.h"
#include "TestSupport.h"

namespace fixtest {

// config.ini beside the program is the test's; scripts and libraries are the
// build's. Fixture files must be taken before one is made (their fingerprint
// reads the real program folder).
class ProgramFolder {
public:
  ProgramFolder() {
    const QDir real(settings::programFolder());
    for (const QString& f : real.entryList(QDir::Files))
      if (f.compare(QLatin1String("config.ini"), Qt::CaseInsensitive) != 0)
        QFile::link(real.filePath(f), m_dir.file(f));
    settings::setProgramFolder(m_dir.path());
  }
  ~ProgramFolder() { settings::setProgramFolder(QString()); }
  QString path() const { return m_dir.path(); }
  void config(const QString& section, const QString& key, const QString& value) {
    settings::IniFile(m_dir.file("config.ini")).WriteString(section, key, value);
  }

private:
  lmtest::TempDir m_dir;
};

template <typename Pred> bool spinUntil(Pred done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// The support server: the support account, its folder, and settings aimed at it
// with a temporary folder and a desktop of the test's own.
struct SupportServer {
  lmtest::FtpTestServer ftp;
  lmtest::TempDir temp, desktop;
  bool start() {
    if (!lmtest::FtpTestServer::available()) return false;
    if (!ftp.start(QString::fromLatin1(fixformato::kSupportUser), QString::fromLatin1(fixformato::kSupportPassword)))
      return false;
    return QDir().mkpath(folder());
  }
  QString folder() const { return ftp.root() + QString::fromLatin1(fixformato::kSupportFolder); }
  fixformato::SupportSettings settings() const {
    fixformato::SupportSettings s;
    s.host = ftp.host();
    s.port = ftp.port();
    s.email = QStringLiteral("assistenza@example.test");
    s.tempFolder = temp.path();
    s.desktopFolder = desktop.path();
    s.timeouts.connectMs = 5000;
    s.timeouts.totalMs = 15000;
    return s;
  }
};

// A second program of the session serving a window of class TLumetraeWnd
// until WM_CLOSE (platform/ipc's test peer).
class MainProgramPeer {
public:
  explicit MainProgramPeer(const QString& sessionFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LM_IPC_DIR"), sessionFolder);
    m_p.setProcessEnvironment(env);
    m_p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lmipc_peer"),
              {QStringLiteral("serve"), QStringLiteral("TLumetraeWnd")});
  }
  ~MainProgramPeer() {
    if (m_p.state() != QProcess::NotRunning) {
      m_p.kill();
      m_p.waitForFinished(5000);
    }
  }
  bool ready() {
    return m_p.waitForStarted(10000) && spinUntil([&] { return m_p.canReadLine(); }) &&
           m_p.readLine().startsWith("READY ");
  }
  bool running() const { return m_p.state() != QProcess::NotRunning; }
  bool waitForExit() { return spinUntil([&] { return !running(); }, 5000); }

private:
  QProcess m_p;
};

}  // namespace fixtest
