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
#include "DMMain.h"
#include "Folders.h"
#include "IniFile.h"
#include "Ipc.h"
#include "ScriptedPrompter.h"
#include "SplashHttp.h"
#include "TestSupport.h"
#include "UserRegistry.h"

class TDMClt;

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

  void SetUp() override;
  void TearDown() override;

  QString configPath() const { return bin + "/database/CONFIG.GDB"; }
  // This folder's configuration database through one connection kept for the test
  // (closed at the end and when a fixture is installed). Tests of the invoice numbering,
  // whose gap rule sees every other attachment, use it only until the data module starts.
  cfgtest::KeptConfig configDb{[this] { return configPath(); }};
  // A copy of a configuration database fixture as this folder's CONFIG.GDB, with the
  // ingredient database a start-up makes beside it (cfgtest::placeInciBeside).
  void installConfig(const QString& fixture) {
    configDb.close();
    ASSERT_TRUE(QFile::copy(fixture, configPath()));
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
    cfgtest::placeInciBeside(configPath());
  }
  // Table DB of this folder's configuration database lists these local files
  // for view "0", in order.
  void listFiles(const QStringList& paths) {
    cfgtest::Conn c(configPath());
    listFilesThrough(c, paths);
  }
  // listFiles on a connection of the caller's (a cfgtest::Conn or configDb).
  template <class Connection>
  static void listFilesThrough(Connection& c, const QStringList& paths) {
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
  static void waitForStartup(TDMClt& dm);
  bool shown(const QString& part) const {
    for (const QString& s : prompter.texts())
      if (s.contains(part)) return true;
    return false;
  }
  std::string promptTexts() const { return prompter.texts().join("\n").toStdString(); }
};

}  // namespace dmtest
