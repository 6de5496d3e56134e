/*
 * Exercises the settings store TGoggleSync: the defaults of a new store, the round trip through
 * ScriviFile, the answer to unreadable content, the lock file and the authorisation text. Each
 * test builds the store on a path in a fresh temporary folder, which is also the current folder
 * while the test runs, because the lock is looked up there. Setters change the object in memory,
 * and a second object built on the same path shows what reached the disk.
 */
#include "GoggleSync.h"

#include "FileCrypt.h"
#include "Folders.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

// Runs the test in a temporary current folder (lock and token files live there).
class lmfoundation_GoggleSync : public ::testing::Test {
protected:
  void SetUp() override {
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
  }
  void TearDown() override { QDir::setCurrent(m_old); }
  QString file() const { return m_dir.file("GoggleSync.cpd"); }
  lmtest::TempDir m_dir;
  QString m_old;
};

}  // namespace

TEST_F(lmfoundation_GoggleSync, FreshStoreAnswersDefaults) {
  TGoggleSync s(file());
  EXPECT_EQ(s.TimerSync(), 15);
  EXPECT_EQ(s.ModCanc(), 1);
  EXPECT_EQ(s.MetodoSync(), 0);
  EXPECT_EQ(s.Tempo(), 0);
  EXPECT_FALSE(s.OPWhere());
  EXPECT_TRUE(s.FileList().isEmpty() && s.User().isEmpty() && s.Password().isEmpty());
  EXPECT_FALSE(s.Damaged());
}

TEST_F(lmfoundation_GoggleSync, SettingsSurviveSavingAndOnlySaving) {
  {
    TGoggleSync s(file());
    s.SetFileList("srv:D:\\agenda\\AG1.GDB\nD:\\agenda\\AG2.GDB");
    s.SetMetodoSync(1);
    s.SetTimerSync(7);
    s.SetUser("studio@example.com");
    // Markup characters on purpose: the settings document is XML, so a value written without
    // escaping would not come back as it was set.
    s.SetPassword("segreta <&>");
    s.SetTempo(3);
    s.SetModCanc(0);
    s.SetOPWhere(true);
    s.ScriviFile();
    s.SetTimerSync(3);  // not saved
  }
  // A second object on the same path has only the file to read, so it answers the saved 7 and not
  // the later 3.
  TGoggleSync s(file());
  EXPECT_EQ(s.FileList().split('\n'), QStringList({"srv:D:\\agenda\\AG1.GDB", "D:\\agenda\\AG2.GDB"}));
  EXPECT_EQ(s.MetodoSync(), 1);
  EXPECT_EQ(s.TimerSync(), 7);
  EXPECT_EQ(s.User(), "studio@example.com");
  EXPECT_EQ(s.Password(), "segreta <&>");
  EXPECT_EQ(s.Tempo(), 3);
  EXPECT_EQ(s.ModCanc(), 0);
  EXPECT_TRUE(s.OPWhere());
  // The flag is stored as a word, not as 0 or 1.
  EXPECT_EQ(s.readText("OPWhere", ""), "True");
}

TEST_F(lmfoundation_GoggleSync, DamagedFileAndBadValuesGiveDefaults) {
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Sincro><TimerSync>5</TimerSync></Sincro>");  // not enciphered
  f.close();
  TGoggleSync damaged(file());
  EXPECT_TRUE(damaged.Damaged());
  // Damaged content is not used even in part: the 5 that can be read in the clear text is ignored
  // and the default 15 comes back.
  EXPECT_EQ(damaged.TimerSync(), 15);

  // Enciphered, but not the settings document.
  TFileCrypt::ScriviFile(file(), QByteArray("not xml"));
  EXPECT_TRUE(TGoggleSync(file()).Damaged());

  TGoggleSync s(file());
  // writeText stores raw text, so it can hold words the typed setters would not produce; the typed
  // getters then fall back to 15 and false.
  s.writeText("TimerSync", "dieci");
  s.writeText("OPWhere", "forse");
  EXPECT_EQ(s.TimerSync(), 15);
  EXPECT_FALSE(s.OPWhere());
  s.ScriviFile();
  // Saving replaced the unreadable content. Damaged() speaks of the document as a whole, not of
  // odd values inside it.
  EXPECT_FALSE(TGoggleSync(file()).Damaged());
}

TEST_F(lmfoundation_GoggleSync, LockFileInTheCurrentFolder) {
  TGoggleSync s(file());
  EXPECT_FALSE(s.Lock());
  s.SetLock(true);
  EXPECT_TRUE(QFile::exists(QDir::current().filePath("GoggleSync.pid")));
  EXPECT_TRUE(s.Lock());
  s.SetLock(false);
  EXPECT_FALSE(s.Lock());

  // A lock left from yesterday is stale.
  s.SetLock(true);
  QFile f(QDir::current().filePath("GoggleSync.pid"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Qt sets a file time only through an open file, and ReadWrite opens it without emptying it.
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  f.close();
  // Asking is enough to clear a stale lock: Lock() answers false and the file is gone afterwards.
  EXPECT_FALSE(s.Lock());
  EXPECT_FALSE(QFile::exists(f.fileName()));
}

// The token file is the one beside the program, which the calendar engine writes, not the current folder's.
TEST_F(lmfoundation_GoggleSync, AuthorisationTextFromTheTokenFile) {
  lmtest::TempDir program;
  settings::setProgramFolder(program.path());
  TGoggleSync s(file());
  EXPECT_TRUE(s.FOAth().isEmpty());
  settings::IniFile(QDir::current().filePath("SyncGoogle.ini")).WriteString(TGoggleSync::ComputerSection(), "Utente", "x");
  EXPECT_TRUE(s.FOAth().isEmpty());
  settings::IniFile ini(program.file("SyncGoogle.ini"));
  ini.WriteString("ALTRO-PC", "Utente", "altro@example.com");
  EXPECT_TRUE(s.FOAth().isEmpty());
  // The section is spelled out as the host name cut to 31 characters instead of taken from
  // ComputerSection(), so the naming rule is checked too.
  ini.WriteString(QSysInfo::machineHostName().left(31), "Utente", "studio@example.com");
  EXPECT_EQ(s.FOAth(), "Autorizzazione richiesta per studio@example.com");
  settings::setProgramFolder(QString());
}
