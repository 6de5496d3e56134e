#pragma once
// The program's folder of a data-module test. Each test gets a folder of its
// own as "the program's folder" (its own config.ini and database folder, links
// to the build's scripts, texts, conversion module and libraries), its own
// per-user folders and ipc session, a scripted prompter that acknowledges
// message boxes, and a count of application ends instead of the end itself.
// The cloud promotion window is kept from showing at start-up (its per-user
// value exists): a test that wants it calls AllowCloudAdvert().
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "DMClt.h"
#include "DMMain.h"
#include "Folders.h"
#include "IniFile.h"
#include "Ipc.h"
#include "ScriptedPrompter.h"
#include "SplashHttp.h"
#include "TestSupport.h"
#include "UserRegistry.h"

namespace dmtest {

// Runs act on the modal dialog of that class as soon as it is shown.
template <class Dlg>
void whenShown(std::function<void(Dlg&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<Dlg*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*d);
    }
  });
  timer->start();
}

class DataModuleTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString bin, realBin;
  ui::ScriptedPrompter prompter;
  int terminated = 0;

  void SetUp() override {
    realBin = settings::programFolder();
    bin = tmp.file("bin");
    QDir().mkpath(bin + "/database");
    for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
      if (f.suffix() == "txt" || f.fileName() == "libLMFileConvert.so" || f.fileName().startsWith("liblm"))
        QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
    // The stock questionnaire a practice starts with: a copy, as tests export over it.
    QFile::copy(realBin + "/ImpAnamnesi.xml", bin + "/ImpAnamnesi.xml");
    settings::setProgramFolder(bin);
    settings::setUserConfigFolder(tmp.file("home"));
    settings::setUserDataFolder(tmp.file("data"));
    ipc::SetSessionFolder(tmp.file("ipc"));
    prompter.setAcknowledgeBoxes(true);
    TDMClt::ApplicationTerminate = [this] { ++terminated; };
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(SplashCloudKey), true)) r.WriteBool(QString::fromLatin1(SplashCloudValue), true);
    // No start window: the chart window it opens by default would open the chart's
    // datasets and ask section passwords before a test sets them up. A test of the
    // start window writes its own code.
    if (r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon"), true))
      r.WriteInteger(QStringLiteral("GoTo"), 0);
    UnitStartup();
  }
  void TearDown() override {
    // A promotion window left open would outlive the test's folders.
    if (TSplashHttpFrm* w = SplashHttpFrm()) delete w;
    UnitShutdown();
    TDMClt::ApplicationTerminate = nullptr;
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
    settings::setUserDataFolder(QString());
    ipc::SetSessionFolder(QString());
  }

  QString configPath() const { return bin + "/database/CONFIG.GDB"; }
  // A copy of a configuration database fixture as this folder's CONFIG.GDB.
  void installConfig(const QString& fixture) {
    ASSERT_TRUE(QFile::copy(fixture, configPath()));
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
  }
  // Table DB of this folder's configuration database lists these local files
  // for view "0", in order.
  void listFiles(const QStringList& paths) {
    cfgtest::Conn c(configPath());
    c.exec("delete from DB");
    for (int i = 0; i < paths.size(); ++i)
      c.exec(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                     "('', 0, '%1', 'SYSDBA', 'masterkey', '0', %2, '0')")
                 .arg(paths[i])
                 .arg(i + 1));
  }
  // Writable copies of data-file fixtures in this folder, listed as by listFiles; their paths.
  QStringList listCopiesOf(const QStringList& fixtures) {
    QStringList copies;
    for (const QString& f : fixtures) {
      const QString copy = tmp.file(QFileInfo(f).fileName() + QString::number(copies.size()));
      QFile::copy(f, copy);
      QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
      copies << copy;
    }
    listFiles(copies);
    return copies;
  }
    void ini(const QString& section, const QString& key, const QString& value) {
    settings::IniFile(bin + "/config.ini").WriteString(section, key, value);
  }
  // The promotion window shows at start-up again.
  void AllowCloudAdvert() {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(SplashCloudKey), false)) r.DeleteValue(QString::fromLatin1(SplashCloudValue));
  }
  // Runs the message loop until the data module's configuration thread has ended.
  static void waitForStartup(TDMClt& dm) {
    QElapsedTimer t;
    t.start();
    while (dm.ConfigThreadRunning() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(dm.ConfigThreadRunning());
    QCoreApplication::processEvents();
  }
  bool shown(const QString& part) const {
    for (const QString& s : prompter.texts())
      if (s.contains(part)) return true;
    return false;
  }
  std::string promptTexts() const { return prompter.texts().join("\n").toStdString(); }
};

}  // namespace dmtest
