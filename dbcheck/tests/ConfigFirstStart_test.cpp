// First start: a configuration database and a patient data file made beside the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <memory>
#include <vector>

#include "ConfigFirstStart.h"
#include "ConfigFixtures.h"
#include "InciDatabase.h"
#include "StockFixtures.h"
#include "TestSupport.h"
#include "dbNameUtils.h"

using namespace dbcheck;

namespace {

// A program folder of its own holding the script files.
struct ProgramFolder {
  lmtest::TempDir dir;
  explicit ProgramFolder(const QStringList& skip = {}) {
    for (const QString& n : ConfigNewDatabaseScripts() + PatientDatabaseScripts() + StockNewDatabaseScripts())
      if (!skip.contains(n)) cfgtest::copyBinFile(n, dir.path());
    real = settings::programFolder();
    settings::setProgramFolder(dir.path());
  }
  ~ProgramFolder() { settings::setProgramFolder(QString()); }
  void writeIni(const QByteArray& text) {
    QFile f(dir.file("config.ini"));
    f.open(QIODevice::WriteOnly);
    f.write(text);
  }
  QString real;
};

// A program of the suite started as a child process (see tests/child).
std::unique_ptr<QProcess> startProgram(const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  p->setProgram(QCoreApplication::applicationDirPath() + "/lmdbcheck_child");
  p->setArguments(args);
  p->start();
  EXPECT_TRUE(p->waitForStarted(10000)) << p->errorString().toStdString();
  return p;
}

struct Ended {
  bool crashed = false;
  int code = -1;
  QString out, err;
};

Ended waitEnd(QProcess& p) {
  Ended e;
  EXPECT_TRUE(p.waitForFinished(180000)) << "still running";
  e.crashed = p.exitStatus() == QProcess::CrashExit;
  e.code = p.exitCode();
  e.out = QString::fromUtf8(p.readAllStandardOutput());
  e.err = QString::fromUtf8(p.readAllStandardError());
  return e;
}

QStringList databaseFolderFiles(const ProgramFolder& folder) {
  return QDir(folder.dir.file("database")).entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST(ConfigFirstStart, CreatesConfigurationAndPatientFile) {
  ProgramFolder folder;
  const auto r = EnsureConfigDatabase();
  ASSERT_TRUE(r.created);
  EXPECT_EQ(QFileInfo(r.configPath).absoluteFilePath(), QDir(folder.dir.path()).filePath("database/CONFIG.GDB"));
  EXPECT_TRUE(QFileInfo::exists(r.patientPath));
  {
    cfgtest::Conn c(r.configPath);
    EXPECT_EQ(c.version(), "157");
    EXPECT_EQ(c.scalar("select ATTIVA from PWD where SEZIONE = 0").toString(), "0");
    EXPECT_EQ(c.scalar("select POST_OP_FISSO from IMP_CLINICA where ID = 1").toString(), "0");
    EXPECT_EQ(c.rows("select SIGLA, NETBIOSNAME, ALERT from POSTAZIONI"),
              QStringList({"01|" + ComputerName() + "|1"}));
    EXPECT_EQ(c.rows("select FILEDB, VISTA from DB"), QStringList({"pazienti.gdb|0"}));
    EXPECT_EQ(c.scalar("select count(*) from LISTINODEF").toInt(), 4);
  }
  {
    cfgtest::Conn p(r.patientPath);
    EXPECT_TRUE(p.db.tableExists("ANAGRAFICA"));
  }
  // The stock database at its base version; config.ini is not written to name it.
  EXPECT_EQ(QFileInfo(r.stockPath).absoluteFilePath(), QDir(folder.dir.path()).filePath("database/MAGAZZINO.GDB"));
  {
    stocktest::Conn s(r.stockPath);
    EXPECT_EQ(s.version(), "100");
  }
  EXPECT_FALSE(QFileInfo::exists(folder.dir.file("config.ini")));

  // A second start finds the database and leaves it alone; it makes the ingredient
  // database beside it where that is missing (its script is now in the folder).
  const QString inci = QFileInfo(r.configPath).absoluteDir().filePath("inci.gdb");
  EXPECT_FALSE(QFileInfo::exists(inci));
  for (const QString& n : InciDatabaseScripts()) QFile::copy(QDir(folder.real).filePath(n), folder.dir.file(n));
  EXPECT_FALSE(EnsureConfigDatabase().created);
  ASSERT_TRUE(QFileInfo::exists(inci));
  {
    cfgtest::Conn i(inci);
    EXPECT_TRUE(i.db.tableExists("INCI"));
  }
  EXPECT_FALSE(EnsureInciDatabase(r.configPath));
}

TEST(ConfigFirstStart, AServerInConfigIniIsNeverCreatedLocally) {
  ProgramFolder folder;
  folder.writeIni("[Database]\nhost=server1\nFile=C:\\dati\\CONFIG.GDB\n");
  EXPECT_FALSE(EnsureConfigDatabase().created);
  EXPECT_FALSE(QDir(folder.dir.file("database")).exists());
}

TEST(ConfigFirstStart, AMissingScriptIsNamedAndNothingIsLeftBehind) {
  ProgramFolder folder({"newConfigSeed.txt"});
  try {
    EnsureConfigDatabase();
    ADD_FAILURE() << "no error";
  } catch (const ConfigUpgradeError& e) {
    EXPECT_TRUE(e.message().contains("newConfigSeed.txt"));
  }
  const QDir data(folder.dir.file("database"));
  EXPECT_TRUE(data.entryList(QDir::Files).isEmpty());
}

// Programs of the suite started together on a new installation, 0 to 2 seconds
// apart: one makes the databases, the others wait for it, and all of them end
// their start-up on the same configuration database and patient file.
TEST(ConfigFirstStart, ProgramsStartedTogetherAgreeOnOneDatabase) {
  const std::vector<std::vector<int>> startsMs = {{0, 0}, {0, 1000}, {0, 2000}, {0, 500, 1500}};
  for (const auto& starts : startsMs) {
    SCOPED_TRACE(::testing::PrintToString(starts));
    ProgramFolder folder;
    std::vector<std::unique_ptr<QProcess>> programs;
    int last = 0;
    for (int at : starts) {
      QThread::msleep(at - last);
      last = at;
      programs.push_back(startProgram({"first-start", folder.dir.path()}));
    }
    int creators = 0;
    for (auto& p : programs) {
      const Ended e = waitEnd(*p);
      ASSERT_FALSE(e.crashed) << e.err.toStdString();
      ASSERT_EQ(e.code, 0) << e.err.toStdString() << e.out.toStdString();
      EXPECT_TRUE(e.out.contains("config=157 patient=153")) << e.out.toStdString();
      if (e.out.contains("created=1")) ++creators;
    }
    EXPECT_EQ(creators, 1);
    EXPECT_EQ(databaseFolderFiles(folder), QStringList({"CONFIG.GDB", "MAGAZZINO.GDB", "pazienti.gdb"}));
    EXPECT_FALSE(QFile::exists(FirstStartLockPath(folder.dir.file("database"))));
    cfgtest::Conn c(folder.dir.file("database/CONFIG.GDB"));
    EXPECT_EQ(c.rows("select FILEDB from DB"), QStringList({"pazienti.gdb"}));
    EXPECT_EQ(c.scalar("select count(*) from POSTAZIONI").toInt(), 1);
  }
}

// A creator killed while it holds the lock leaves the lock and its half-made
// files; the next start takes the lock over, clears them and completes.
TEST(ConfigFirstStart, AStartAfterACreatorKilledHoldingTheLockCompletes) {
  struct Case {
    const char* moment;
    QStringList leftBehind;  // name patterns in the database folder
  };
  const Case cases[] = {{"config created", {"CONFIG.GDB.new-*"}},
                        {"patient in place", {"CONFIG.GDB.new-*", "pazienti.gdb"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.moment);
    ProgramFolder folder;
    const QString lock = FirstStartLockPath(folder.dir.file("database"));
    auto killed = startProgram({"first-start", folder.dir.path(), k.moment});
    ASSERT_TRUE(waitEnd(*killed).crashed);
    EXPECT_TRUE(QFile::exists(lock));
    EXPECT_EQ(QDir(folder.dir.file("database")).entryList(k.leftBehind, QDir::Files).size(), k.leftBehind.size());

    auto next = startProgram({"first-start", folder.dir.path()});
    const Ended e = waitEnd(*next);
    ASSERT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_TRUE(e.out.contains("created=1 config=157 patient=153")) << e.out.toStdString();
    EXPECT_EQ(databaseFolderFiles(folder), QStringList({"CONFIG.GDB", "MAGAZZINO.GDB", "pazienti.gdb"}));
    EXPECT_FALSE(QFile::exists(lock));
  }
}

// A program that finds the lock held waits, telling why, and gives up with a
// clear message when the other one never ends; nothing is made meanwhile.
TEST(ConfigFirstStart, WaitingForAnotherCreatorEndsWithAClearMessage) {
  ProgramFolder folder;
  QDir().mkpath(folder.dir.file("database"));
  QLockFile other(FirstStartLockPath(folder.dir.file("database")));
  ASSERT_TRUE(other.tryLock(0));
  ConfigFirstStartOptions o;
  o.waitSeconds = 1;
  QStringList shown;
  o.status = [&](const QString& t) { shown << t; };
  try {
    EnsureConfigDatabase(o);
    ADD_FAILURE() << "no error";
  } catch (const ConfigUpgradeError& e) {
    EXPECT_TRUE(e.message().contains("in preparazione da parte di un altro programma")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(other.fileName()));
  }
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.first().startsWith("Un altro programma di Lumetra sta preparando il database di configurazione"));
  EXPECT_TRUE(databaseFolderFiles(folder).isEmpty());

  // Released: the next start makes the databases.
  other.unlock();
  EXPECT_TRUE(EnsureConfigDatabase(o).created);
}

// A failure removes only what this process made: a patient file that appears
// while the databases are being made belongs to someone else and stays.
TEST(ConfigFirstStart, AFailureLeavesOtherProgramsFilesAlone) {
  ProgramFolder folder;
  const QString patient = folder.dir.file("database/pazienti.gdb");
  SetFirstStartHook([&](const QString& moment) {
    if (moment != "config built") return;
    QFile f(patient);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("di un altro programma");
  });
  EXPECT_THROW(EnsureConfigDatabase(), ConfigUpgradeError);
  SetFirstStartHook(nullptr);
  EXPECT_EQ(databaseFolderFiles(folder), QStringList({"pazienti.gdb"}));
  QFile f(patient);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("di un altro programma"));
}
