#pragma once
// A program folder of the stock program's own for each test: a new configuration
// database as database/CONFIG.GDB, a stock file at the version asked for named by
// config.ini [Database Mag], per-user folders and a scripted prompter that
// acknowledges message boxes. Operators "AB" (password "Segreta" hashed) and
// "cd" (clear " Chiara ") are listed; the stock section opens without a password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/StockFixtures.h"
#include "../DMClt.h"  // the stock program's configuration module (stock::TDMClt)
#include "Folders.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "ScriptedPrompter.h"
#include "StockDataModules.h"
#include "TestSupport.h"

namespace stocktest {

class StockTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString bin;
  ui::ScriptedPrompter prompter;

  void SetUp() override {
    const QString realBin = settings::programFolder();
    bin = tmp.file("bin");
    QDir().mkpath(bin + "/database");
    for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
      if (f.suffix() == "txt" || f.fileName().startsWith("liblm")) QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
    settings::setProgramFolder(bin);
    settings::setUserConfigFolder(tmp.file("home"));
    settings::setUserDataFolder(tmp.file("data"));
    prompter.setAcknowledgeBoxes(true);
    copy(cfgtest::newDatabase(), configPath());
    cfg("delete from OPERATORI");
    // One hash a process: hashing is slow by design (some 64 MB and 0.1 s a call).
    static const QString segreta = PasswordHash("Segreta");
    cfg(QString("insert into OPERATORI (SIGLA, DESCRIZIONE, PWD) values ('AB', 'Anna Bianchi', '%1')").arg(segreta));
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, PWD) values ('cd', 'Carlo Dini', ' Chiara ')");
    useStockFile(stockFile());
    stock::CurrentOperator().clear();
    stock::CurrentDestination().clear();
  }
  void TearDown() override {
    stock::FreeStockDataModules();
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
    settings::setUserDataFolder(QString());
  }

  static void copy(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  }
  QString configPath() const { return bin + "/database/CONFIG.GDB"; }
  // A copy of the stock fixture at version (made once per test and version).
  QString stockFile(int version = dbcheck::StockCurrentVersion, const QString& name = QString()) {
    const QString path = tmp.file(name.isEmpty() ? QString("stock%1.fdb").arg(version) : name);
    if (!QFileInfo::exists(path)) copy(stocktest::database(version), path);
    return path;
  }
  void useStockFile(const QString& path) {
    settings::IniFile ini(bin + "/config.ini");
    ini.WriteString("Database Mag", "File", path);
  }
  void cfg(const QString& sql) {
    cfgtest::Conn c(configPath());
    c.exec(sql);
  }
  void stockSql(const QString& sql, const QString& path = QString()) {
    stocktest::Conn c(path.isEmpty() ? stockFile() : path);
    c.exec(sql);
  }
  void section(const QString& stored, const QString& active = "1") {
    cfg(QString("update PWD set PWD = '%1', ATTIVA = '%2' where SEZIONE = 13").arg(stored, active));
  }
};

}  // namespace stocktest
