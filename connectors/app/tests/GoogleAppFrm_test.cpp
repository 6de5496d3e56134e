// The tray program: its form in this process against the tests' calendar
// service (minutes shortened), and the program itself as a child process.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "../../tests/SyncFixture.h"
#include "AgSyncroThread.h"
#include "GoggleSync.h"
#include "GoogleAppFrm.h"
#include "GoogleCalendar.h"
#include "ScriptedPrompter.h"

using namespace synctest;

namespace {

// Gives each test its own program folder, agenda database and fake calendar service; message boxes
// are acknowledged by the scripted prompter, so none waits for a user.
class TrayApp : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  FakeGoogle google;
  QString db;
  ui::ScriptedPrompter p;

  void SetUp() override {
    db = agendaDb();
    settings::setProgramFolder(dir.path());
    configuraCalendario(dir.path());
    ASSERT_TRUE(avviaServizio(server, google)) << server.error().toStdString();
    p.setAcknowledgeBoxes(true);
  }
  void TearDown() override {
    net::clearTestSeams();
    settings::setProgramFolder(QString());
  }
  static void impostazioni(const QString& folder, const QString& user, const QString& files, int timer) {
    TGoggleSync s(folder + "/GoggleSync.cpd");
    s.SetUser(user);
    s.SetFileList(files);
    // Zero leaves the value out of the file, so that a test can see the default.
    if (timer > 0) s.SetTimerSync(timer);
    s.ScriviFile();
  }
  static void autorizza(const QString& folder, bool on = true) {
    // Off removes the whole token section, as if nobody had ever signed in.
    if (on) scriviToken(folder);
    else settings::IniFile(folder + "/SyncGoogle.ini").EraseSection(gcal::SyncTokenSection());
  }
  QString log() const {
    QFile f(gcal::TSyncGoogle::LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Counts the requests for the calendar list. A run that fails its sign-in does not get that far
  // and is not counted.
  int runs() const { return int(server.requests("/calendar/v3/users/me/calendarList").size()); }
};

}  // namespace

TEST_F(TrayApp, MissingSetUpAuthorisationOrFilesEndTheProgram) {
  // The cases follow the order of the checks in TimerSincronia: each one passes the checks before
  // its own and must stop at exactly one message.
  struct Case {
    const char* user;
    bool auth;
    const char* files;
    const char* message;
  } cases[] = {
      {"", true, "",
       "File di configurazione GoggleSync.cpd di sincronia con il Google Calendar non trovato\r\nFare la configurazione da "
       "Lumetra e riavviare l'applicativo"},
      {"studio", false, "x.gdb", "Autorizzazione ancora non richesta"},
      {"studio", true, "", "Database da sincronizzare non impostati"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    impostazioni(dir.path(), c.user, c.files, 0);
    autorizza(dir.path(), c.auth);
    p.clear();
    TGoogleAppFrm f;
    bool ended = false;
    QObject::connect(&f, &TGoogleAppFrm::fine, [&] { ended = true; });
    EXPECT_EQ(f.TimerSync->interval(), 1000);  // the first run one second after the start
    // Called directly instead of waiting for the timer; the checks fail before a thread is made,
    // so the result is there on return.
    f.TimerSincronia();
    EXPECT_TRUE(ended);
    EXPECT_EQ(p.texts(), QStringList{c.message});
    EXPECT_FALSE(f.TimerSync->isActive());
    // The interval is set before the checks, so it can be read even though the run was refused.
    EXPECT_EQ(f.TimerSync->interval(), 15 * f.MinutoMs);  // no TimerSync: 15 minutes
  }
}

TEST_F(TrayApp, NextRunStartsTimerSyncAfterTheEndAndSurvivesALostAuthorisation) {
  impostazioni(dir.path(), "", db, 2);  // as the settings page stores it: the agenda list, no account name
  autorizza(dir.path());
  TGoogleAppFrm f;
  // With 2 as TimerSync the pause becomes 2 * 150 = 300 ms.
  f.MinutoMs = 150;
  // The constructor has armed the one-second timer, which would otherwise start a run of its own
  // beside the direct call.
  f.TimerSync->stop();
  f.TimerSincronia();
  ASSERT_TRUE(f.Thread);
  EXPECT_FALSE(f.TimerSync->isActive());  // no timer while a run goes
  EXPECT_EQ(f.TimerSync->interval(), 300);
  f.Thread->wait();
  // The wait covers only the thread; the form hears of the end once events are processed, which
  // this macro does.
  QTRY_VERIFY(!f.Thread);
  EXPECT_TRUE(f.TimerSync->isActive());
  EXPECT_EQ(f.TrayIcon1->toolTip(), "Sincronia con Google - in attesa...");
  EXPECT_EQ(runs(), 1);
  // The next one follows the end by TimerSync minutes. The account withdrew the access meanwhile: the
  // run fails its sign-in, logs it, and the program waits again.
  settings::IniFile(dir.file("SyncGoogle.ini")).WriteString(gcal::SyncTokenSection(), "AccessTokenRequest", "01/01/2020 10:00:00");
  // The request date of 2020 makes the access token long expired, so the run has to ask for a new
  // one and gets this refusal.
  google.refreshStatus = 400;
  QElapsedTimer t;
  t.start();
  QTRY_VERIFY_WITH_TIMEOUT(f.Thread, 5000);
  // Below the 300 ms of the timer, because it was armed shortly before this clock was started.
  EXPECT_GE(t.elapsed(), 250);
  f.Thread->wait();
  QTRY_VERIFY(!f.Thread);
  EXPECT_TRUE(log().contains("Errore Login"));
  EXPECT_TRUE(f.TimerSync->isActive());
  // Still one: the second run ended at the sign-in, before it asked for the calendar list.
  EXPECT_EQ(runs(), 1);
  f.Esci();
}

TEST_F(TrayApp, ProgramRunsAfterASecondAndEndsOnSigterm) {
  const QString bin = dir.file("bin");
  ASSERT_TRUE(QDir().mkpath(bin));
  const QString real = QCoreApplication::applicationDirPath();
  // Copied, not linked: Qt on Linux resolves a link to its target, and the program's folder would
  // then be the build folder instead of this one with the test's settings.
  ASSERT_TRUE(QFile::copy(real + "/LMAgGoogleApp", bin + "/LMAgGoogleApp"));
  for (const QFileInfo& f : QDir(real).entryInfoList(QDir::Files))
    if (f.suffix() == "txt") QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
  // Nobody answers there: the run fails its sign-in and logs it.
  configuraCalendario(bin, "127.0.0.1:9");
  impostazioni(bin, "studio", db, 5);
  autorizza(bin);
  // An expired token forces a sign-in request at the start of the run, and its failure writes the
  // log the test waits for.
  settings::IniFile(bin + "/SyncGoogle.ini").WriteString(gcal::SyncTokenSection(), "AccessTokenRequest", "01/01/2020 10:00:00");
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No display is needed, and the folders below the temporary one keep the child's files inside
  // this test.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LM_CONFIG_HOME", dir.file("home"));
  env.insert("LM_IPC_DIR", dir.file("ipc"));
  proc.setProcessEnvironment(env);
  proc.start(bin + "/LMAgGoogleApp", {});
  ASSERT_TRUE(proc.waitForStarted(20000));
  QFile logFile(bin + "/GoggleSync.log");
  QElapsedTimer t;
  // The wait ends when the log appears, after 30 seconds, or as soon as the program dies, so a
  // crash at the start is reported without delay.
  t.start();
  while (!logFile.exists() && t.elapsed() < 30000 && proc.state() == QProcess::Running) proc.waitForFinished(100);
  ASSERT_TRUE(logFile.exists()) << proc.readAllStandardError().toStdString();
  // A little under the one-second timer, as the clock starts only after the process does.
  EXPECT_GE(t.elapsed(), 900);
  ::kill(pid_t(proc.processId()), SIGTERM);
  ASSERT_TRUE(proc.waitForFinished(20000));
  // A normal exit with code 0 shows that the signal went through Esci; an unhandled SIGTERM would
  // count as a crash exit.
  EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc.exitCode(), 0);
}
