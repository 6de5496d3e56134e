// The reminder check of a run: the timer's settings, one check per run, one notice
// per due reminder, and the click that switches a reminder off for this user or (once
// only) for everybody; a notice whose reminder left the list opens nothing.
#include <QTimer>

#include "AlertWindow.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "EventWait.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "registers/ReminderCheck.h"
#include "registers/RicThread.h"

namespace {

const QString kAlertKey = "\\software\\quor software\\lumetra\\alert";

class ReminderTimer : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  void SetUp() override { settings::setUserConfigFolder(tmp.file("home")); }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
};

TEST_F(ReminderTimer, IntervalAndDisplayTimeFromTheAlertKey) {
  struct Case {
    const char* name;
    std::function<void(settings::UserRegistry&)> write;
    int interval, displayTime;
  };
  const Case cases[] = {
      {"no key", nullptr, 12000, 0},
      {"timein 5", [](settings::UserRegistry& r) { r.WriteInteger("timein", 5); }, 5000, 0},
      {"timein 0", [](settings::UserRegistry& r) { r.WriteInteger("timein", 0); }, 500, 0},
      {"avvio", [](settings::UserRegistry& r) { r.WriteBool("avvio", true); }, -1, 0},
      {"avvio off, timeout 9",
       [](settings::UserRegistry& r) {
         r.WriteBool("avvio", false);
         r.WriteInteger("timeout", 9);
       },
       12000, 9000},
  };
  for (const Case& c : cases) {
    settings::UserRegistry r;
    r.DeleteKey(kAlertKey);
    if (c.write) {
      ASSERT_TRUE(r.OpenKey(kAlertKey, true));
      c.write(r);
    }
    EXPECT_EQ(registers::ReminderTimerInterval(), c.interval) << c.name;
    EXPECT_EQ(registers::ReminderDisplayTime(), c.displayTime) << c.name;
  }
}

class DMReminders : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  QStringList shownWindows;  // title|text of each reminder window opened
  bool switchOff = true;

  void SetUp() override {
    DataModuleTest::SetUp();
    registers::ReminderWindow() = [this](const QString& d, const QString& m, int, const QString&) {
      shownWindows << d + "|" + m;
      return switchOff;
    };
  }
  void TearDown() override {
    dm.reset();
    registers::ReminderWindow() = nullptr;
    DataModuleTest::TearDown();
  }
  void start(const QStringList& rows) {
    installConfig(cfgtest::newDatabase());
    {
      cfgtest::Conn c(configPath());
      for (const QString& r : rows) c.exec(r);
    }
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->dxAlertWindowManager1->SlideTime = 0;
  }
  void waitForCheck() {
    lmtest::processEventsUntil([&] { return !registers::TReminderCheck::Of(*dm).Thread(); }, 30000);
    QCoreApplication::processEvents();
  }
  QList<ui::AlertWindow*> notices() {
    QList<ui::AlertWindow*> out;
    for (ui::AlertWindow* w : dm->dxAlertWindowManager1->Windows())
      if (w->property("RicorrId").isValid()) out << w;
    return out;
  }
  ui::AlertWindow* notice(int id) {
    for (ui::AlertWindow* w : notices())
      if (w->property("RicorrId").toInt() == id) return w;
    return nullptr;
  }
  QString finactive(int id) {
    return cfgtest::Conn(configPath()).scalar(QString("select FINACTIVE from RICORRENZE where ID = %1").arg(id)).toString();
  }
};

const QStringList kReminders = {
    "insert into RICORRENZE (ID, DESCRIZIONE, MESSAGGIO, CRITERIO, SOTTOCRITERIO) values (1, 'Una volta', 'Ordina guanti', 0, '')",
    "insert into RICORRENZE (ID, DESCRIZIONE, MESSAGGIO, CRITERIO, SOTTOCRITERIO) values (2, 'Ogni giorno', 'Autoclave', 1, '')",
    "insert into RICORRENZE (ID, DESCRIZIONE, MESSAGGIO, CRITERIO, SOTTOCRITERIO, FINACTIVE) values (3, 'Spento', 'x', 1, '', '1')",
    "insert into RICORRENZE (ID, DESCRIZIONE, MESSAGGIO, CRITERIO, SOTTOCRITERIO, UTENTE) values (4, 'Di CD', 'y', 1, '', 'CD')",
};

TEST_F(DMReminders, OneCheckPerRunAndTheClickSwitchesOff) {
  start(kReminders);
  ASSERT_NE(dm->FTimerRic, nullptr);
  EXPECT_EQ(dm->FTimerRic->interval(), 12000);
  registers::TReminderCheck::Of(*dm).StartReminderCheck();
  EXPECT_EQ(dm->FTimerRic, nullptr);  // spent by its first tick
  waitForCheck();
  // no operator log-in in force: the operator's reminder is everybody's
  QList<int> ids;
  for (ui::AlertWindow* w : notices()) ids << w->property("RicorrId").toInt();
  EXPECT_EQ(ids, QList<int>({1, 2, 4}));
  ASSERT_NE(notice(2), nullptr);
  EXPECT_EQ(notice(2)->Message(0).caption, "Ogni giorno");
  EXPECT_EQ(notice(2)->Message(0).text, "Autoclave");
  EXPECT_TRUE(notice(2)->Pinned());  // no "timeout": it stays until closed

  // a second tick in the same run checks nothing
  registers::TReminderCheck::Of(*dm).StartReminderCheck();
  waitForCheck();
  EXPECT_EQ(notices().size(), 3);

  // kept: nothing switched off
  switchOff = false;
  dm->dxAlertWindowManager1->OnClick(notice(1));
  EXPECT_EQ(shownWindows, QStringList({"Una volta|Ordina guanti"}));
  EXPECT_NE(finactive(1), "1");

  // switched off: once only in the table for everybody, recurring for this user from today
  switchOff = true;
  dm->dxAlertWindowManager1->OnClick(notice(1));
  EXPECT_EQ(finactive(1), "1");
  dm->dxAlertWindowManager1->OnClick(notice(2));
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kAlertKey));
  EXPECT_EQ(r.ReadString("2"), QDate::currentDate().toString(Qt::ISODate));
  EXPECT_FALSE(r.ValueExists("1"));
  EXPECT_NE(finactive(2), "1");

  // a notice whose reminder left the list opens nothing and switches nothing off
  shownWindows.clear();
  ASSERT_TRUE(dm->MemTBRicorr->locate("ID", 4));
  dm->MemTBRicorr->remove();
  dm->MemTBRicorr->first();  // the list's current row is another reminder
  dm->dxAlertWindowManager1->OnClick(notice(4));
  EXPECT_TRUE(shownWindows.isEmpty());
  EXPECT_NE(finactive(4), "1");
  EXPECT_FALSE(r.ValueExists("4"));
}

TEST_F(DMReminders, DismissedAndOperatorFilteredRemindersAreNotShown) {
  start(kReminders);
  {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey(kAlertKey, true));
    r.WriteString("2", QDate::currentDate().toString(Qt::ISODate));  // switched off today by this user
    r.WriteInteger("timeout", 4);
  }
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().Sigla = "AB";
  registers::TReminderCheck::Of(*dm).StartReminderCheck();
  waitForCheck();
  QList<int> ids;
  for (ui::AlertWindow* w : notices()) ids << w->property("RicorrId").toInt();
  EXPECT_EQ(ids, QList<int>({1}));
  ASSERT_NE(notice(1), nullptr);
  EXPECT_EQ(notice(1)->DisplayTime(), 4000);
  EXPECT_FALSE(notice(1)->Pinned());
}

TEST_F(DMReminders, NoTimerWhenTheStartCheckIsSwitchedOff) {
  {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey(kAlertKey, true));
    r.WriteBool("avvio", true);
  }
  start({});
  EXPECT_EQ(dm->FTimerRic, nullptr);
}

}  // namespace
