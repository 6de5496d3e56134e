// The section and utility commands and the remaining patient commands: their guards,
// their windows and their update rules; the periodontal rows; FileSizeOf.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Commands.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "LightBox.h"
#include "RecOp.h"
#include "RichTextEditor.h"
#include "SqlDataSet.h"
#include "DMCltMenusContext.h"
#include "menus/SectionCommands.h"
#include "programs/ProgramStarter.h"

namespace {

// An empty file gives 0, while a folder and a missing path both give -1, so a caller can tell
// "nothing in it" from "not a file".
TEST(FileSizeOf, FilesFoldersAndMissingPaths) {
  lmtest::TempDir tmp;
  QFile f(tmp.file("a.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("12345");
  // Closing flushes the five bytes to disk; before that the size read from the path could still be
  // 0.
  f.close();
  QFile empty(tmp.file("vuoto.txt"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  const std::pair<QString, qint64> cases[] = {
      {tmp.file("a.txt"), 5}, {tmp.file("vuoto.txt"), 0}, {tmp.file(""), -1}, {tmp.file("manca.txt"), -1}};
  for (const auto& [path, size] : cases) EXPECT_EQ(menus::FileSizeOf(path), size) << path.toStdString();
}

TEST(LightBox, ClosesOnAClickOnTheFormNotOnItsLabel) {
  TLightBox box;
  box.show();
  QTest::mouseClick(box.Label1, Qt::LeftButton);
  EXPECT_TRUE(box.isVisible());
  // The point is centred and 5 pixels above the bottom edge, so that the click lands on the form
  // itself and not on the label.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() / 2, box.height() - 5));
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

// "Negativoscopio" is modal: the main window behind it takes no clicks or keys while it shows.
TEST(LightBox, ShowLightBoxIsModal) {
  QWidget owner;
  owner.show();
  // ShowLightBox does not return until its box is closed, so the timer does the checking from
  // inside the box's own event loop. It searches the top-level windows because the call hands out
  // no pointer to the box.
  bool modal = false;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<TLightBox*>(w); box && box->isVisible()) {
        modal = modal || QApplication::activeModalWidget() == box;
        // The box is accepted as soon as it is seen to be modal. Otherwise it is accepted on the
        // 21st tick that finds it visible, so a box that is not modal fails the check below
        // instead of hanging the test.
        if (modal || ++ticks > 20) box->accept();
      }
  });
  timer.start();
  ShowLightBox(&owner);
  EXPECT_TRUE(modal);
}

TEST(ManualIndex, PathAndQueryOnTheManualsHost) {
  EXPECT_EQ(menus::ManualIndexUrl(), "https://www.lumetrazirc.it/manuale/index_categoria?id_manuale=1");
}

// Starts a real data module but replaces the address book window with a counter, so a test can
// tell whether the command got past its guard without opening anything.
class DMSections : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  int contactsOpened = 0;

  void SetUp() override {
    DataModuleTest::SetUp();
    menus::SectionWindows().MainContact = [this](TDMClt&, QWidget*) { ++contactsOpened; };
  }
  // The hooks are shared by the whole program and hold lambdas that capture the fixture or a
  // test's local variables, so they must be put back before those go. The data module is destroyed
  // first, while the hooks are still in place. UrlOpener gets a working function again, not an
  // empty one.
  void TearDown() override {
    dm.reset();
    menus::SectionWindows() = {};
    RichTextEditor() = nullptr;
    programs::UrlOpener() = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    DataModuleTest::TearDown();
  }
  void start() {
    installConfig(cfgtest::newDatabase());
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  // Puts an operator in force by writing the state directly, with no log-in window. The given
  // rights replace the earlier set completely, so an empty list is an operator with no
  // restrictions.
  void logIn(std::initializer_list<TOpState> rights) {
    dm->RecOpState().FOPAv = true;
    dm->RecOpState().Sigla = "AB";
    dm->RecOpState().State = TOpStateSet(rights);
  }
  QAction* action(const char* name) { return dm->Action(QString::fromLatin1(name)); }
};

TEST_F(DMSections, AddressBookRefusedToAnOperatorWithoutTheRight) {
  start();
  action("ActionRubrica")->trigger();
  EXPECT_EQ(contactsOpened, 1);  // no operator log-in in force
  logIn({TOpState::noRubrica});
  action("ActionRubrica")->trigger();
  // The count is still 1, which is the refusal: the window hook was not called again.
  EXPECT_EQ(contactsOpened, 1);
  logIn({});
  action("ActionRubrica")->trigger();
  EXPECT_EQ(contactsOpened, 2);
}

TEST_F(DMSections, LetterheadOfTheDefaultHeading) {
  start();
  int edits = 0;
  QByteArray seen;
  // Stands in for the editor window. The text comes in and goes out through the same buffer, and
  // the returned value tells the command whether to store it.
  RichTextEditor() = [&](QByteArray& rtf, const TRichEditRequest& r, QWidget*) {
    ++edits;
    seen = rtf;
    EXPECT_TRUE(r.hideBackColor);
    rtf = "{\\rtf1 Studio Nuovo}";
    return true;
  };
  {
    cfgtest::Conn c(configPath());
    c.exec("delete from INTESTAZIONI");
    // The default heading now names a SIGLA that has no row, which is the case that leads to the
    // configuration window.
    c.exec("update IMP_CONTAB set INTESTAZIONE = 'ZZ'");
  }
  // The change was made through another connection, so the data set is closed to make the command
  // read the row again.
  dm->IBImpCont->close();
  // No heading: the configuration opens on its "Intestazioni fiscali" page.
  struct Settings : IImpostazioniDialog {
    int& page;
    explicit Settings(int& p) : page(p) {}
    void SetGeneralMedicine() override {}
    void OpenOnPage(int p) override { page = p; }
    bool Execute() override { return false; }
    bool reOpenconfig() const override { return false; }
    bool reOpendataset() const override { return false; }
    bool ImgAprClinica() const override { return false; }
  };
  int page = -1;
  // This factory is not among the hooks that TearDown puts back, so the test keeps the old one and
  // restores it itself.
  const auto savedSettings = DMDialogs().Impostazioni;
  DMDialogs().Impostazioni = [&page] { return std::make_unique<Settings>(page); };
  action("ActionIntest")->trigger();
  EXPECT_TRUE(shown("Nessuna intestazione fiscale predefinita: si apre la configurazione generale alla pagina "
                    "\"Intestazioni fiscali\", dove crearla o sceglierla."))
      << promptTexts();
  EXPECT_EQ(page, 10);
  EXPECT_EQ(edits, 0);
  DMDialogs().Impostazioni = savedSettings;

  cfgtest::Conn(configPath()).exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, TESTATA) values ('ZZ', 'Studio', '{\\rtf1 Vecchia}')");
  // Closed for the same reason as above: the heading was inserted through another connection.
  dm->IBIntestazioni->close();
  action("ActionIntest")->trigger();
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(seen, QByteArray("{\\rtf1 Vecchia}"));
  // Read through a new connection, so the check passes only if the command has committed the new
  // text.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select TESTATA from INTESTAZIONI where SIGLA = 'ZZ'").toString(),
            "{\\rtf1 Studio Nuovo}");
  // not modified: nothing written
  RichTextEditor() = [](QByteArray& rtf, const TRichEditRequest&, QWidget*) {
    // The buffer is changed although the answer is false, so the test fails if the command stores
    // the text without looking at the answer.
    rtf = "cambiato ma non salvato";
    return false;
  };
  action("ActionIntest")->trigger();
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select TESTATA from INTESTAZIONI where SIGLA = 'ZZ'").toString(),
            "{\\rtf1 Studio Nuovo}");
}

TEST_F(DMSections, ManualAndFileHistory) {
  start();
  QList<QUrl> opened;
  // Records the address instead of starting a browser, and answers true as a successful opening
  // would.
  programs::UrlOpener() = [&](const QUrl& u) {
    opened << u;
    return true;
  };
  action("ActionManualiIndice")->trigger();
  EXPECT_EQ(opened, QList<QUrl>({QUrl(menus::ManualIndexUrl())}));

  // Sends the settings to the test's temporary folder, so that the command does not clear the
  // user's own file dialog history. It has to come before the first QSettings object, as the path
  // applies only to objects created afterwards.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.file("qtsettings"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.file("qtsettings"));
  {
    // The inner block ends the life of this object, which writes the values out before the command
    // looks for them.
    QSettings qt(QSettings::UserScope, "QtProject");
    qt.setValue("FileDialog/history", QStringList{"/tmp/a", "/tmp/b"});
    qt.setValue("FileDialog/lastVisited", "file:///tmp/a");
    qt.setValue("FileDialog/qtVersion", "6");
  }
  action("ActionDelCron")->trigger();
  QSettings qt(QSettings::UserScope, "QtProject");
  EXPECT_FALSE(qt.contains("FileDialog/history"));
  EXPECT_FALSE(qt.contains("FileDialog/lastVisited"));
  // Only the history and the last visited folder are removed; the other values of the same group
  // must survive.
  EXPECT_TRUE(qt.contains("FileDialog/qtVersion"));
  EXPECT_TRUE(shown("Cronologia eliminata"));
}

TEST_F(DMSections, UpdateRulesOfThePatientRegisterAndTemplateCommands) {
  start();
  // Gives visibility and enabling as two characters: "V-" is shown but disabled, "--" is hidden
  // and disabled.
  auto state = [&](const char* name) {
    QAction* a = action(name);
    return QString("%1%2").arg(a->isVisible() ? "V" : "-").arg(a->isEnabled() ? "E" : "-");
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    QStringList expected;  // ActionAnLettera, ActionAnGruppo, ActionSterilizzazione, ActionAnLettereImp
  };
  const Case cases[] = {
      {"no patient", [] {}, {"V-", "V-", "V-", "VE"}},
      {"supplier accounting", [&] { dm->IsContabForn = true; }, {"--", "--", "V-", "VE"}},
      {"rights", [&] { logIn({TOpState::noGruppoFamAz, TOpState::noSteriliz, TOpState::momodificalettere}); },
       {"V-", "--", "--", "--"}},
  };
  // Each case starts from the same state, with no supplier accounting, no operator and the
  // template command visible, so that what one case sets does not reach the next. The case's own
  // change comes after this and before the update.
  for (const Case& c : cases) {
    dm->IsContabForn = false;
    dm->RecOpState().FOPAv = false;
    dm->RecOpState().State = {};
    action("ActionAnLettereImp")->setVisible(true);
    c.set();
    dm->UpdateActionStates();
    EXPECT_EQ(QStringList({state("ActionAnLettera"), state("ActionAnGruppo"), state("ActionSterilizzazione"),
                           state("ActionAnLettereImp")}),
              c.expected)
        << c.name;
  }
}

TEST_F(DMSections, DocumentCommandsOfThePatientMenus) {
  start();
  // "Emetti Documento" and "Stampa lettera o ricetta" run the documents command
  int documents = 0;
  action("ActionAnLettera")->setEnabled(true);  // a disabled command does not run
  // Counts on the signal of the documents command itself, so the total of 2 means that each of the
  // two menu commands passed its click on to it.
  QObject::connect(action("ActionAnLettera"), &QAction::triggered, [&] { ++documents; });
  action("ActionDocLettera")->setEnabled(true);
  action("Action1")->setEnabled(true);
  action("ActionDocLettera")->trigger();
  action("Action1")->trigger();
  EXPECT_EQ(documents, 2);
}

TEST_F(DMSections, PeriodontalRowsCommitAtOnce) {
  start();
  auto file = pattest::open(pattest::newFile());
  db::Transaction tr(file.get());
  ds::SqlDataSet perio;
  perio.setDatabase(file.get());
  perio.setTransaction(&tr);
  perio.setSelectSQL("select * from SONDAGGI");
  perio.setInsertSQL("insert into SONDAGGI (ID_SOND, CODICE_CLIENTE, DATA, TITOLO) values (:ID_SOND, :CODICE_CLIENTE, :DATA, :TITOLO)");
  perio.setModifySQL("update SONDAGGI set TITOLO = :TITOLO where ID_SOND = :OLD_ID_SOND");
  perio.setDeleteSQL("delete from SONDAGGI where ID_SOND = :OLD_ID_SOND");
  // After this call the data set fills in the patient and today's date on a new row and commits on
  // its own; the test itself never commits the transaction.
  menus::WirePerioDataSet(MenusContextOf(*dm), perio);
  tr.start();
  perio.open();
  perio.append();
  EXPECT_EQ(perio.fieldByName("CODICE_CLIENTE").asInteger(), dm->CurId());
  EXPECT_EQ(perio.fieldByName("DATA").asDate(), QDate::currentDate());
  // The key is set by hand, since the test wires in no source for it.
  perio.fieldByName("ID_SOND").setAsInteger(1);
  perio.fieldByName("TITOLO").setAsString("Primo");
  perio.post();
  // another connection sees the row at once
  auto other = pattest::open(file->databaseName());
  EXPECT_EQ(pattest::rows(other.get(), "select TITOLO from SONDAGGI"), QStringList({"Primo"}));
  other->close();
  // The row is edited again after the commit made by the post, so this also checks that the data
  // set stays usable, and that a cancel brings back the stored title.
  perio.edit();
  perio.fieldByName("TITOLO").setAsString("Annullato");
  perio.cancel();
  EXPECT_EQ(perio.fieldByName("TITOLO").asString(), "Primo");
  perio.remove();
  // A fresh connection starts reading after the deletion, so an empty result means that the
  // deletion was committed as well.
  auto third = pattest::open(file->databaseName());
  EXPECT_TRUE(pattest::rows(third.get(), "select TITOLO from SONDAGGI").isEmpty());

}

}  // namespace
