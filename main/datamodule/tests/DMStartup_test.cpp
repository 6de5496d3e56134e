// Start-up of the main program on embedded databases: first start, the
// [NotOpen] switches, configuration databases older and newer than the
// program, on-the-fly column patches, the program password, the lock
// identity and what the data module releases when it goes.
#include <QCheckBox>
#include <QTimer>
#include <thread>

#include "DataModuleFixture.h"
#include "DMClt.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "QsLocale.h"
#include "Session.h"
#include "SplashHttp.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace {

// Each test prepares the files that a start-up reads (config.ini, a configuration database, an
// import file), builds a TDMClt, runs the message loop until start-up has ended and then checks
// the object, the recorded prompts and the database contents. The databases are real files, so
// preparation and checking go through a separate cfgtest::Conn, usually in its own scope so that
// it is closed before the data module opens the same file. Where stored rows are the result, the
// data module is often destroyed first. Prompts are answered in advance through the fixture's
// prompter, and whatever was asked can be read back from it.
class DMStartup : public dmtest::DataModuleTest {
protected:
  // Creates the data module and runs the message loop until its start-up has ended.
  std::unique_ptr<TDMClt> start() { return waitForStartup(std::make_unique<TDMClt>()); }
  // Takes ownership and hands it back, so a test can act on the object between construction and
  // the loop. The base version is called by its qualified name because this overload hides it.
  std::unique_ptr<TDMClt> waitForStartup(std::unique_ptr<TDMClt> dm) {
    DataModuleTest::waitForStartup(*dm);
    return dm;
  }
};

TEST_F(DMStartup, FirstStartCreatesBothDatabasesAndReachesTheEnd) {
  {
    // The start window of a new user: config.ini's, not the fixture's none.
    settings::UserRegistry r;
    if (r.OpenKey("\\software\\quor software\\lumetra\\AutoLogon", false)) r.DeleteValue("GoTo");
  }
  // As the program does: the data module first, then the main window, then the loop.
  // The main window hears the end of the start-up (MsgAvvioCompletato).
  auto dm = std::make_unique<TDMClt>();
  // Captured by reference in the window procedure below, so it counts each end-of-start-up
  // message; the test requires exactly one.
  int ended = 0;
  ipc::Window main(QStringLiteral("TLumetraeWnd"), [&](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) {
    if (m == MsgAvvioCompletato) ++ended;
    return ipc::DefWindowProc(h, m, w, l);
  });
  // The handle must be set before the loop runs, or the message that ends the start-up has no
  // window to go to.
  TDMClt::MainWindowHandle = main.handle();
  dm = waitForStartup(std::move(dm));
  // The handle is static and would outlive the local window, so it is cleared before the window is
  // destroyed.
  TDMClt::MainWindowHandle = 0;
  EXPECT_TRUE(dm->StartupCompleted()) << promptTexts();
  EXPECT_TRUE(QFileInfo::exists(configPath()));
  EXPECT_TRUE(QFileInfo::exists(bin + "/database/pazienti.gdb"));
  ASSERT_EQ(dm->listDB.size(), 1u);
  EXPECT_FALSE(dm->listDB[0]->connected());  // listed, not connected
  EXPECT_TRUE(dm->listDB[0]->databaseName().endsWith("pazienti.gdb"));
  EXPECT_TRUE(LockIdentifier.startsWith("01"));  // this computer's workstation row
  EXPECT_TRUE(dm->IBOpLogged->active());
  EXPECT_EQ(dm->StartModule(), 1);
  EXPECT_FALSE(dm->OPAv());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(prompter.asked().isEmpty()) << promptTexts();
}

TEST_F(DMStartup, ACommandGivenWhileTheDatabasesOpenWaitsForThem) {
  auto dm = std::make_unique<TDMClt>();
  // No loop has run since construction, so the command that follows really arrives while the
  // configuration is still being opened.
  ASSERT_TRUE(dm->ConfigThreadRunning());
  dm->Action("ActionImpostazioni")->trigger();  // Configurazione generale, at once
  // The whole list is compared: the command must give this one prompt and open nothing that asks
  // more.
  EXPECT_EQ(prompter.texts(), QStringList{"Avvio in corso: il programma sta aprendo i database. Ripetere il comando tra "
                                          "qualche istante."});
  dm = waitForStartup(std::move(dm));
  EXPECT_TRUE(dm->StartupCompleted()) << promptTexts();
}

TEST_F(DMStartup, ReopenedConfigurationWaitsForThePromotionWindow) {
  // Called before start() because the promotion window is shown as part of the start-up.
  AllowCloudAdvert();
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  // no operator log-in: the promotion window at the end, first page, both timers on
  QPointer<TSplashHttpFrm> promo = SplashHttpFrm();
  ASSERT_TRUE(promo);
  EXPECT_TRUE(promo->isVisible());
  EXPECT_EQ(promo->CurrentPage(), 0);
  EXPECT_TRUE(promo->Timer1->isActive() && promo->Timer2->isActive());

  // The configuration reopened while it is open: the continuation waits in its
  // own loop (thread ended, start not completed) until the window closes.
  int waits = 0;
  // ApriDatabaseConfig leads to a wait inside a nested loop, where the test's own code cannot go
  // on. Timer events are still delivered there, so this timer does the closing.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The wait is recognised by three facts together: the thread has ended, the start is not
    // completed and the window still exists. The QPointer turns null once the window is destroyed,
    // after which nothing more is counted.
    if (dm->ConfigThreadRunning() || dm->StartupCompleted() || !promo) return;
    ++waits;
    // The box is ticked before closing so that the choice is in force when the start-up goes on;
    // the last check relies on it.
    promo->CheckBox1->click();  // "Non mostrare all'avvio"
    promo->close();
  });
  watch.start();
  dm->ApriDatabaseConfig(false, false);
  EXPECT_TRUE(lmtest::processEventsUntil([&] { return dm->StartupCompleted(); }, 60000));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(SplashHttpFrm(), nullptr);  // ticked meanwhile: not shown again
}

TEST_F(DMStartup, NotOpenSwitchesStopWithTheirMessage) {
  // The flag serves two checks. With "Config" the start stops before the thread runs, so the
  // configuration is never connected; with "Gdb" the thread runs and the configuration stays
  // connected, but no patient database is listed.
  struct Case {
    const char* key;
    int text;
    bool threadStarted;
  } cases[] = {{"Config", 45070, false}, {"Gdb", 45071, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    prompter.clear();
    // Without removing config.ini the "Config" switch of the first case would still be set in the
    // second, which would then stop too early.
    QFile::remove(bin + "/config.ini");
    QFile::remove(configPath());
    installConfig(cfgtest::newDatabase());
    ini("NotOpen", c.key, "1");
    // This first object is there to look at the thread right after construction. It is destroyed
    // without running the loop, and a fresh one goes through the start-up.
    auto dm = std::make_unique<TDMClt>();
    EXPECT_EQ(dm->ConfigThreadRunning(), c.threadStarted);
    dm.reset();
    dm = start();
    EXPECT_FALSE(dm->StartupCompleted());
    EXPECT_EQ(dm->IBDatabaseConfig->connected(), c.threadStarted);
    EXPECT_TRUE(dm->listDB.empty());
    ASSERT_FALSE(prompter.texts().isEmpty());
    EXPECT_EQ(prompter.texts().last(), LoadLocalizedString(c.text));
    // Two empty strings would compare equal above, so a missing text has to be caught separately.
    EXPECT_FALSE(LoadLocalizedString(c.text).isEmpty());
  }
}

TEST_F(DMStartup, OlderConfigurationIsConvertedAndImportedNewerIsLeftAlone) {
  // A sector-study table file beside the program, imported only by a conversion from below 120.
  QFile xml(bin + "/StudiSettore.xml");
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  // One complete record for the table, plus a field whose FieldName holds a space and an
  // apostrophe. The import still has to store the row Z/T1.
  xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<IBStudiSettore>
 <Record><QUADRO FieldName="QUADRO" FieldSize="1" DataType="String">Z</QUADRO>
  <SIGLA FieldName="SIGLA" FieldSize="4" DataType="String">T1</SIGLA>
  <DESCRIZIONE FieldName="DESCRIZIONE" FieldSize="100" DataType="String">Prova</DESCRIZIONE>
  <NON_C_E FieldName="NON C'E" FieldSize="1" DataType="String">x</NON_C_E></Record>
</IBStudiSettore>)");
  xml.close();

  // Version 119 is below the import limit of 120, so it is converted to 157 and the file is read.
  // Version 158 is newer than the program: the number stays, a warning appears and the file is
  // ignored.
  struct Case {
    int version;
    const char* after;
    bool imported;
    bool warned;
  } cases[] = {{119, "157", true, false}, {158, "158", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    prompter.clear();
    QFile::remove(configPath());
    if (c.version == 158) {
      installConfig(cfgtest::newDatabase());
      // The version is kept as the comment on table DB, so rewriting that comment is enough to
      // make a current database look newer. The check further down reads it back from
      // RDB$DESCRIPTION.
      cfgtest::Conn(configPath()).exec("COMMENT ON TABLE DB IS '158'");
    } else {
      installConfig(cfgtest::oldDatabase(c.version));
    }
    {
      auto dm = start();
      EXPECT_TRUE(dm->StartupCompleted()) << promptTexts();
      EXPECT_EQ(shown("più recente"), c.warned);
    }
    cfgtest::Conn conn(configPath());
    EXPECT_EQ(conn.scalar("select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'DB'").toString().trimmed(),
              c.after);
    EXPECT_EQ(conn.scalar("select count(*) from STUDISETT where QUADRO = 'Z' and SIGLA = 'T1'").toInt(), c.imported ? 1 : 0);
    if (c.imported) {
      EXPECT_EQ(conn.scalar("select count(*) from STUDISETT").toInt(), 1);  // replaced, not added
      EXPECT_EQ(conn.scalar("select count(*) from TIPOLOGIE where STUDIOSETTORE is null").toInt(), 0);
    }
  }
}

TEST_F(DMStartup, DamagedImportFileIsReportedAndStartGoesOn) {
  QFile xml(bin + "/StudiSettore.xml");
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  // Neither element is closed, so the parser meets the end of the file inside a record.
  xml.write("<IBStudiSettore><Record>");
  xml.close();
  installConfig(cfgtest::oldDatabase(119));
  qint64 before;
  {
    cfgtest::Conn conn(configPath());
    before = conn.scalar("select count(*) from STUDISETT").toLongLong();
  }
  auto dm = start();
  EXPECT_TRUE(dm->StartupCompleted());
  EXPECT_TRUE(shown("StudiSettore.xml")) << promptTexts();
  EXPECT_TRUE(shown("File xml errato"));
  dm.reset();
  cfgtest::Conn conn(configPath());
  // Not an exact count, since the conversion from 119 may itself add rows; what matters is that
  // the failed import lost none.
  EXPECT_GE(conn.scalar("select count(*) from STUDISETT").toLongLong(), before);
}

TEST_F(DMStartup, FailedImportPutsEveryRowBack) {
  installConfig(cfgtest::newDatabase());
  {
    cfgtest::Conn conn(configPath());
    conn.exec("delete from STUDISETT");
    // This row, A/K1, must be the sole survivor. An import that clears the table and then fails
    // has to bring it back.
    conn.exec("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE) values ('A', 'K1', 'resta')");
  }
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted());
  // The first record (B/N1) is valid and the second fails, so the error comes when there may
  // already be work to undo. Finding N1 afterwards would mean a partial import was kept.
  QFile xml(tmp.file("bad.xml"));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  // the second record does not fit QUADRO VARCHAR(1)
  xml.write(R"(<IBStudiSettore>
 <Record><QUADRO FieldName="QUADRO" DataType="String">B</QUADRO><SIGLA FieldName="SIGLA" DataType="String">N1</SIGLA></Record>
 <Record><QUADRO FieldName="QUADRO" DataType="String">TROPPO</QUADRO><SIGLA FieldName="SIGLA" DataType="String">N2</SIGLA></Record>
</IBStudiSettore>)");
  xml.close();
  EXPECT_ANY_THROW(dm->ImportDataSetXml(*dm->IBStudiSettore, xml.fileName(), false, true));
  // an export of another table is refused before anything is written
  QFile other(tmp.file("other.xml"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  // The root element names the data set that was exported. IBConv does not match IBStudiSettore,
  // which is what the refusal compares.
  other.write("<IBConv><Record/></IBConv>");
  other.close();
  try {
    dm->ImportDataSetXml(*dm->IBStudiSettore, other.fileName(), false, true);
    ADD_FAILURE();
  } catch (const ds::Error& e) {
    EXPECT_EQ(e.message(), "File xml relativo alla tabellaIBConv e non aIBStudiSettore");
  }
  dm.reset();
  cfgtest::Conn conn(configPath());
  EXPECT_EQ(conn.rows("select QUADRO || SIGLA from STUDISETT"), QStringList{"AK1"});
}

TEST_F(DMStartup, MissingOperatorColumnIsAddedAndTheOpenRetried) {
  installConfig(cfgtest::newDatabase());
  {
    cfgtest::Conn conn(configPath());
    // The column is dropped so that opening the operators fails at first; start-up must add it and
    // complete without the test's help.
    conn.exec("ALTER TABLE OPERATORI DROP SHOW_AGENDA");
    conn.exec("insert into OPERATORI (SIGLA, DESCRIZIONE) values ('AA', 'Primo')");
  }
  auto dm = start();
  EXPECT_TRUE(dm->StartupCompleted());
  EXPECT_TRUE(dm->IBDSOperatori->active());
  EXPECT_NE(dm->IBDSOperatori->findField("SHOW_AGENDA"), nullptr);
  // no main operator set: the first operator becomes the logged operator row
  EXPECT_EQ(dm->IBOpLogged->fieldByName("SIGLA").asString(), "AA");
}

TEST_F(DMStartup, RefusedProgramPasswordEndsTheProgram) {
  installConfig(cfgtest::newDatabase());
  cfgtest::Conn(configPath()).exec("update PWD set ATTIVA = '1', PWD = 'segreta' where SEZIONE = 0");
  // The answer is queued before start() because the question comes during the start-up. It differs
  // from the stored 'segreta', so the program must end once and leave the configuration closed.
  prompter.answerText("sbagliata");
  auto dm = start();
  EXPECT_FALSE(dm->StartupCompleted());
  EXPECT_TRUE(shown(LoadLocalizedString(45034)));
  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(dm->IBDatabaseConfig->connected());
}

TEST_F(DMStartup, SectionPasswordNotRehashedIsReportedAndTheSectionOpens) {
  installConfig(cfgtest::newDatabase());
  {
    cfgtest::Conn conn(configPath());
    conn.exec("update PWD set ATTIVA = '1', PWD = 'segreta' where SEZIONE = 3");
    // The clear password cannot be replaced by its hash.
    conn.exec("create exception PWD_BLOCCATA 'password bloccata'");
    // The trigger makes each update of PWD fail, while reading and comparing the password still
    // work. That separates the failed rehash from the check of the password itself.
    conn.exec("create trigger PWD_NO_UPDATE for PWD before update as begin exception PWD_BLOCCATA; end");
  }
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  // Static because a Qt message handler is a plain function pointer, and the lambda converts to
  // one only if it captures nothing. It is cleared next since it keeps its contents when the test
  // is repeated in one process.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    warnings << m;
  });
  prompter.answerText("segreta");
  const bool opened = dm->CanOpenSection(3);
  // The former handler is put back before any check, so a failing one cannot leave this handler
  // installed for later tests.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(opened);
  ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings[0].startsWith("Password della sezione 3 non cifrata: ")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("PWD_BLOCCATA") || warnings[0].contains("password bloccata"));
}

TEST_F(DMStartup, MissingDatabaseElsewhereIsReportedNotCreated) {
  const QString elsewhere = tmp.file("altrove/CONFIG.GDB");
  ini("Database", "File", elsewhere);
  auto dm = start();
  EXPECT_FALSE(dm->StartupCompleted());
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
  // The usual place must stay empty too: a wrong path in config.ini must not lead to a new
  // database at the default one.
  EXPECT_FALSE(QFileInfo::exists(configPath()));
  EXPECT_TRUE(shown("Impossibile aprire il database")) << promptTexts();
}

TEST_F(DMStartup, LockIdentityOfUnlistedWorkstations) {
  // two computers missing from POSTAZIONI, the same user: different identities
  EXPECT_NE(MakeLockIdentifier("01", "mario", "studio-a"), MakeLockIdentifier("01", "mario", "studio-b"));
  // User and computer together are far over the limit, 200 and 80 characters, yet the result must
  // stay within 100.
  EXPECT_LE(MakeLockIdentifier("01", QString(200, 'u'), QString(80, 'c')).size(), 100);
  // When the text is too long the user name gives way, because the computer name is what tells two
  // workstations apart.
  EXPECT_TRUE(MakeLockIdentifier("01", QString(200, 'u'), "pc").endsWith("@pc"));

  installConfig(cfgtest::newDatabase());
  {
    cfgtest::Conn conn(configPath());
    conn.exec("delete from POSTAZIONI");
    // Neither row is this computer. '07' is inserted before '03', so taking the first row as
    // stored would give a different code from taking the first in SIGLA order.
    conn.exec("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('07', 'Altra', 'ALTRA')");
    conn.exec("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('03', 'Terza', 'TERZA')");
  }
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted());
  EXPECT_EQ(LockIdentifier, MakeLockIdentifier("03"));  // first code in SIGLA order
  EXPECT_TRUE(LockIdentifier.endsWith("@" + GetComputerNameText().left(40)));
}

TEST_F(DMStartup, StopReleasesConnectionsAndTemporaryFiles) {
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted());
  ASSERT_EQ(dm->listDB.size(), 1u);
  // The database is listed but not connected after start-up, so it is opened here with a running
  // transaction to give the destructor something to release.
  dm->listDB[0]->open();
  dm->listTR[0]->start();
  const QString doc = tmp.file("vista.pdf"), jpeg = tmp.file("vista.jpg");
  for (const QString& f : {doc, jpeg}) {
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  }
  dm->listOpenDoc = std::make_unique<QStringList>(QStringList{doc});
  dm->listOpenJpeg = std::make_unique<QStringList>(QStringList{jpeg});
  // Read now, because the list goes with the data module on the next line.
  const QString patient = dm->listDB[0]->databaseName();
  dm.reset();
  EXPECT_FALSE(QFileInfo::exists(doc));
  EXPECT_FALSE(QFileInfo::exists(jpeg));
  for (const QString& path : {configPath(), patient}) {
    cfgtest::Conn conn(path);
    // The count includes the connection that asks, so 1 means that nobody else is attached. The
    // flag leaves out Firebird's own system attachments.
    EXPECT_EQ(conn.scalar("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0").toInt(), 1) << path.toStdString();
  }
}

}  // namespace

namespace {

// Programs starting together on a new database each find the seed rows missing.
// Rows another program is writing meanwhile (not yet committed) are waited for
// and taken, never inserted a second time or reported as an error.
TEST_F(DMStartup, SeedRowsAnotherProgramIsWritingAreWaitedForAndTakenOnce) {
  installConfig(cfgtest::newDatabase());
  auto dm = start();
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  {
    cfgtest::Conn c(configPath());
    c.exec("delete from ICONE_AN");
    // Row 27 is one that the program adds when it is missing, so removing it makes the next open
    // of IBModulDig seed it again.
    c.exec("delete from IMP_MODULE where ID = 27");
  }
  const int shownBefore = int(prompter.texts().size());
  struct Case {
    const char* name;
    const char* insert;
    std::function<void()> load;
  };
  // Each case pairs the row that the other program writes with the call that makes this program
  // look for the same row. For IMP_MODULE a close and open is needed, since the data set is
  // already open.
  const Case cases[] = {
      {"IMP_MODULE", "insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1) values (27, 0, 'Altro programma')",
       [&] {
         dm->IBModulDig->close();
         dm->IBModulDig->open();
       }},
      {"ICONE_AN", "insert into ICONE_AN (SIGLA) values (0)", [&] { dm->CaricaIconeAn(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfgtest::Conn other(configPath());
    // The query uses the other connection's transaction and is not committed, so the row is there
    // but invisible to the data module.
    db::Query q(&other.db, &other.tr);
    q.setSQL(c.insert);
    q.execute();
    // The commit has to come from a second thread because the load runs on this one and is
    // expected to wait. The 800 ms give it time to run into the uncommitted row first.
    std::thread commitLater([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      other.tr.commit();
    });
    // An exception is caught here and reported as a failure, so join() is still reached;
    // destroying a thread that was not joined would end the process.
    EXPECT_NO_THROW(c.load());
    commitLater.join();
  }
  EXPECT_EQ(int(prompter.texts().size()), shownBefore) << promptTexts();
  cfgtest::Conn c(configPath());
  EXPECT_EQ(c.rows("select TIPO1 from IMP_MODULE where ID = 27"), QStringList{"Altro programma"});
  EXPECT_EQ(dm->IBModulDig->fieldByName("TIPO1").asString(), "Altro programma");
  EXPECT_EQ(c.rows("select SIGLA from ICONE_AN"), QStringList{"0"});
  // With nobody else at it, an empty table is seeded by this program, once.
  c.exec("delete from ICONE_AN");
  dm->CaricaIconeAn();
  const int seeded = c.scalar("select count(*) from ICONE_AN").toInt();
  // More than one row shows that the full set was seeded, unlike above, where the other program's
  // single row 0 was accepted as it was.
  EXPECT_GT(seeded, 1);
  dm->CaricaIconeAn();
  EXPECT_EQ(c.scalar("select count(*) from ICONE_AN").toInt(), seeded);
}

}  // namespace
