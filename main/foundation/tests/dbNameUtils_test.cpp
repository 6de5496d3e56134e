/*
 * Exercises the database helpers: building connection strings and login parameters from config.ini
 * or a record, checking and converting patient files, creating new ones from scripts, and smaller
 * schema, label, path and system routines. Tests that depend on the program folder use
 * ProgramFolderTest, which must point the settings at temporary folders before config.ini, the
 * scripts or the conversion module are looked for. The patient file tests work on real database
 * files, and the converter module calls back into g_convert, so a test decides what a conversion
 * does. Results are then read through a separate connection.
 */
#include "dbNameUtils.h"

#include "BuildTree.h"
#include "DbFixtures.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "SecretStore.h"
#include "SqlDataSet.h"
#include "TestSupport.h"

#include <QButtonGroup>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLineEdit>
#include <QRadioButton>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test is marked
// failed but runs on. WriteOnly truncates, which means a second config() call replaces the whole
// earlier file and does not merge sections.
void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text);
}

// A program folder of its own with an optional config.ini, and a user config
// folder away from the real home.
class ProgramFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings::setProgramFolder(prog.path());
    settings::setUserConfigFolder(home.path());
  }
  // The folders are held by the settings code, not by the fixture, so without this step a later
  // test would still see the ones chosen here.
  void TearDown() override {
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
  }
  void config(const QByteArray& text) { writeFile(prog.file("config.ini"), text); }
  QString dbFolder() const { return prog.path() + "/database/"; }
  lmtest::TempDir prog, home;
};

}  // namespace

// ---------------------------------------------------------------- connection strings

using ConnectionStrings = ProgramFolderTest;

TEST_F(ConnectionStrings, ProtocolFormsBareNamesAndLocalhost) {
  struct Case {
    const char* host;
    const char* file;
    int proto;
    QString expected;
  };
  const QString db = dbFolder();
  // The number picks how host and file are joined: 0 gives host:file, 1 gives \\host\file, 2 gives
  // host@file, and a number outside these, such as 7, joins them with nothing between. With an
  // empty host the number changes nothing. Only a bare file name gets the database folder in
  // front.
  const Case cases[] = {
      {"srv", "C:\\dati\\PAZ.GDB", 0, "srv:C:\\dati\\PAZ.GDB"},
      {"srv", "C:\\dati\\PAZ.GDB", 1, "\\\\srv\\C:\\dati\\PAZ.GDB"},
      {"srv", "C:\\dati\\PAZ.GDB", 2, "srv@C:\\dati\\PAZ.GDB"},
      {"srv", "/srv/dati/PAZ.GDB", 0, "srv:/srv/dati/PAZ.GDB"},
      {"srv", "PAZ.GDB", 0, "srv:" + db + "PAZ.GDB"},  // built from the local program folder
      {"srv", "C:\\dati\\PAZ.GDB", 7, "srvC:\\dati\\PAZ.GDB"},
      {"", "CONFIG.GDB", 0, db + "CONFIG.GDB"},
      {"", "CONFIG.GDB", 1, db + "CONFIG.GDB"},
      {"", "/data/PAZ.GDB", 2, "/data/PAZ.GDB"},
      {"", "\\data\\PAZ.GDB", 0, "/data/PAZ.GDB"},  // local files get native separators
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildDatabaseName(c.host, c.file, c.proto), c.expected) << c.host << " " << c.file << " " << c.proto;

  // Written after the loop, so the cases above run without the setting. The same kind of call must
  // now pick it up, which rules out keeping an earlier reading of config.ini. The localhost prefix
  // takes the colon form whatever the protocol: number 2 gives localhost:/data/PAZ.GDB, not the @
  // form.
  config("[Database]\nuselocalhost=1\n");
  EXPECT_EQ(BuildDatabaseName("", "CONFIG.GDB", 1), "localhost:" + db + "CONFIG.GDB");
  EXPECT_EQ(BuildDatabaseName("", "/data/PAZ.GDB", 2), "localhost:/data/PAZ.GDB");
  EXPECT_EQ(BuildDatabaseName("srv", "PAZ.GDB", 1), "\\\\srv\\" + db + "PAZ.GDB");  // a host is kept as given
}

TEST_F(ConnectionStrings, SetupFromFullNameKeepsEachProtocol) {
  const QString db = dbFolder();
  const std::pair<const char*, QString> cases[] = {
      {"srv:C:\\dati\\PAZ.GDB", "srv:C:\\dati\\PAZ.GDB"},
      {"\\\\srv\\C:\\dati\\PAZ.GDB", "\\\\srv\\C:\\dati\\PAZ.GDB"},
      {"srv@C:\\dati\\PAZ.GDB", "srv@C:\\dati\\PAZ.GDB"},
      {"srv/3051:/dati/PAZ.GDB", "srv/3051:/dati/PAZ.GDB"},
      {"/dati/PAZ.GDB", "/dati/PAZ.GDB"},
      {"PAZ.GDB", db + "PAZ.GDB"},
  };
  for (const auto& [in, expected] : cases) {
    db::Database d;
    SetupDatabaseFromName(d, in);
    EXPECT_EQ(d.databaseName(), expected) << in;
    // A full name carries no login, so the default user and password are expected. QStringList
    // equality also compares order, so here and below the sequence of the parameters is part of
    // the check.
    EXPECT_EQ(d.params(), QStringList({"user_name=SYSDBA", "password=tulipgate"}));
  }
}

TEST_F(ConnectionStrings, ParamsFromSectionRoleAlwaysFromDatabaseAndCharset) {
  {
    db::Database d;  // no config.ini at all
    SetupConfigDatabase(d);
    EXPECT_EQ(d.databaseName(), dbFolder() + "CONFIG.GDB");
    EXPECT_EQ(d.params(), QStringList({"user_name=SYSDBA", "password=tulipgate"}));
    EXPECT_FALSE(d.loginPrompt());
  }
  // The agenda section leaves out host, password and role on purpose. Its connection must then get
  // a local path and the default password, but still the role from [Database], while the character
  // set from [lc_ctype] goes to both connections.
  config("[Database]\nFile=/dati/CONFIG.GDB\nhost=srv\nprotocollo=2\nUser=ADMIN\npwd=segreta\nruolo=RDB$ADMIN\n"
         "[Database Ag]\nFile=AGENDA.GDB\nUser=AGUSER\n"
         "[lc_ctype]\nuse=1\nvalore=WIN1252\n");
  {
    db::Database d;
    SetupConfigDatabase(d);
    EXPECT_EQ(d.databaseName(), "srv@/dati/CONFIG.GDB");
    EXPECT_EQ(d.params(), QStringList({"user_name=ADMIN", "password=segreta", "sql_role_name=RDB$ADMIN",
                                       "lc_ctype=WIN1252"}));
  }
  {
    db::Database d;
    // This entry must be gone afterwards: SetDatabaseParams replaces the list and does not append
    // to it.
    d.params() << "leftover=1";
    SetDatabaseParams(d, "Database Ag", false);
    EXPECT_EQ(d.databaseName(), dbFolder() + "AGENDA.GDB");
    EXPECT_EQ(d.params(), QStringList({"user_name=AGUSER", "password=tulipgate", "sql_role_name=RDB$ADMIN",
                                       "lc_ctype=WIN1252"}));
  }
  // The new file has no [Database] section and switches the character set off, so only user and
  // password remain, which is the count of two checked below.
  config("[lc_ctype]\nuse=0\n");
  {
    db::Database d;
    d.setDatabaseName("/x.gdb");
    SetDatabaseParams(d, "Database", false);
    EXPECT_EQ(d.databaseName(), "/x.gdb");  // a name already there is kept
    EXPECT_EQ(d.params().size(), 2);
    SetDatabaseCharset(d, nullptr, true);  // forced: the default set
    SetDatabaseCharset(d, nullptr, true);  // and only once
    EXPECT_EQ(d.params().filter("lc_ctype"), QStringList({"lc_ctype=UTF8"}));
  }
}

// The login password is kept sealed in config.ini; the connection gets it clear.
// Without the key that sealed it the connection is refused in Italian and the
// stored value stays for the key to come back.
TEST_F(ConnectionStrings, SealedPasswordReachesTheConnectionClear) {
  config("[Database]\nFile=CONFIG.GDB\n");
  settings::IniFile ini(prog.file("config.ini"));
  secrets::WriteIni(ini, "Database", "pwd", "segreta");
  const QString stored = ini.ReadString("Database", "pwd");
  // Without this guard the test would also pass with a password stored in clear, and would prove
  // nothing about unsealing.
  ASSERT_TRUE(secrets::IsSealed(stored));
  {
    db::Database d;
    SetupConfigDatabase(d);
    EXPECT_TRUE(d.params().contains("password=segreta")) << d.params().join(' ').toStdString();
  }
  // The key is moved aside and not deleted, because the same key has to return at the end.
  // ADD_FAILURE is used in the try block since, unlike FAIL, it does not leave the test and so
  // lets the later rename run.
  QFile::rename(secrets::KeyFilePath(), secrets::KeyFilePath() + ".via");
  try {
    db::Database d;
    SetupConfigDatabase(d);
    ADD_FAILURE() << "connected without the key";
  } catch (const secrets::SecretError& e) {
    EXPECT_TRUE(e.message().startsWith("Manca il file della chiave")) << e.message().toStdString();
  }
  EXPECT_EQ(ini.ReadString("Database", "pwd"), stored);
  QFile::rename(secrets::KeyFilePath() + ".via", secrets::KeyFilePath());
}

TEST_F(ConnectionStrings, ConnectFromRecDatabase) {
  TRecDatabase rec;
  rec.fgdb = "C:\\dati\\PAZ.GDB";
  rec.host = "srv";
  rec.protoc = 1;
  rec.user = "U";
  rec.pwd = "P";

  // Either change alone must be enough to refuse the record. The name and parameter set beforehand
  // would show a refusal that came only after the database had been partly rewritten.
  for (auto change : std::vector<std::function<void(TRecDatabase&)>>{
           [](TRecDatabase& r) { r.inactive = true; }, [](TRecDatabase& r) { r.fgdb.clear(); }}) {
    TRecDatabase off = rec;
    change(off);
    db::Database d;
    d.setDatabaseName("untouched");
    d.params() << "user_name=X";
    EXPECT_FALSE(ConnectFromRecDatabase(d, off, true));
    EXPECT_EQ(d.databaseName(), "untouched");
    EXPECT_EQ(d.params(), QStringList({"user_name=X"}));
  }

  db::Database d;
  ASSERT_TRUE(ConnectFromRecDatabase(d, rec, false));
  EXPECT_EQ(d.databaseName(), "\\\\srv\\C:\\dati\\PAZ.GDB");
  EXPECT_EQ(d.params(), QStringList({"user_name=U", "password=P"}));  // no role line for an empty role
  // The third argument decides the character set: false left it out above, true adds lc_ctype=UTF8
  // after the role.
  db::Database f;
  rec.role = "R";
  ASSERT_TRUE(ConnectFromRecDatabase(f, rec, true));
  EXPECT_EQ(f.params(), QStringList({"user_name=U", "password=P", "sql_role_name=R", "lc_ctype=UTF8"}));
}

// ---------------------------------------------------------------- patient file check

namespace {

// IMPOSTAZIONI holds the version the check reads, CONTAB and INTESTAZIONI serve the filling of
// headings, and IMMAGINI starts without a MISURE column so that AddImageMeasureColumn has
// something to add.
const char* const kSmallPatientSchema[] = {
    "CREATE TABLE ANAGRAFICA (CODICE_CLIENTE INTEGER, COGNOME VARCHAR(40))",
    "CREATE TABLE IMPOSTAZIONI (ID INTEGER NOT NULL, VERSIONE VARCHAR(10))",
    "CREATE TABLE CONTAB (AUTOID INTEGER, INTESTAZIONE VARCHAR(20))",
    "CREATE TABLE INTESTAZIONI (SIGLA VARCHAR(20), DESCRIZIONE VARCHAR(40))",
    "CREATE TABLE IMMAGINI (ID INTEGER)",
    "CREATE GENERATOR GEN_CONTAB",
};

// Gives a patient file at the wanted version. A null version deletes the row instead, leaving a
// file with the right tables but no version to read. The UPDATE adds nothing, so it depends on the
// row the builder inserted. The connection is closed before returning, leaving the code under test
// to open the file itself.
QString smallPatientFile(const QString& version) {
  const QString path = lmtest::cachedDatabase("dbNameUtils-patient", "2", [](db::Database& d) {
    for (const char* sql : kSmallPatientSchema)
      d.executeImmediate(sql);
    d.executeImmediate("INSERT INTO IMPOSTAZIONI (ID, VERSIONE) VALUES (0, '153')");
    // ZZ goes in before AB so that insertion order and SIGLA order differ; a fill that took the
    // first row stored would then give the wrong heading.
    d.executeImmediate("INSERT INTO INTESTAZIONI (SIGLA) VALUES ('ZZ')");
    d.executeImmediate("INSERT INTO INTESTAZIONI (SIGLA) VALUES ('AB')");
    d.executeImmediate("INSERT INTO CONTAB (AUTOID, INTESTAZIONE) VALUES (1, NULL)");
    d.executeImmediate("INSERT INTO CONTAB (AUTOID, INTESTAZIONE) VALUES (2, 'ZZ')");
    d.executeImmediate("INSERT INTO CONTAB (AUTOID, INTESTAZIONE) VALUES (3, NULL)");
  });
  db::Database d;
  d.setDatabaseName(path);
  d.open();
  if (version.isNull())
    d.executeImmediate("DELETE FROM IMPOSTAZIONI");
  else
    d.executeImmediate(QString("UPDATE IMPOSTAZIONI SET VERSIONE = '%1'").arg(version));
  d.close();
  return path;
}

// Returns the value as text, so a count is compared with "2" and not with 2. The query is declared
// after the transaction it uses and is therefore destroyed before it.
QString scalar(db::Database& d, const QString& sql) {
  db::Transaction tr(&d);
  db::Query q(&d, &tr);
  q.setSQL(sql);
  return q.scalar().toString();
}

// The conversion module: a small module built by CMake for the tests (with and
// without the entry), calling back into the test through a function address
// handed over in the environment.
std::function<void(db::Query*)> g_convert;
// The module passes the query on as a plain pointer and needs no knowledge of db::Query. g_convert
// must be set before a conversion starts, since calling an empty std::function throws.
extern "C" void fakeConvertCallback(void* stmt) { g_convert(static_cast<db::Query*>(stmt)); }

// Copies one of the two built modules under the same file name, so a folder can hold only one of
// them; QFile::copy does not overwrite, and a second call for the same folder would fail. The
// callback address travels as hexadecimal text and means something only inside this process.
void installModule(const QString& folder, bool withEntry) {
  const QString built = lmtest::builtPath(LM_TEST_MODULES "/%1/libLMFileConvert.so").arg(withEntry ? "entry" : "noentry");
  ASSERT_TRUE(QFile::copy(built, folder + "/libLMFileConvert.so")) << built.toStdString();
  qputenv("LM_FAKE_CONVERT",
          QByteArray::number(qulonglong(reinterpret_cast<quintptr>(&fakeConvertCallback)), 16));
}

class PatientFileCheck : public ProgramFolderTest {
protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    prompter.setAcknowledgeBoxes(true);
    clinic.addField("LABEL_FATTURE", ds::FieldType::Memo);
    // Set again for each test because g_convert outlives the fixture. It may still hold a lambda
    // that refers to local variables of an earlier test.
    g_convert = [](db::Query* q) {
      q->setSQL("UPDATE IMPOSTAZIONI SET VERSIONE = '153'");
      q->execute();
    };
  }
  // Runs the check on the fixture's own connection. keepOpen opens it beforehand, so a test can
  // see that the check leaves the connection in the state it found: closed stays closed, open
  // stays open.
  bool check(const QString& path, bool& converted, bool keepOpen = false) {
    d.setDatabaseName(path);
    if (keepOpen)
      d.open();
    headings = std::make_unique<ds::SqlDataSet>(&d, nullptr);
    headings->setSelectSQL("SELECT SIGLA FROM INTESTAZIONI ORDER BY SIGLA");
    return CheckPatientFileVersion(d, clinic, *headings, converted);
  }
  // Reads through a second connection, which sees only committed data, so a conversion left
  // uncommitted would still show the old version.
  QString versionOf(const QString& path) {
    db::Database v;
    v.setDatabaseName(path);
    v.open();
    return scalar(v, "SELECT VERSIONE FROM IMPOSTAZIONI");
  }
  ui::ScriptedPrompter prompter;
  db::Database d;
  ds::MemDataSet clinic;
  // Built on d and declared after it, so it is destroyed while d still exists.
  std::unique_ptr<ds::SqlDataSet> headings;
};

}  // namespace

TEST_F(PatientFileCheck, CurrentNewerWrongAndEmptyFiles) {
  // Starts as true so that the false expected below can only come from the check itself.
  bool converted = true;
  EXPECT_TRUE(check(smallPatientFile("153"), converted));
  EXPECT_FALSE(converted);
  EXPECT_FALSE(d.connected());  // put back as it was
  EXPECT_TRUE(prompter.asked().isEmpty());

  // A file newer than 153 is still accepted, with one message and no conversion.
  EXPECT_TRUE(check(smallPatientFile("154"), converted, /*keepOpen*/ true));
  EXPECT_FALSE(converted);
  EXPECT_TRUE(d.connected());
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].startsWith("Il file pazienti è aggiornato alla nuova versione n. 153."));
  d.close();

  const QString empty = smallPatientFile(QString());
  EXPECT_FALSE(check(empty, converted));
  EXPECT_EQ(prompter.texts().last(), QString("Database %1 non corretto").arg(empty));

  // This file lacks the patient tables and also has no version row. The message expected is the
  // one about the tables, so that test has to come before the one for a missing version.
  const QString other = lmtest::cachedDatabase("dbNameUtils-notpatient", "1", [](db::Database& x) {
    x.executeImmediate("CREATE TABLE IMPOSTAZIONI (ID INTEGER, VERSIONE VARCHAR(10))");
  });
  EXPECT_FALSE(check(other, converted));
  EXPECT_EQ(prompter.texts().last(), "il file non è un file pazienti");
  EXPECT_FALSE(d.connected());
}

TEST_F(PatientFileCheck, MissingModuleRaisesAndRestoresTheConnection) {
  bool converted = true;
  const QString path = smallPatientFile("150");
  // No module was copied into the program folder, and 150 is old enough to need one. The error
  // leaves the check as an exception, yet converted must already have been reset and the
  // connection closed again.
  try {
    check(path, converted);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Impossibile caricare la libreria");
  }
  EXPECT_FALSE(converted);
  EXPECT_FALSE(d.connected());
  EXPECT_EQ(versionOf(path), "150");
}

TEST_F(PatientFileCheck, ModuleWithoutEntryRefusesTheOldFile) {
  // The library can be loaded here but lacks the function looked for. Unlike a missing library,
  // this ends in a message and a false result, not in an exception.
  installModule(prog.path(), false);
  bool converted = true;
  const QString path = smallPatientFile("150");
  EXPECT_FALSE(check(path, converted));
  EXPECT_FALSE(converted);
  ASSERT_EQ(prompter.asked().size(), 1);
  EXPECT_TRUE(prompter.texts()[0].contains("Il file non viene aperto")) << prompter.texts()[0].toStdString();
  EXPECT_EQ(versionOf(path), "150");
}

TEST_F(PatientFileCheck, ConverterBringsOldFilesUpAndHeadingsFillOldRows) {
  installModule(prog.path(), true);
  bool converted = false;
  const QString at150 = smallPatientFile("150");
  EXPECT_TRUE(check(at150, converted));
  EXPECT_TRUE(converted);
  EXPECT_TRUE(prompter.asked().isEmpty());
  EXPECT_EQ(versionOf(at150), "153");
  {
    db::Database v;
    v.setDatabaseName(at150);
    v.open();
    EXPECT_EQ(scalar(v, "SELECT COUNT(*) FROM CONTAB WHERE INTESTAZIONE IS NULL"), "2");  // left alone at 150
  }

  // At 118 the file is old enough for empty headings to be filled, at 150 it is not; the limit
  // lies somewhere between and is not pinned here. Rows 1 and 3 start as NULL and get AB, while
  // row 2 keeps its own ZZ.
  const QString at118 = smallPatientFile("118");
  converted = false;
  EXPECT_TRUE(check(at118, converted));
  EXPECT_TRUE(converted);
  db::Database v;
  v.setDatabaseName(at118);
  v.open();
  // the first heading in SIGLA order, on the rows that had none
  EXPECT_EQ(scalar(v, "SELECT LIST(AUTOID || '=' || INTESTAZIONE, ',') FROM "
                      "(SELECT AUTOID, INTESTAZIONE FROM CONTAB ORDER BY AUTOID)"),
            "1=AB,2=ZZ,3=AB");
}

TEST_F(PatientFileCheck, ConverterFailuresRefuseTheFile) {
  installModule(prog.path(), true);
  struct Case {
    const char* name;
    std::function<void(db::Query*)> convert;
    QString shown;
  };
  // An empty shown text stands for a converter that returns normally without changing anything.
  // The version is then still 150, so the check has to read it again after the conversion and not
  // rely on the call having returned.
  const Case cases[] = {
      {"raises", [](db::Query*) { throw db::Error("conversione fallita: tabella mancante"); },
       "conversione fallita: tabella mancante"},
      {"raises std", [](db::Query*) { throw std::runtime_error("disco pieno"); }, "disco pieno"},
      {"does nothing", [](db::Query*) {}, ""},
  };
  for (const Case& c : cases) {
    // The installed module goes on calling the same function address, so replacing g_convert is
    // enough to change its behaviour between cases.
    g_convert = c.convert;
    prompter.clear();
    prompter.setAcknowledgeBoxes(true);
    bool converted = false;
    const QString path = smallPatientFile("150");
    EXPECT_FALSE(check(path, converted)) << c.name;
    EXPECT_FALSE(d.connected()) << c.name;
    ASSERT_EQ(prompter.asked().size(), 1) << c.name;
    if (!c.shown.isEmpty())
      EXPECT_EQ(prompter.texts()[0], c.shown) << c.name;
    else
      EXPECT_TRUE(prompter.texts()[0].contains("non è stato aggiornato")) << prompter.texts()[0].toStdString();
  }
}

// Two programs meeting one old file at once: one converts it while the other
// waits its turn and then finds the file current; the conversion runs once.
TEST_F(PatientFileCheck, TwoProgramsMeetingAnOldFileConvertItOnce) {
  installModule(prog.path(), true);
  std::atomic<int> conversions{0};
  // The second thread starts about 150 ms after the first, and the 700 ms pause keeps the first
  // conversion running at that moment. The second therefore arrives while the file is still at
  // 150, which is the situation under test.
  g_convert = [&](db::Query* q) {
    ++conversions;
    QThread::msleep(700);
    q->setSQL("UPDATE IMPOSTAZIONI SET VERSIONE = '153'");
    q->execute();
  };
  const QString path = smallPatientFile("150");
  // Each thread writes only its own element, so no lock is needed; the values are read after both
  // joins.
  bool ok[2] = {false, false}, converted[2] = {false, false};
  std::vector<std::thread> programs;
  for (int i = 0; i < 2; ++i)
    programs.emplace_back([&, i] {
      QThread::msleep(i * 150);
      // Connection, clinic record and headings are made inside the thread, as two separate
      // programs would have them. The fixture's d must not be shared between the threads.
      db::Database own;
      own.setDatabaseName(path);
      ds::MemDataSet ownClinic;
      ownClinic.addField("LABEL_FATTURE", ds::FieldType::Memo);
      ds::SqlDataSet ownHeadings(&own, nullptr);
      ownHeadings.setSelectSQL("SELECT SIGLA FROM INTESTAZIONI ORDER BY SIGLA");
      ok[i] = CheckPatientFileVersion(own, ownClinic, ownHeadings, converted[i]);
    });
  for (auto& t : programs) t.join();
  EXPECT_TRUE(ok[0] && ok[1]);
  EXPECT_EQ(conversions.load(), 1);
  // Exactly one side reports a conversion, and the test does not depend on which one it was.
  EXPECT_NE(converted[0], converted[1]);
  EXPECT_EQ(versionOf(path), "153");
  EXPECT_TRUE(prompter.asked().isEmpty()) << prompter.texts().join("\n").toStdString();
}

// ---------------------------------------------------------------- new patient file

using NewPatientFile = ProgramFolderTest;

namespace {
void writeScripts(const QString& folder, const QStringList& skip = {}) {
  // Each script adds its name to ORDINE, numbered by what is already there.
  for (const QString& name : PatientDatabaseScripts()) {
    if (skip.contains(name))
      continue;
    QByteArray text;
    if (name == "newgdbfile.txt")
      text = "CREATE TABLE ANAGRAFICA (COGNOME VARCHAR(40), CODICE_CLIENTE INTEGER, CLI_FOR INTEGER);\n"
             "CREATE TABLE CARTELLE (CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER);\n"
             "CREATE TABLE IMPOSTAZIONI (ID INTEGER NOT NULL, VERSIONE VARCHAR(10));\n"
             "CREATE TABLE ORDINE (N INTEGER, NOME VARCHAR(40));\n";
    // COUNT(*) is taken before the new row exists: the first script records 0, the next 1, and so
    // on, which lets a test read back the order of execution.
    text += "INSERT INTO ORDINE (N, NOME) SELECT COUNT(*), '" + name.toUtf8() + "' FROM ORDINE;\n";
    writeFile(folder + "/" + name, text);
  }
}
}  // namespace

TEST_F(NewPatientFile, ScriptsRunInOrderThenTheFirstRows) {
  writeScripts(prog.path());
  TRecDatabase rec;
  rec.fgdb = prog.file("NUOVO.GDB");
  rec.user = "SYSDBA";
  rec.pwd = "masterkey";
  rec.protoc = 1;  // ignored: no host here, and TCP with one
  CreatePatientDatabase(rec);

  db::Database d;
  d.setDatabaseName(rec.fgdb);
  d.setSqlDialect(1);
  d.open();
  // Ordering by N turns the recorded numbers back into a list, which must match
  // PatientDatabaseScripts() name for name; a script left out, repeated or out of turn changes the
  // text.
  EXPECT_EQ(scalar(d, "SELECT LIST(NOME, ',') FROM (SELECT NOME FROM ORDINE ORDER BY N)"),
            PatientDatabaseScripts().join(','));
  EXPECT_EQ(scalar(d, "SELECT COGNOME || '/' || CODICE_CLIENTE || '/' || CLI_FOR FROM ANAGRAFICA"),
            "Dato Anagrafico/0/-1");
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM CARTELLE WHERE CODICE_CLIENTE = 0 AND NUMERO_CARTELLA = 0"), "1");
  // The new file starts at 153, the version the patient file check accepts as current, so it needs
  // no conversion when first opened.
  EXPECT_EQ(scalar(d, "SELECT ID || '/' || VERSIONE FROM IMPOSTAZIONI"), "0/153");
  // Firebird stores this system name as a padded CHAR, hence the TRIM.
  EXPECT_EQ(scalar(d, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "UTF8");
  const db::DatabaseInfo info = d.info();
  EXPECT_EQ(info.sqlDialect, 1);
  EXPECT_EQ(info.pageSize, 4096);
}

TEST_F(NewPatientFile, MissingScriptStopsBeforeAnyFileIsMade) {
  // The name must be one that PatientDatabaseScripts() returns, otherwise nothing would be
  // missing. Since no database file may be left, the absence has to be noticed before the file is
  // created, not when the script's turn comes.
  writeScripts(prog.path(), {"newGdbImplant.txt"});
  TRecDatabase rec;
  rec.fgdb = prog.file("NUOVO.GDB");
  rec.user = "SYSDBA";
  rec.pwd = "masterkey";
  try {
    CreatePatientDatabase(rec);
    FAIL() << "no error";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.message().contains("newGdbImplant.txt")) << e.message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(rec.fgdb));
}

// ---------------------------------------------------------------- schema helpers

TEST(SchemaHelpers, ImageMeasureColumnAndGenerator) {
  db::Database d;
  d.setDatabaseName(smallPatientFile("153"));
  d.open();
  AddImageMeasureColumn(d);
  EXPECT_TRUE(d.columnExists("IMMAGINI", "MISURE"));
  EXPECT_THROW(AddImageMeasureColumn(d), db::Error);  // already there

  db::Transaction* tr = d.defaultTransaction();
  // The highest AUTOID in CONTAB is 3, so a generator at 1 is raised to 3, while one at 20 stays
  // there. Reading with a step of 0 returns the value without advancing it.
  db::setGenerator(&d, tr, "GEN_CONTAB", 1);
  FixGenerator(d, "CONTAB", "AUTOID", "GEN_CONTAB");
  EXPECT_EQ(db::generatorValue(&d, tr, "GEN_CONTAB", 0), 3);
  db::setGenerator(&d, tr, "GEN_CONTAB", 20);
  FixGenerator(d, "CONTAB", "AUTOID", "GEN_CONTAB");
  EXPECT_EQ(db::generatorValue(&d, tr, "GEN_CONTAB", 0), 20);  // never moved back
  // A table name that is more than a plain identifier must raise an error, and CONTAB must still
  // exist afterwards.
  EXPECT_THROW(FixGenerator(d, "CONTAB; DROP TABLE CONTAB", "AUTOID", "GEN_CONTAB"), db::Error);
  EXPECT_TRUE(d.tableExists("CONTAB"));
}

// ---------------------------------------------------------------- invoice labels

TEST(InvoiceLabels, EmptyOrBrokenTextGivesNoneAndDocumentsRoundTrip) {
  ds::MemDataSet clinic;
  clinic.addField("LABEL_FATTURE", ds::FieldType::Memo);
  clinic.open();
  clinic.append();
  clinic.post();
  EXPECT_EQ(LoadInvoiceLabels(clinic), nullptr);
  // Blank text, text that is not XML and unclosed tags all give a null result and no exception, so
  // callers have to test the pointer before using it.
  for (const char* text : {"   ", "non xml", "<labelfatt><RegFatDlg>"}) {
    clinic.edit();
    clinic.fieldByName("LABEL_FATTURE").setAsString(text);
    clinic.post();
    EXPECT_EQ(LoadInvoiceLabels(clinic), nullptr) << text;
  }

  QDomDocument doc;
  QDomElement root = doc.createElement("labelfatt");
  doc.appendChild(root);
  QDomElement dlg = doc.createElement("RegFatDlg");
  root.appendChild(dlg);
  QDomElement flag = doc.createElement("Flag1");
  flag.appendChild(doc.createTextNode("Pagata con carta"));
  dlg.appendChild(flag);
  // Called with the dataset in Browse state and expected to leave it there: the routine does its
  // own edit and post, and the caller need not wrap it.
  SaveInvoiceLabels(clinic, doc);
  EXPECT_EQ(clinic.state(), ds::State::Browse);
  auto loaded = LoadInvoiceLabels(clinic);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->documentElement().tagName(), "labelfatt");
  EXPECT_EQ(loaded->documentElement().firstChildElement("RegFatDlg").firstChildElement("Flag1").text(),
            "Pagata con carta");
}

// ---------------------------------------------------------------- system routines

TEST(DatabasePathSplit, UncFormsAndPlainPaths) {
  struct Case {
    const char* path;
    const char* file;
    const char* host;
  };
  // The first part of a UNC path is the host. A drive letter used as share name gets its colon, so
  // \\srv\c\dati\x.gdb becomes c:\dati\x.gdb, and one already written with a colon does not get a
  // second. For a path in another form the host argument is left as it was, shown by the word
  // kept.
  const Case cases[] = {
      {"\\\\srv\\c\\dati\\x.gdb", "c:\\dati\\x.gdb", "srv"},
      {"\\\\srv\\c:\\dati\\x.gdb", "c:\\dati\\x.gdb", "srv"},
      {"\\\\srv", "", "srv"},
      {"C:\\dati\\x.gdb", "C:\\dati\\x.gdb", "kept"},
      {"/dati/x.gdb", "/dati/x.gdb", "kept"},
  };
  for (const Case& c : cases) {
    QString file, host = "kept";
    SplitUncPath(c.path, file, host);
    EXPECT_EQ(file, c.file) << c.path;
    EXPECT_EQ(host, c.host) << c.path;

    QLineEdit fileEdit, hostEdit;
    hostEdit.setText("kept");
    QButtonGroup group;
    QRadioButton tcp, pipe;
    group.addButton(&tcp, 0);
    group.addButton(&pipe, 1);
    // Starting from the second button makes a change visible: a UNC path must move the choice to
    // id 0, a plain path must leave it at 1.
    pipe.setChecked(true);
    ShowDatabasePath(c.path, &fileEdit, &hostEdit, &group);
    EXPECT_EQ(fileEdit.text(), c.file) << c.path;
    EXPECT_EQ(hostEdit.text(), c.host) << c.path;
    EXPECT_EQ(group.checkedId(), QString(c.path).startsWith('\\') ? 0 : 1) << c.path;
  }
  ShowDatabasePath("\\\\srv\\c\\x", nullptr, nullptr, nullptr);  // no controls: nothing to do
}

using SystemRoutines = ProgramFolderTest;

TEST_F(SystemRoutines, FoldersAndFiles) {
  EXPECT_EQ(SpecialFolderPath(26), home.path());
  // Asking for the path also creates the folder that will hold the file, as the isDir check shows;
  // the ini file itself is only named.
  const QString ini = UserIniPath("lumetra");
  EXPECT_EQ(ini, home.path() + "/Quor Software/Lumetra/lumetra.ini");
  EXPECT_TRUE(QFileInfo(home.path() + "/Quor Software/Lumetra").isDir());
  EXPECT_FALSE(SpecialFolderPath(9999).isEmpty());

  // Each call creates an empty file and so reserves its name, which is why the test has to remove
  // both.
  const QString t1 = TempFileName(), t2 = TempFileName();
  EXPECT_NE(t1, t2);
  EXPECT_TRUE(QFileInfo(t1).isFile());
  EXPECT_EQ(QFileInfo(t1).size(), 0);
  QFile::remove(t1);
  QFile::remove(t2);

  const auto [first, second] = ProgramFilesFolders();
  // The first folder is the parent of the program folder, with a closing slash; the second is
  // empty here.
  EXPECT_EQ(first, QFileInfo(prog.path()).absolutePath() + "/");
  EXPECT_TRUE(second.isEmpty());
}

TEST_F(SystemRoutines, ResolveHostAddress) {
  // localhost is some loopback address, not always 127.0.0.1
  QString host = "localhost", address, error = "prima";
  EXPECT_TRUE(ResolveHostAddress(host, address, error));
  const QHostAddress resolved(address);
  EXPECT_EQ(resolved.protocol(), QAbstractSocket::IPv4Protocol) << address.toStdString();
  EXPECT_TRUE(resolved.isLoopback()) << address.toStdString();
  // Success leaves the error text alone, so a caller cannot take a non-empty text as a sign of
  // failure and must use the returned value.
  EXPECT_EQ(error, "prima");

  host = "127.0.0.7";
  EXPECT_TRUE(ResolveHostAddress(host, address, error));
  EXPECT_EQ(address, "127.0.0.7");

  // a name too long to be looked up: fails here, without asking any server
  host = QString(300, 'a');
  // The old value must be cleared on failure, so that a caller does not go on with the address of
  // an earlier lookup.
  address = "old";
  EXPECT_FALSE(ResolveHostAddress(host, address, error));
  EXPECT_TRUE(address.isEmpty());
}

TEST_F(SystemRoutines, RunProgramStartsAndReturns) {
  const QString marker = prog.file("started.txt");
  // The arguments come as one string and must be split with the double quotes respected, so that
  // the shell gets -c and the whole command as two arguments. The single quotes inside are for the
  // shell and keep the marker path in one piece.
  EXPECT_TRUE(RunProgram("/bin/sh", "-c \"echo ok > '" + marker + "'\"", true));
  // The marker is awaited because the call may return before the shell has written it: up to 100
  // waits of 50 ms, about five seconds.
  for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
    QThread::msleep(50);
  EXPECT_TRUE(QFile::exists(marker));
  // A program that does not exist gives false, not an exception.
  EXPECT_FALSE(RunProgram(prog.file("nessuno"), QString(), false));
}
