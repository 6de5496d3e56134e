// Operator log-in and log-off on a real configuration database: rights kept
// through a cancelled log-in, own data files, log-off, the idle log-off and the
// rights row made for a saved operator.
#include "DMClt.h"
#include "OperatorFixture.h"
#include "RecOp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>

#include "DMCltMenu.h"
#include "DMCltOperator.h"
#include "FiscalCode.h"
#include "FbDatabase.h"
#include "SplashHttp.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

using optest::OperatorFixture;

class Operator : public OperatorFixture {};

TEST_F(Operator, CancelledLoginKeepsThePreviousRights) {
  addOperator("MR", "MARIO", {"OP_NO_CLIN", "OP_NO_IMG"});
  start("MARIO");
  ASSERT_EQ(dm->RecOpState().Sigla, "MR");
  const TRecOp before = dm->RecOpState();
  EXPECT_FALSE(visible("ActionCartellaClinica"));

  // bound at creation, by the menus and by the log-in, and once more here: the
  // command still runs its log-in once
  dm->BindOperatorCommands();
  prompter.cancel();
  dm->Action("ActionLoginOp")->trigger();
  EXPECT_EQ(terminated, 1);  // a cancelled log-in ends the program
  EXPECT_EQ(dm->RecOpState(), before);
  EXPECT_TRUE(dm->RecOpState().State.contains(TOpState::noClin));

  // a log-in refused by the dialog and then cancelled: the same
  prompter.answerText("NESSUNO").cancel();
  dm->Action("ActionLoginOp")->trigger();
  EXPECT_TRUE(prompter.texts().contains("Login errato"));
  EXPECT_EQ(dm->RecOpState(), before);
}

TEST_F(Operator, LogoffAnswersWhenTheStartStoppedBeforeTheMenus) {
  addOperator("MR", "MARIO");
  ini("NotOpen", "Gdb", "1");
  dm = std::make_unique<TDMClt>();
  waitForStartup(*dm);
  ASSERT_FALSE(dm->StartupCompleted());
  ASSERT_TRUE(dm->Action("ActionVaiA")->isEnabled());
  dm->Action("ActionLogoffOp")->trigger();
  EXPECT_FALSE(dm->Action("ActionVaiA")->isEnabled());
}

TEST_F(Operator, PromotionWindowOnlyForAnAdministrator) {
  addOperator("AD", "ANNA", {"OP_ADMIN"});
  addOperator("MR", "MARIO");
  struct Case {
    const char* login;
    bool suppressed;
    bool shown;
  } cases[] = {{"MARIO", false, false}, {"ANNA", false, true}, {"ANNA", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + (c.suppressed ? ", showclsplahcloud" : ""));
    if (!c.suppressed) {
      AllowCloudAdvert();
    } else {
      settings::UserRegistry r;
      ASSERT_TRUE(r.OpenKey(QString::fromLatin1(SplashCloudKey), true));
      r.WriteString(QString::fromLatin1(SplashCloudValue), QString());  // any type counts
    }
    start(c.login);
    EXPECT_EQ(SplashHttpFrm() != nullptr, c.shown);
    delete SplashHttpFrm();
    window.reset();
    dm.reset();
  }
}

TEST_F(Operator, OwnDataFilesFollowTheOperator) {
  addOperator("MR", "MARIO", {"OP_GDB"});
  addOperator("LU", "LUCA");
  exec("insert into DB (DB_ID, FILEDB, VISTA, IDORDER) values (1, '" + tmp.file("pazienti.gdb") + "', '0', 1)");
  exec("insert into DB (DB_ID, FILEDB, VISTA, IDORDER) values (900, '" + tmp.file("mario.gdb") + "', 'MR', 1)");
  start("LUCA");
  ASSERT_EQ(dm->listDB.size(), 1u);
  EXPECT_TRUE(dm->listDB[0]->databaseName().endsWith("pazienti.gdb"));

  login("MARIO");
  ASSERT_EQ(dm->listDB.size(), 1u);
  EXPECT_TRUE(dm->listDB[0]->databaseName().endsWith("mario.gdb"));

  login("LUCA");
  ASSERT_EQ(dm->listDB.size(), 1u);
  EXPECT_TRUE(dm->listDB[0]->databaseName().endsWith("pazienti.gdb"));
  EXPECT_TRUE(dm->Action("ActionVaiA")->isEnabled());
}

TEST_F(Operator, LogoffClosesWindowsAndEmptiesTheOperatorPanel) {
  addOperator("MR", "MARIO");
  start("MARIO");
  EXPECT_EQ(frame->operatorPanel, "MR");
  EXPECT_TRUE(dm->IBOpLogged->active());
  for (int i = 0; i < 2; ++i) frame->area->addSubWindow(new QWidget)->show();

  dm->Action("ActionLogoffOp")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->area->subWindowList().isEmpty());
  EXPECT_TRUE(frame->operatorPanel.isEmpty());
  EXPECT_FALSE(dm->Action("ActionVaiA")->isEnabled());
  EXPECT_FALSE(dm->IBOpLogged->active());
  EXPECT_FALSE(dm->RecOpState().Logged());

  // the next command that needs an operator asks for one; with no window open
  // the start window follows
  dm->LastModuleCode = 0;
  prompter.answerText("MARIO");
  EXPECT_TRUE(dm->IsOpLoggedIn());
  EXPECT_EQ(dm->RecOpState().Sigla, "MR");
  EXPECT_EQ(dm->LastModuleCode, 1);
}

TEST_F(Operator, IdleMinutesFromTheRegistryAndWrittenBack) {
  addOperator("MR", "MARIO");
  {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\AutoLogon", true));
    r.WriteInteger("logoutInterval", 0);
  }
  start("MARIO");
  EXPECT_EQ(dm->MaxIdleMinutes, 0);
  EXPECT_FALSE(dm->IdleTimer()->Enabled());

  {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\AutoLogon", false));
    r.WriteInteger("logoutInterval", 12);
  }
  login("MARIO");
  EXPECT_EQ(dm->MaxIdleMinutes, 12);
  EXPECT_TRUE(dm->IdleTimer()->Enabled());
  EXPECT_EQ(dm->IdleTimer()->IdleInterval(), 12 * 60000);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\AutoLogon", false));
  EXPECT_EQ(r.ReadInteger("logoutInterval"), 12);
}

// The idle time runs on a clock of the test's own: input and health-card data
// start it again, and only a full interval without either logs the operator off.
TEST_F(Operator, IdleLogoffFiresOnlyAfterTheTimeWithoutInput) {
  addOperator("MR", "MARIO");
  start("MARIO");
  frame->show();
  TThreadedTimer* t = dm->IdleTimer();
  ASSERT_TRUE(t->Enabled());
  qint64 now = 0;
  t->SetClock([&now] { return now; });
  t->SetIdleInterval(400);

  Pazdata card;
  card.FCodiceFiscale = "RSSMRA85T10A562S";
  const std::pair<const char*, std::function<void()>> inputs[] = {
      {"keys",
       [&] {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
         QCoreApplication::sendEvent(frame->area, &key);
       }},
      {"card",
       [&] {
         prompter.answer(ui::Button::No);  // a card of nobody: not added as a new patient
         dm->RecuperaFromCard(card);
       }},
  };
  for (const auto& [kind, input] : inputs)
    for (int i = 0; i < 10; ++i) {
      now += 100;
      input();
      t->Check();  // as the Qt timer would when due
      ASSERT_TRUE(dm->RecOpState().Logged()) << "logged off after " << (i + 1) * 100 << " ms of " << kind;
    }
  now += 399;
  t->Check();
  EXPECT_TRUE(dm->RecOpState().Logged());
  now += 1;
  t->Check();
  EXPECT_FALSE(dm->RecOpState().Logged());
  EXPECT_FALSE(t->Enabled());  // fires once

  dm->AbilitaLogoutOp(0);
  EXPECT_EQ(dm->MaxIdleMinutes, 0);
  EXPECT_EQ(t->Tag, 0);
}

TEST_F(Operator, SavedOperatorWithoutRightsRowGetsOne) {
  addOperator("MR", "MARIO");
  start("MARIO");
  exec("insert into OPERATORI (SIGLA, DESCRIZIONE, LOGIN, OP_NO_CLINICO) values ('NU', 'Nuovo', 'NUOVO', 0)");
  dm->IBDSOperatori->close();
  dm->IBDSOperatori->open();
  ASSERT_TRUE(dm->IBDSOperatori->locate("SIGLA", "NU"));
  ASSERT_TRUE(dm->IBOP_VAR->active());
  dm->IBDSOperatoriAfterPost(*dm->IBDSOperatori);
  dm->IBDSOperatoriAfterPost(*dm->IBDSOperatori);  // a second save adds nothing

  cfgtest::Conn c(configPath());
  db::Query q(&c.db, &c.tr);
  q.setSQL("select count(*), max(OP_ADMIN), max(OP_NO_CLIN), max(OP_NO_STERILIZ), max(OP_CLIN_BLOCCA) "
           "from OP_VAR where SIGLA = 'NU'");
  q.execute();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).asInteger(), 1);
  EXPECT_EQ(q.value(1).asString(), "0");
  EXPECT_EQ(q.value(2).asString(), "0");
  EXPECT_EQ(q.value(3).asString(), "0");
  EXPECT_TRUE(q.value(4).isNull());  // a "0" there would lock the clinical list

  // the new operator logs in with nothing forbidden
  login("NUOVO");
  EXPECT_EQ(dm->RecOpState().Sigla, "NU");
  EXPECT_TRUE(dm->RecOpState().State.isEmpty());
}

}  // namespace
