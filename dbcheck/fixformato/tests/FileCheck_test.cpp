// The two checks of the maintenance program on copies of dbcheck's fixture
// files: in-use refusal, wrong files, upgrades from a chosen start, versions the
// upgrade refuses, and the selection dialog's list.
#include "FileCheck.h"

#include <QFile>

#include "ConfigFixtures.h"
#include "ConfigUpgrade.h"
#include "FixTestSupport.h"
#include "PatientTestFixtures.h"
#include "PatientUpgrade.h"

#include <gtest/gtest.h>

using namespace fixformato;

// The refusal must come back as an outcome, not an exception, with the callback not run, the
// checker's own connection closed, and version 140 still readable through the other client.
TEST(lmfixformato_FileCheck, PatientFileInUseIsRefusedBeforeAnyChange) {
  const QString file = pattest::fileAt(140);
  auto other = pattest::open(file);  // another client of the file
  TFileCheck check;
  bool upgraded = false;
  const CheckOutcome o = check.CheckPatientFile(file, 150, [&](int) { upgraded = true; });
  EXPECT_EQ(o.kind, CheckOutcome::Refused);
  EXPECT_EQ(o.message, "Il file risulta in uso. Chiudere i client e riprovare.");
  EXPECT_FALSE(upgraded);
  EXPECT_FALSE(check.connection().connected());
  EXPECT_EQ(pattest::version(other.get()), "140");
}

TEST(lmfixformato_FileCheck, PatientFileInUseOnTheServerWithTheLoginOfConfigIni) {
  const lmtest::TestServer server = lmtest::testServer();
  if (!server.available()) GTEST_SKIP() << "no Firebird server on loopback";
  const QString name = QStringLiteral("fixformato-inuse-%1.fdb").arg(QCoreApplication::applicationPid());
  const QString onDisk = QDir(server.dir).filePath(name);
  // The server opens the database by its own path, so the 150 fixture is copied into the server's
  // folder, under a name that carries the process id to keep parallel runs apart.
  ASSERT_TRUE(QFile::copy(pattest::fileAt(150), onDisk));
  // The server process may run as another user, so everyone gets read and write access to the
  // copy.
  QFile::setPermissions(onDisk, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
  fixtest::ProgramFolder program;
  program.config("Database", "User", "SYSDBA");
  program.config("Database", "pwd", server.password);

  TFileCheck check;
  check.UseConfigDatabase();  // the configuration mode loads config.ini's login
  {
    // This client lives only in the inner block: its connection ends at the closing brace, which
    // is what lets the second check below find the file free.
    db::Database other;
    other.setDatabaseName(server.connectionString(name));
    other.setParams({"user_name=SYSDBA", "password=" + server.password});
    other.open();
    const CheckOutcome o = check.CheckPatientFile(server.connectionString(name), 150);
    EXPECT_EQ(o.message, "Il file risulta in uso. Chiudere i client e riprovare.");
    EXPECT_FALSE(check.connection().connected());
  }
  // Alone on the file, the check goes through.
  EXPECT_EQ(check.CheckPatientFile(server.connectionString(name), 150).kind, CheckOutcome::Done);
  // A separate connection reads the result, so the version seen is the committed one: the file
  // started at 150 and must now say 153.
  db::Database d;
  d.setDatabaseName(server.connectionString(name));
  d.setParams({"user_name=SYSDBA", "password=" + server.password});
  d.setSqlDialect(1);
  d.open();
  EXPECT_EQ(dbcheck::readPatientFileVersion(&d, d.defaultTransaction()), "153");
  // Dropping through the open connection makes the server delete its own copy.
  d.dropDatabase();
}

// One checker serves all four cases, so a refusal must also leave it fit for the next call. A name
// of blanks counts as empty, and a valid database of the wrong kind is refused by its content.
TEST(lmfixformato_FileCheck, WrongFilesAndEmptyNames) {
  const QString patient = pattest::newFile();
  const QString config = cfgtest::newDatabase();
  TFileCheck check;
  struct Case {
    bool patientCheck;
    QString file;
    const char* message;
  } cases[] = {
      {true, QString(), "Scegliere un file pazienti"},
      {false, "  ", "Scegliere il file configurazione"},
      {true, config, "il file non è un file pazienti"},
      {false, patient, "il file non è un file di configurazione"},
  };
  for (const auto& c : cases) {
    const CheckOutcome o = c.patientCheck ? check.CheckPatientFile(c.file, 150) : check.CheckConfigFile(c.file, "153");
    EXPECT_EQ(o.kind, CheckOutcome::Refused) << c.message;
    EXPECT_EQ(o.message, QString::fromUtf8(c.message));
    EXPECT_FALSE(check.connection().connected());
  }
  // A file that does not exist is reported by an exception, unlike the refusals above, and the
  // connection must still end up closed.
  EXPECT_THROW(check.CheckPatientFile(QDir::temp().filePath("lmfixformato-missing.fdb"), 150), db::Error);
  EXPECT_FALSE(check.connection().connected());
}

// The start passed in wins over the version stored in the file: the fixture is at 150, the upgrade
// is asked to begin at 146, and the file still ends at 153.
TEST(lmfixformato_FileCheck, OldPatientFileFromAChosenStart) {
  const QString file = pattest::fileAt(150);
  TFileCheck check;
  QList<int> starts;
  const CheckOutcome o = check.CheckPatientFile(file, 146, [&](int start) { starts << start; });
  EXPECT_EQ(o.kind, CheckOutcome::Done);
  EXPECT_EQ(o.message, "Operazione terminata con successo");
  EXPECT_EQ(starts, QList<int>({146}));  // told once, before the first step
  EXPECT_FALSE(check.connection().connected());
  // Opened after the check has finished, because a second client during it would make the check
  // refuse.
  auto d = pattest::open(file);
  EXPECT_EQ(pattest::version(d.get()), "153");
  EXPECT_TRUE(d->columnExists("CARTELLE", "COMPENSI_OP"));
}

TEST(lmfixformato_FileCheck, VersionTheUpgradeRefuses) {
  const QString file = pattest::newFile();
  TFileCheck check;
  try {
    // The new file is already at 153, so a start of 153 is refused. The try block is used instead
    // of EXPECT_THROW because the text of the error is compared too.
    check.CheckPatientFile(file, 153);
    FAIL() << "no error";
  } catch (const dbcheck::PatientUpgradeError& e) {
    EXPECT_EQ(e.message(), file + " Versione file non corretta: Corrente 153 Richiesta 153");
  }
  // The exception passes through the checker, which must have closed its connection on the way
  // out.
  EXPECT_FALSE(check.connection().connected());
}

TEST(lmfixformato_FileCheck, ConfigurationDatabaseUpgradedEvenWhileInUse) {
  const QString file = cfgtest::oldDatabase(150);
  cfgtest::Conn other(file);  // the main program may keep it open
  TFileCheck check;
  const CheckOutcome o = check.CheckConfigFile(file, "153");
  EXPECT_EQ(o.kind, CheckOutcome::Done);
  EXPECT_EQ(o.message, "Operazione terminata con successo");
  EXPECT_FALSE(check.connection().connected());
  // Ends the transaction of the connection held open during the upgrade, so that the next read
  // starts a new one and can see 157.
  other.tr.commit();
  EXPECT_EQ(dbcheck::ReadConfigVersion(other.db), "157");

  // A newer file is left alone, and the window says why instead of a success.
  other.exec("COMMENT ON TABLE DB IS '160'");
  // The version is stored as the comment on table DB; 160 is above the 157 the upgrade reaches, so
  // the outcome is a Notice and the text must name 160.
  const CheckOutcome newer = check.CheckConfigFile(file, "153");
  EXPECT_EQ(newer.kind, CheckOutcome::Notice);
  EXPECT_TRUE(newer.message.contains("160")) << newer.message.toStdString();
  other.tr.commit();
  EXPECT_EQ(dbcheck::ReadConfigVersion(other.db), "160");
}

// Four rows go in and three come out. An empty host gives the bare path, protocol 0 with a host
// gives host:path, protocol 1 gives a name starting with two backslashes, and the row with
// FINACTIVE '1' is left out.
TEST(lmfixformato_FileCheck, SelectionDialogListsActivePatientFiles) {
  const QString config = cfgtest::newDatabase();
  {
    cfgtest::Conn c(config);
    // Clears whatever rows the new database carries, so the expected list depends on the inserts
    // below alone.
    c.exec("DELETE FROM DB");
    c.exec("INSERT INTO DB (HOST, PROTOCOLLO, FILEDB, FINACTIVE) VALUES ('', 0, '/dati/paz.gdb', '0')");
    c.exec("INSERT INTO DB (HOST, PROTOCOLLO, FILEDB, FINACTIVE) VALUES ('server', 0, 'c:\\dati\\b.gdb', '0')");
    c.exec("INSERT INTO DB (HOST, PROTOCOLLO, FILEDB, FINACTIVE) VALUES ('server', 1, 'c:\\dati\\pipe.gdb', '0')");
    c.exec("INSERT INTO DB (HOST, PROTOCOLLO, FILEDB, FINACTIVE) VALUES ('', 0, '/dati/spento.gdb', '1')");
  }
  fixtest::ProgramFolder program;
  program.config("Database", "File", config);
  program.config("Database", "uselocalhost", "1");
  TFileCheck check;
  // With uselocalhost set to 1 the file named in config.ini is returned with the localhost prefix.
  EXPECT_EQ(check.UseConfigDatabase(), "localhost:" + config);

  // The list opens the configuration database itself: embedded here.
  program.config("Database", "uselocalhost", "0");
  QStringList rows = ActivePatientFiles();
  // The order of the rows is not part of the check; sorting puts the slash first, then the
  // backslash, then the letter s, as in the expected list.
  rows.sort();
  EXPECT_EQ(rows, QStringList({"/dati/paz.gdb", "\\\\server\\c:\\dati\\pipe.gdb", "server:c:\\dati\\b.gdb"}));
}
