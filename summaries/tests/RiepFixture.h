#pragma once
// A program folder of the summaries program's own for each test: a copy of a new
// configuration database as database/CONFIG.GDB (no config.ini: the embedded
// default), the program's texts, per-user folders, an ipc session and a scripted
// prompter that acknowledges message boxes. The start day is fixed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "Folders.h"
#include "PasswordHash.h"
#include "../../dbcheck/tests/PatientTestFixtures.h"
#include "QsLocale.h"
#include "ScriptedPrompter.h"
#include "Session.h"
#include "TestSupport.h"

namespace rieptest {

// Sunday 15 March 2026.
inline const QDate kStartDay(2026, 3, 15);

class RiepTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QString bin, realBin;
  ui::ScriptedPrompter prompter;

  void SetUp() override {
    realBin = settings::programFolder();
    bin = tmp.file("bin");
    QDir().mkpath(bin + "/database");
    for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
      if (f.suffix() == "txt" || f.fileName().startsWith("liblm")) QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
    settings::setProgramFolder(bin);
    settings::setUserConfigFolder(tmp.file("home"));
    settings::setUserDataFolder(tmp.file("data"));
    ipc::SetSessionFolder(tmp.file("ipc"));
    prompter.setAcknowledgeBoxes(true);
    LoadLanguageDll(QStringLiteral("LMRiep"));
    ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), configPath()));
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner);
    resetSections();
    cfg("delete from DB");
  }
  // Both sections open without a password unless a test says otherwise.
  void resetSections() {
    cfg("delete from PWD");
    cfg("insert into PWD (SEZIONE, DESCRIZIONE, PWD, ATTIVA) values (2, 'riepiloghi contabili', '', '0')");
    cfg("insert into PWD (SEZIONE, DESCRIZIONE, PWD, ATTIVA) values (4, 'anagrafiche', '', '0')");
  }
  void TearDown() override {
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
    settings::setUserDataFolder(QString());
    ipc::SetSessionFolder(QString());
  }

  QString configPath() const { return bin + "/database/CONFIG.GDB"; }
  void cfg(const QString& sql) {
    cfgtest::Conn c(configPath());
    c.exec(sql);
  }
  void section(int number, const QString& stored, bool active = true) {
    cfg(QString("update PWD set PWD = '%1', ATTIVA = '%2' where SEZIONE = %3")
            .arg(stored, active ? "1" : "0")
            .arg(number));
  }
  // A row of table DB: view, inactive flag, listed file password, host.
  void listFile(const QString& path, const QString& view = "0", const QString& inactive = "0",
                const QString& pwdfile = QString(), const QString& host = QString(), int order = 0) {
    cfg(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE, PWDFILE, "
                "LOGINFILEPROMPT) values ('%1', 0, '%2', 'SYSDBA', 'masterkey', '%3', %4, '%5', '%6', '1')")
            .arg(host, path, view)
            .arg(order)
            .arg(inactive, pwdfile));
  }
  // A patient data file with this access password (stored as given).
  static QString fileWithPassword(const QString& stored) {
    return pattest::newFileWith({QString("update IMPOSTAZIONI set PASSWD = '%1'").arg(stored)});
  }
};

}  // namespace rieptest
