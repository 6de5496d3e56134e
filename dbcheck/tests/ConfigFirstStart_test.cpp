// First start: a configuration database and a patient data file made beside the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ConfigFirstStart.h"
#include "ConfigFixtures.h"
#include "TestSupport.h"
#include "dbNameUtils.h"

using namespace dbcheck;

namespace {

// A program folder of its own holding the script files.
struct ProgramFolder {
  lmtest::TempDir dir;
  explicit ProgramFolder(const QStringList& skip = {}) {
    for (const QString& n : ConfigNewDatabaseScripts() + PatientDatabaseScripts())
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

}  // namespace

TEST(ConfigFirstStart, CreatesConfigurationAndPatientFile) {
  ProgramFolder folder;
  const auto r = EnsureConfigDatabase();
  ASSERT_TRUE(r.created);
  EXPECT_EQ(QFileInfo(r.configPath).absoluteFilePath(), QDir(folder.dir.path()).filePath("database/CONFIG.GDB"));
  EXPECT_TRUE(QFileInfo::exists(r.patientPath));
  {
    cfgtest::Conn c(r.configPath);
    EXPECT_EQ(c.version(), "154");
    EXPECT_EQ(c.scalar("select ATTIVA from PWD where SEZIONE = 0").toString(), "0");
    EXPECT_EQ(c.scalar("select POST_OP_FISSO from IMP_CLINICA where ID = 1").toString(), "0");
    EXPECT_EQ(c.rows("select SIGLA, NETBIOSNAME, ALERT from POSTAZIONI"),
              QStringList({"01|" + ComputerName() + "|1"}));
    EXPECT_EQ(c.rows("select FILEDB, VISTA from DB"), QStringList({"pazienti.gdb|0"}));
    EXPECT_EQ(c.scalar("select count(*) from LISTINODEF").toInt(), 4);
  }
  cfgtest::Conn p(r.patientPath);
  EXPECT_TRUE(p.db.tableExists("ANAGRAFICA"));

  // A second start finds the database and leaves it alone.
  EXPECT_FALSE(EnsureConfigDatabase().created);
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
