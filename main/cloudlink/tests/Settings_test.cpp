// The practice's cloud settings as the data module publishes them, the cloud bars,
// and the cloud library missing from the program's folder.
#include <QAction>
#include <QDockWidget>
#include <QToolBar>

#include "CloudLinkFixture.h"
#include "DMClt.h"
#include "RecOp.h"
#include "UserRegistry.h"

using namespace cltest;

namespace {

// Writes practice settings rows into the configuration database, has the data module reread them,
// and compares the flags it publishes, its actions and the two cloud bars. The row goes in through
// a connection of its own and is committed, so the module sees it at the next
// LeggiimpostazioniCloud. The last two tests set the sending type before start(), because start()
// is where the cloud library gets bound or left alone.
class Settings : public CloudLinkTest {
protected:
  QToolBar* toolbar = nullptr;
  QDockWidget* panel = nullptr;
  // Both bars are shown first, since a child widget counts as hidden until then; a later
  // isHidden() is thus the module's doing.
  void bars() {
    panel = new QDockWidget(frame.get());
    panel->setObjectName("TBXToolWindowCloud");
    toolbar = new QToolBar(frame.get());
    toolbar->setObjectName("SpTBXToolbarCloud");
    toolbar->show();
    panel->show();
  }
  // Empties the table first, so the given row is the only one. An empty dati is stored as null,
  // not as an empty text.
  void account(int id, const QString& dati, const QString& switches) {
    cfgtest::Conn c(configPath());
    c.exec("delete from WEBACCOUNT");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA) values (:I, :D, 1, :S)");
    q.bind("I", id);
    q.bind("D", dati.isEmpty() ? QVariant() : QVariant(dati.toLatin1()));
    q.bind("S", switches);
    q.execute();
    c.tr.commitRetaining();
  }
};

// The cloud is on only for row 1 with practice data. Then "1" is published as "110000", while with
// the cloud off the same "1" stays as it is.
TEST_F(Settings, RulesOfTheSettingsRow) {
  start();
  bars();
  struct Case {
    int id;
    const char* dati;
    const char* switches;
    bool on;
    const char* published;
  } cases[] = {
      {1, "x", "1", true, "110000"},          // a short value with the cloud on
      {1, "x", "10010", true, "10010"},       // five characters are kept
      {1, "x", "011111", true, "011111"},
      {2, "x", "111111", false, "111111"},    // not the practice's row
      {1, "", "111111", false, "111111"},     // no practice data
      {1, "", "1", false, "1"},
  };
  for (const Case& c : cases) {
    account(c.id, c.dati, c.switches);
    web->LeggiimpostazioniCloud();
    SCOPED_TRACE(QString("%1 %2 %3").arg(c.id).arg(c.dati).arg(c.switches).toStdString());
    EXPECT_EQ(dm->IsAreaWeb, c.on);
    EXPECT_EQ(dm->IsWebEnabled, c.on);
    EXPECT_EQ(dm->strSincroWeb, c.published);
    for (QAction* a : {web->ActionMess, web->ActionPnl1, web->ActionPnl2}) EXPECT_EQ(a->isVisible(), c.on);
    // Which bar shows while the cloud is on depends on the registry, so the bars are checked only
    // for the rows that turn it off.
    if (!c.on) {
      EXPECT_TRUE(toolbar->isHidden());
      EXPECT_TRUE(panel->isHidden());
    }
  }
  // the configuration database closed: off, bars hidden, whatever the row says
  account(1, "x", "111111");
  web->LeggiimpostazioniCloud();
  // The loop ended on a row that is off; this makes sure the false below comes from closing the
  // database.
  ASSERT_TRUE(dm->IsAreaWeb);
  dm->IBDatabaseConfig->close();
  web->LeggiimpostazioniCloud();
  EXPECT_FALSE(dm->IsAreaWeb);
  EXPECT_FALSE(dm->IsWebEnabled);
  EXPECT_TRUE(toolbar->isHidden());
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(Settings, CloudBarFromTheRegistryAndTheOperatorsRight) {
  start();
  bars();
  web->LeggiimpostazioniCloud();  // no registry value: the floating panel
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(toolbar->isHidden());
  EXPECT_TRUE(web->ActionPnl1->isChecked());
  EXPECT_FALSE(web->ActionPnl2->isChecked());

  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\MenuVeloce", true));
  r.WriteString("ToolbarCloud", "1");
  web->LeggiimpostazioniCloud();
  EXPECT_FALSE(toolbar->isHidden());
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(web->ActionPnl2->isChecked());
  EXPECT_FALSE(web->ActionPnl1->isChecked());

  // noCloudPnl: neither bar, the actions stay
  dm->RecOpState().State = TOpStateSet{TOpState::noCloudPnl};
  // The registry still asks for the toolbar, so only the operator's state can have hidden it.
  web->LeggiimpostazioniCloud();
  EXPECT_TRUE(toolbar->isHidden());
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(web->ActionMess->isVisible());
}

TEST_F(Settings, MissingLibraryShownOnceThenSilence) {
  withLibraries = false;
  tipoInvio = 0;  // the library is bound at start
  start();
  // Counts over the whole list of messages, so a second 1 further down means that the later calls
  // added none.
  auto count = [this] {
    int n = 0;
    for (const QString& s : prompter.texts()) n += s.contains("Impossibile caricare la dll QSWebClient.dll");
    return n;
  };
  EXPECT_EQ(count(), 1) << promptTexts();
  load(2);
  web->AggiornaCartella(false, "", "Igiene", false, true);
  web->AggiornaAn(0);
  web->WaitForHandovers();
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(queue().isEmpty());
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(TDMCltWeb::LoadWebClientLibrary(), -1);
  EXPECT_FALSE(web->VerificaServer(false));
}

TEST_F(Settings, ServiceSendingBindsNothingAtStartAndPingsNothing) {
  tipoInvio = 1;
  start();
  EXPECT_TRUE(dm->IsAreaWeb);
  // The cloud is on for the practice, yet the check answers false without sending a request.
  EXPECT_FALSE(web->VerificaServer(false));
  EXPECT_FALSE(web->serverPinged);
  EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
