// The due-date count over real patient data files and the program's alert
// windows: the per-operator start-up switch, the right that hides the command,
// colours, placement beside the main window's bars, display time and clicks.
#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "EventWait.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "AlertWindow.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "Session.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace {

// Indexes 3, -1 and 10 expect the same grey, so an index with no colour of its own, such as the -1
// of a due-date alert, still gets a defined colour. Indexes 5 and 6 share one blue.
TEST(AlertColor, ByPictureIndex) {
  const std::pair<int, QColor> cases[] = {
      {0, QColor(255, 0, 255)},  {1, QColor(255, 255, 0)},   {2, QColor(255, 0, 0)},
      {3, QColor(128, 128, 128)}, {4, QColor(192, 220, 192)}, {5, QColor(0, 0, 255)},
      {6, QColor(0, 0, 255)},    {7, QColor(0, 255, 0)},     {-1, QColor(128, 128, 128)},
      {10, QColor(128, 128, 128)}};
  for (const auto& [index, colour] : cases) EXPECT_EQ(TDMClt::AlertColor(index), colour) << index;
}

// Two patient files: A with one patient due date today, B with two today, one
// 7 days ahead, one 8 days ahead, a paid one today and a supplier's today.
// Made once per test program.
const QStringList& dueDateFiles() {
  // The lambda runs on the first call and the static keeps its two paths, so both fixtures below
  // work on the same files. A row changed by one test stays changed for the tests that run after
  // it, and the dates stay relative to the day of that first call.
  static const QStringList files = [] {
    const QDate today = QDate::currentDate();
    // Each tuple holds the client, TIPO, the due date and PAGATO. File A has a TIPO 1 row due
    // today beside its TIPO 2 row, and the expected total for that file is 1, so TIPO 1 rows must
    // stay out of the count.
    auto fill = [&](const QString& path, const QList<std::tuple<int, int, QDate, const char*>>& rows) {
      auto d = pattest::open(path);
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (1, 'ROSSI', 0)");
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (2, 'FORNITORE', 1)");
      // CLI_FOR is left out for client 3, whose row in file B also has an empty PAGATO. The
      // expected 3 patient due dates for today include that row: 1 from file A and 2 from file B.
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME) values (3, 'BIANCHI')");
      int id = 0;
      for (const auto& [client, tipo, date, paid] : rows) {
        db::Query q(d.get(), d->defaultTransaction());
        q.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, PAGATO) "
                 "values (:C, 1, :ID, :T, :D, :P)");
        q.bind("C", client);
        q.bind("ID", ++id);
        q.bind("T", tipo);
        q.bind("D", date);
        q.bind("P", QString::fromLatin1(paid));
        q.execute();
      }
      // The rows are committed and the file closed here because the counts open it again through
      // connections of their own.
      d->defaultTransaction()->commit();
      d->close();
    };
    const QString a = pattest::newFile(), b = pattest::newFile();
    fill(a, {{1, 2, today, "0"}, {1, 1, today, "0"}, {1, 2, today.addDays(-1), "0"}});
    fill(b, {{1, 2, today, "0"},
             {3, 2, today, ""},
             {1, 2, today.addDays(7), "0"},
             {1, 2, today.addDays(8), "0"},
             {1, 2, today, "1"},
             {2, 2, today, "0"}});
    return QStringList{a, b};
  }();
  return files;
}

TGdbConnection connection(const QString& path) {
  return {path, {"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()}};
}

class DueDates : public ::testing::Test {
protected:
  const QStringList& files = dueDateFiles();
};

// The count is called directly, without a data module, so these cases cover just the totals and
// their text. A group with no due dates gets no line, and the lines are joined by CR LF with none
// after the last.
TEST_F(DueDates, CountsEveryFileAndLeavesOutOneThatFailsToOpen) {
  const QDate today = QDate::currentDate();
  EXPECT_EQ(TDMClt::doRicercaScadenze({connection(files[0])}, today), "1 scadenze clienti per oggi");
  // Suppliers first; the day 8 due date, the paid one and yesterday's are not counted.
  EXPECT_EQ(TDMClt::doRicercaScadenze({connection(files[0]), connection("/nessuna/cartella/perso.gdb"),
                                       connection(files[1])},
                                      today),
            "1 scadenze fornitori per oggi\r\n3 scadenze clienti per oggi\r\n1 scadenze clienti entro 7 gg");
  // Seen from yesterday, today's due dates are within 7 days and today + 7 is day 8.
  EXPECT_EQ(TDMClt::doRicercaScadenze({connection(files[1])}, today.addDays(-1)),
            "1 scadenze fornitori entro 7 gg\r\n2 scadenze clienti entro 7 gg");
  // Thirty days ahead, every due date of file B lies in the past, and the text is empty rather
  // than a line with a zero.
  EXPECT_EQ(TDMClt::doRicercaScadenze({connection(files[1])}, today.addDays(30)), "");
  // A last argument that answers true stops the count: the text is empty although both files hold
  // due dates for today.
  EXPECT_EQ(TDMClt::doRicercaScadenze({connection(files[0]), connection(files[1])}, today, [] { return true; }), "");
}

// The data module after a real start-up on an embedded configuration database.
class DMScadenze : public dmtest::DataModuleTest {
protected:
  const QStringList& files = dueDateFiles();
  std::unique_ptr<TDMClt> dm;

  // The data module is destroyed before the base fixture is torn down, because it was started on
  // the configuration which that fixture installed.
  void TearDown() override {
    dm.reset();
    DataModuleTest::TearDown();
  }
  // TIMER_NOTE is written before the data module is built, so that its start-up already reads the
  // new value. It is in seconds: 12 becomes a DisplayTime of 12000. The assertion leaves this
  // helper only, not the test that called it.
  void start(int timerNote = 0) {
    installConfig(cfgtest::newDatabase());
    cfgtest::Conn(configPath()).exec(QString("update IMP_CLINICA set TIMER_NOTE = %1").arg(timerNote));
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    // Without the slide the tests can click and grab the windows as soon as they are shown.
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
  }
  // Replaces the patient databases of the data module with the given files. They are set up but
  // not opened here, so a path with no file behind it gives no error until the count tries to open
  // it.
  void useFiles(const QStringList& paths) {
    dm->listDB.clear();
    dm->listTR.clear();
    for (const QString& p : paths) {
      auto d = std::make_unique<db::Database>();
      const TGdbConnection c = connection(p);
      d->setDatabaseName(c.name);
      d->setParams(c.params);
      d->setSqlDialect(1);
      dm->listDB.push_back(std::move(d));
    }
  }
  // Keeps the event loop turning while the count runs, for 60 seconds at most, then fails the test
  // if it is still running.
  void waitForCount() {
    lmtest::processEventsUntil([&] { return !dm->RicercaScadenzeRunning(); }, 60000);
    ASSERT_FALSE(dm->RicercaScadenzeRunning());
  }
  QList<ui::AlertWindow*> alerts() const { return dm->dxAlertWindowManager1->Windows(); }
  // Writes the start-up switch of one operator: the key is his SIGLA, or "00" when no operator is
  // logged in. The file object goes out of scope before the count is asked for.
  void setup(const QString& key, bool value) {
    settings::IniFile ini(UserIniPath("Setup"));
    ini.WriteBool("Scadenze", key, value);
  }
  QAction* action(const char* name) { return dm->Action(QString::fromLatin1(name)); }
};

TEST_F(DMScadenze, CountAtStartShowsOneShortAlertAndTheCommand) {
  start(12);
  EXPECT_EQ(dm->dxAlertWindowManager1->DisplayTime(), 12000);
  // a settings reload takes effect at once
  auto reload = [&](int timerNote) {
    cfgtest::Conn(configPath()).exec(QString("update IMP_CLINICA set TIMER_NOTE = %1").arg(timerNote));
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    dm->LoadGeneralSettings();
  };
  reload(20);
  EXPECT_EQ(dm->dxAlertWindowManager1->DisplayTime(), 20000);
  reload(12);
  useFiles({files[0], tmp.file("manca.gdb"), files[1]});
  // Hidden beforehand, so that finding it visible after the count proves that the count showed it.
  action("ActionScadenzeAvvio")->setVisible(false);
  dm->RicercaScadenze(false);
  EXPECT_TRUE(action("ActionScadenzeRicorda")->isChecked());
  waitForCount();
  EXPECT_EQ(dm->strScadenze,
            "1 scadenze fornitori per oggi\r\n3 scadenze clienti per oggi\r\n1 scadenze clienti entro 7 gg");
  EXPECT_TRUE(action("ActionScadenzeAvvio")->isVisible());
  // Fatal on purpose, since the next line takes the first window of the list.
  ASSERT_EQ(alerts().size(), 1);
  ui::AlertWindow* w = alerts()[0];
  EXPECT_EQ(w->Message(0).caption, "Scadenze");
  EXPECT_EQ(w->Message(0).text, dm->strScadenze);
  EXPECT_EQ(w->Message(0).imageIndex, -1);
  // The alert raised by the count has no button, unlike a "Scadenze" alert shown directly through
  // the manager, whose button is clicked in the last test.
  EXPECT_EQ(w->ButtonCount(), 0);
  EXPECT_EQ(w->DisplayTime(), 3000);
  EXPECT_EQ(dm->dxAlertWindowManager1->DisplayTime(), 12000);  // put back
  EXPECT_TRUE(prompter.asked().isEmpty()) << prompter.texts().join("\n").toStdString();  // the missing file is silent

  // No due date anywhere: no alert, the command hidden.
  dm->dxAlertWindowManager1->CloseAll();
  QCoreApplication::processEvents();
  useFiles({files[0]});
  // This empties the shared file itself, so file A stays without due dates for later tests in the
  // same run; those below count on file B alone.
  pattest::exec(pattest::open(files[0]).get(), "delete from CONTAB");
  dm->RicercaScadenze(true);
  waitForCount();
  EXPECT_EQ(dm->strScadenze, "");
  EXPECT_FALSE(action("ActionScadenzeAvvio")->isVisible());
  EXPECT_TRUE(alerts().isEmpty());

  // A data module that goes while a count runs waits for it and is not called back.
  useFiles({files[1], files[1], files[1]});
  // File B is listed three times to give the count more work, so that it is still running when the
  // module is destroyed.
  dm->RicercaScadenze(true);
  ASSERT_TRUE(dm->RicercaScadenzeRunning());
  dm.reset();
  // Any event the count left in the queue is delivered now, with the module already gone.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(DMScadenze, StartUpSwitchIsPerOperatorAndTheRightHidesTheCommand) {
  start(5);
  EXPECT_EQ(dm->dxAlertWindowManager1->Show("Avviso", "x", 4)->DisplayTime(), 7000);
  dm->dxAlertWindowManager1->CloseAll();
  useFiles({files[1]});
  setup("AB", false);
  setup("00", true);
  // AB has his switch off and CD has none, which counts as on. Without a log-in the SIGLA is left
  // empty and "00" decides, so the third case counts although it names AB. A forced count ignores
  // the switch.
  struct Case {
    bool login;
    const char* sigla;
    bool force;
    bool counts;
  } cases[] = {{true, "AB", false, false}, {true, "CD", false, true}, {false, "AB", false, true},
               {true, "AB", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sigla) + (c.login ? " logged" : " no log-in") + (c.force ? " forced" : ""));
    dm->RecOpState().FOPAv = c.login;
    dm->RecOpState().Sigla = c.login ? c.sigla : "";
    // A marker text: a count replaces it with the totals of file B, while a refused one may leave
    // it or clear it, and the check below accepts both.
    dm->strScadenze = "prima";
    dm->RicercaScadenze(c.force);
    EXPECT_EQ(dm->RicercaScadenzeRunning(), c.counts);
    EXPECT_EQ(action("ActionScadenzeRicorda")->isChecked(), c.counts);
    waitForCount();
    EXPECT_EQ(dm->strScadenze.isEmpty() || dm->strScadenze == "prima", !c.counts);
  }
  // With "00" now off and no log-in, the unforced count must not start, which shows that this key
  // was what allowed it in the third case.
  setup("00", false);
  dm->RecOpState().FOPAv = false;
  dm->RicercaScadenze(false);
  EXPECT_FALSE(dm->RicercaScadenzeRunning());

  // An operator barred from the summaries: no count, even forced, and no command.
  dm->RecOpState().FOPAv = true;
  // CD has no switch of his own and counted above, so the refusal here can come only from the
  // right.
  dm->RecOpState().Sigla = "CD";
  dm->RecOpState().State.include(TOpState::noRiep);
  action("ActionScadenzeAvvio")->setVisible(true);
  dm->RicercaScadenze(true);
  EXPECT_FALSE(dm->RicercaScadenzeRunning());
  EXPECT_FALSE(action("ActionScadenzeAvvio")->isVisible());
}

TEST_F(DMScadenze, ClicksOpenTheScheduleTheNoteOrCloseTheMessage) {
  start();
  QAction* riep = action("ActionRiepCont");
  riep->setEnabled(true);
  QList<int> tagsSeen;
  // The tag is read while the command runs, because it is 1 only for that time: the check after
  // the click finds 0 again.
  QObject::connect(riep, &QAction::triggered, [&] { tagsSeen << riep->property("Tag").toInt(); });
  int notes = 0;
  QAction* note = action("ActionNote");
  note->setEnabled(true);
  QObject::connect(note, &QAction::triggered, [&] { ++notes; });
  auto* general = dm->dxAlertWindowManager1;

  // The QPointer becomes null when the window is destroyed, which is how the tests tell a closed
  // alert from one still open.
  QPointer<ui::AlertWindow> lock = general->Show("Lock", "in uso", 2);
  QTest::mouseClick(lock.data(), Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_TRUE(tagsSeen.isEmpty());
  EXPECT_TRUE(lock->isVisible());

  // A due-date message anywhere in the window: the schedule, once, with tag 1.
  lock->AddMessage({"Scadenze", "1 scadenze clienti per oggi", -1});
  QTest::mouseClick(lock.data(), Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_EQ(tagsSeen, QList<int>{1});
  EXPECT_EQ(riep->property("Tag").toInt(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isNull(); }, 2000));

  // The button of a note's alert runs the notes command; the button of a due-date alert the schedule.
  QPointer<ui::AlertWindow> n = general->Show("Nota del 01/02/2024", "Allergico", 1);
  n->Tag = 17;
  ASSERT_EQ(n->ButtonCount(), 1);
  n->Button(0)->click();
  EXPECT_EQ(notes, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return n.isNull(); }, 2000));
  QPointer<ui::AlertWindow> s = general->Show("Scadenze", "x", -1);
  s->Button(0)->click();
  EXPECT_EQ(tagsSeen, (QList<int>{1, 1}));
  // It has the same picture as the note's alert but another caption, and a click on its button
  // leaves it open.
  QPointer<ui::AlertWindow> other = general->Show("Anamnesi", "x", 1);
  other->Button(0)->click();
  EXPECT_FALSE(other.isNull());
  EXPECT_TRUE(other->isVisible());

  // The cloud messages close on a click, and are painted from white to green.
  QPointer<ui::AlertWindow> msg = dm->dxAlertWindowManagerMsg->Show("Notifica", "x", 7);
  const QImage img = msg->grab().toImage();
  // Adds up the differences of the three channels and allows 15 in all, so small rounding in the
  // gradient passes: (132, 255, 124) against (128, 255, 128) differs by 8.
  auto near = [](const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= 15;
  };
  EXPECT_TRUE(near(img.pixelColor(img.width() / 2, 2), Qt::white)) << img.pixelColor(img.width() / 2, 2).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() - 3), QColor(0, 255, 0)));
  // Halfway between white and (0, 255, 0), red and blue are at 127.5, hence 128. The other two
  // samples stay a few pixels inside the top and bottom edges.
  EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() / 2), QColor(128, 255, 128)));
  QTest::mouseClick(msg.data(), Qt::LeftButton, {}, QPoint(10, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return msg.isNull(); }, 2000));
}

}  // namespace
