// The synchronisation window, the calendar-creation window and their worker
// thread against the tests' calendar service (offscreen: no system tray, so the
// window stays in sight while a run goes).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTest>

#include "AgSincronizzaGoogleDlg.h"
#include "AgSyncroThread.h"
#include "CalendarSync.h"
#include "GoogleCalendar.h"
#include "ScriptedPrompter.h"
#include "SyncFixture.h"
#include "TimeUtils.h"

using namespace synctest;

namespace {

// Fixture for the two windows: a temporary program folder, two agenda databases and a local HTTPS
// server answered by FakeGoogle. SetUp changes process-wide state (the program folder, the
// PreparaSync hook, the network seams) and TearDown puts it back, so a test that adds another
// global must undo it there too. A test that needs a valid sign-in calls autorizza() before it
// builds the window.
class SyncDlg : public ::testing::Test {
protected:
  lmtest::TempDir dir;
  lmtest::FakeHttpsServer server{"google.example.test"};
  FakeGoogle google;
  QString db, db2;
  ui::ScriptedPrompter p;
  std::function<void(gcal::TSyncGoogle&)> prepara;

  void SetUp() override {
    db = agendaDb();
    db2 = agendaDb();
    settings::setProgramFolder(dir.path());
    configuraCalendario(dir.path());
    ASSERT_TRUE(avviaServizio(server, google)) << server.error().toStdString();
    p.setAcknowledgeBoxes(true);
    prepara = TAgSyncroThread::PreparaSync;
    TAgSyncroThread::PreparaSync = nullptr;  // no window: a sign-in that needs one fails
  }
  void TearDown() override {
    TAgSyncroThread::PreparaSync = prepara;
    net::clearTestSeams();
    settings::setProgramFolder(QString());
  }
  // The argument is the time the token was requested: left out, the token is fresh; a day in the
  // past gives one that has run out and must be renewed.
  void autorizza(const QDateTime& requested = QDateTime::currentDateTime()) { scriviToken(dir.path(), requested); }
  // Reads the settings again from the database at each call, so a check sees what was stored and
  // not what the window holds in memory.
  QString setting(const QString& path, const QString& section, const QString& key) {
    settings::IniFile ini;
    ini.SetText(settingsText(path));
    return ini.ReadString(section, key);
  }
  // The current file is db2 although db comes first in the list, which lets a test see that the
  // window moves the current database to the top. The flag behind closed must outlive the window,
  // because OnClose writes through the pointer.
  std::unique_ptr<TAgSincronizzaGoggleDlg> dialog(bool* closed = nullptr) {
    auto d = std::make_unique<TAgSincronizzaGoggleDlg>();
    d->flpFileOpen = db2;
    d->flpListaFile = db + "\r\n" + db2 + "\r\n";
    if (closed) d->OnClose = [closed] { *closed = true; };
    d->show();
    return d;
  }
  // wait() blocks this thread, so it cannot by itself let the window react to the end of the
  // worker. The retry macro then runs the event loop until the window has cleared SyncroThread,
  // for at most 20 seconds.
  static void attendi(TAgSincronizzaGoggleDlg& d) {
    if (d.SyncroThread) d.SyncroThread->wait();
    QTRY_VERIFY_WITH_TIMEOUT(!d.SyncroThread, 20000);
  }
};

}  // namespace

TEST_F(SyncDlg, ButtonsFollowTheAuthorisation) {
  // The unauthorised pass has to come first: the token that autorizza() writes stays in the folder
  // for the rest of the test.
  for (bool auth : {false, true}) {
    SCOPED_TRACE(auth);
    if (auth) autorizza();
    auto d = dialog();
    EXPECT_EQ(d->connesso, auth);
    for (QPushButton* b : {d->SpeedButton1, d->BtnCreaAg, d->BtnDeleteAg, d->LabelRevoce}) EXPECT_EQ(b->isEnabled(), auth);
    for (QPushButton* b : {d->BtnAuth, d->LabelUtenteMan}) EXPECT_EQ(b->isEnabled(), !auth);
    EXPECT_EQ(d->LabelOAuth->text(), auth ? "Autorizzazione per studio@example.test" : "Autrorizzazione da richiedere");
    d->OnClose = nullptr;
  }
}

TEST_F(SyncDlg, ChecksAreStoredOnlyWhenChanged) {
  autorizza();
  auto d = dialog();
  // The current database first, each once.
  ASSERT_EQ(d->ComboBoxGr->count(), 2);
  EXPECT_EQ(d->ComboBoxGr->itemText(0), db2);
  ASSERT_EQ(d->CheckListBox1->count(), 2);
  EXPECT_EQ(d->CheckListBox1->item(0)->text(), "Rossi");
  EXPECT_EQ(d->CheckListBox1->item(0)->checkState(), Qt::Checked);
  // The whole settings text is kept, so a rewrite of any key would show, not just of the ticks.
  const QString before = settingsText(db2);
  d->ComboBoxGr->setCurrentIndex(1);  // unchanged: nothing written
  EXPECT_EQ(settingsText(db2), before);
  d->ComboBoxGr->setCurrentIndex(0);
  d->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  d->close();
  // One digit for each agenda in list order: the first is still ticked and the second is not,
  // hence "10".
  EXPECT_EQ(setting(db2, "LoginGoogle", "defaultCheck"), "10");
  EXPECT_EQ(setting(db2, "LoginGoogle", "DefaulSyncMethod"), "1");
  // This database was shown too, but its ticks were not touched, so no value was stored for it.
  EXPECT_EQ(setting(db, "LoginGoogle", "defaultCheck"), "");
}

TEST_F(SyncDlg, StartDateIsStoredInUtcAndForced) {
  autorizza();
  auto d = dialog();
  const QDateTime local(QDate(2026, 7, 1), QTime(8, 30));
  // Takes the place of the date picker; returning true means the user confirmed the date.
  d->ChooseDateTime = [&](QDateTime& dt) {
    dt = local;
    return true;
  };
  d->Label14->click();
  settings::IniFile ini;
  ini.SetText(settingsText(db2));
  QDateTime utc;
  ASSERT_EQ(agenda::ReadLastSync2(ini, utc), agenda::LastSyncState::Read);
  // Compared through LocalToUTC so that the result does not depend on the machine's time zone: at
  // two hours ahead of UTC, 08:30 is stored as 06:30.
  EXPECT_EQ(utc, LocalToUTC(local));
  EXPECT_EQ(ini.ReadString("LoginGoogle", "ForceDate"), "1");
  EXPECT_EQ(d->Label14->text(), "Prossima sincronizzazione: dal " + agenda::SyncDateText(local));
  d->OnClose = nullptr;
}

TEST_F(SyncDlg, RunEndsByClosingAndEsciWaitsMeanwhile) {
  autorizza();
  bool closed = false;
  auto d = dialog(&closed);
  d->SpeedButton1->click();
  ASSERT_TRUE(d->SyncroThread);
  d->SpeedButton2->click();  // "Esci" while the run goes
  EXPECT_EQ(p.texts(), QStringList{"Attendere la fine del thread o chiudere con la X Rossa"});
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(closed);
  attendi(*d);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(d->isDirty);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(setting(db, "LoginGoogle", "LastSync2").isEmpty());  // both databases ran
  EXPECT_FALSE(setting(db2, "LoginGoogle", "LastSync2").isEmpty());
}

TEST_F(SyncDlg, SignInFailingAtAvviaStartsNothing) {
  autorizza(QDateTime::currentDateTime().addDays(-1));  // expired, and the renewal is refused
  // The token service now answers 400 to a renewal, and with PreparaSync empty no sign-in window
  // can take over, so both the creation and the synchronisation must give up before a thread
  // exists.
  google.refreshStatus = 400;
  bool closed = false;
  auto d = dialog(&closed);
  p.answer(ui::Button::Ok);  // "Vuoi creare ...": OK
  d->BtnCreaAg->click();
  EXPECT_FALSE(d->SyncroThread);
  EXPECT_TRUE(d->BtnCreaAg->isEnabled());
  EXPECT_TRUE(d->BtnDeleteAg->isEnabled());
  EXPECT_FALSE(d->TextTrayIcon1->isVisible());
  EXPECT_EQ(d->TrayTag, 0);
  EXPECT_TRUE(d->isVisible());
  d->SpeedButton1->click();
  EXPECT_FALSE(d->SyncroThread);
  // With no thread running, the same button that asks to wait during a run closes the window.
  d->SpeedButton2->click();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(google.calendars.empty());
}

TEST_F(SyncDlg, CreationThenSynchronisationOnYes) {
  autorizza();
  bool closed = false;
  auto d = dialog(&closed);
  // The answers are used in order: OK for the question before the creation, Yes for the offer to
  // synchronise after it.
  p.answer(ui::Button::Ok).answer(ui::Button::Yes);
  d->BtnCreaAg->click();
  ASSERT_TRUE(d->SyncroThread);
  EXPECT_FALSE(d->BtnCreaAg->isEnabled());
  attendi(*d);
  EXPECT_TRUE(p.texts().contains("Operazione terminata"));
  EXPECT_TRUE(p.texts().contains("Vuoi avviare la sincronia?"));
  EXPECT_EQ(google.calendars.size(), 4u);  // two agendas in each database
  // Yes started the run at once; its end closes the window.
  attendi(*d);
  EXPECT_TRUE(closed);
}

TEST_F(SyncDlg, CreationWindowMakesTheTickedAgendas) {
  autorizza();
  TCreaAgaGoogleDlg d(gcal::JsonListaDatabase({db}));
  d.show();
  ASSERT_EQ(d.CheckListBox1->count(), 2);
  // The second agenda is left out, so one calendar is made and "10" is stored.
  d.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  d.OKBtn->click();
  ASSERT_TRUE(d.Thread);
  d.Thread->wait();
  QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 20000);
  EXPECT_EQ(setting(db, "LoginGoogle", "defaultCheck"), "10");
  ASSERT_EQ(google.calendars.size(), 1u);
  EXPECT_EQ(google.calendars.begin()->second.summary, "Rossi");
}

TEST_F(SyncDlg, UnreadableSettingsAreReported) {
  autorizza();
  TAgSincronizzaGoggleDlg d;
  // A path in the temporary folder where no file was made, so reading the settings must fail with
  // a message and leave the list empty.
  d.flpFileOpen = dir.file("manca.gdb");
  d.show();
  EXPECT_EQ(p.texts(), QStringList{"Impossibile leggere le impostazione del file " + dir.file("manca.gdb")});
  EXPECT_EQ(d.CheckListBox1->count(), 0);
}
