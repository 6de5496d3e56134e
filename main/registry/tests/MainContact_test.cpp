// The address book over three data files: the cards read by TRubricaThread and sorted
// once, the filters by initial, text, phone and kind, the numbers and calls, the
// context menu by card kind, the folder of a card's own file, and the window closed
// while it loads.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "ContactStore.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "EventWait.h"
#include "MainContactFrm.h"
#include "MemDataSet.h"
#include "UserRegistry.h"
#include "programs/ProgramStarter.h"

namespace {

const QString kRubricaKey = "\\software\\quor software\\lumetra\\Rubrica";

TEST(ContactRules, NumbersNamesPhonesAndKinds) {
  // A number starting with + or 00 already has its country code and stays as it is; others get
  // +39. Only the outer spaces go: " 011 22 " becomes "+39011 22", keeping its inner space and
  // leading zero.
  const std::pair<const char*, const char*> numbers[] = {
      {"3331234567", "+393331234567"}, {"+41 22 123", "+41 22 123"}, {"0044 20 7946", "0044 20 7946"},
      {" 011 22 ", "+39011 22"}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(contacts::CallNumber(in), out) << in;

  EXPECT_TRUE(contacts::NameMatches("Bianchi Pia", "bi"));
  EXPECT_FALSE(contacts::NameMatches("Rossi Bianca", "bi"));  // the beginning, not any part
  EXPECT_TRUE(contacts::NameMatches("Rossi", ""));
  EXPECT_TRUE(contacts::PhoneMatches("", "", "", "011-347", "347"));  // any part of any number
  EXPECT_FALSE(contacts::PhoneMatches("333", "011", "", "", "347"));

  // The two flags filter only when they differ. With both on or both off every row here is shown;
  // with clienti alone a cliFor of 1 is hidden, and with fornitori alone a cliFor of 0 is.
  struct Kind {
    int cliFor;
    bool clienti, fornitori, shown;
  } kinds[] = {{0, true, true, true},   {1, true, true, true},   {0, false, false, true}, {1, false, false, true},
               {0, true, false, true},  {1, true, false, false}, {0, false, true, false}, {1, false, true, true}};
  for (const Kind& k : kinds)
    EXPECT_EQ(contacts::KindMatches(k.cliFor, k.clienti, k.fornitori), k.shown) << k.cliFor << k.clienti << k.fornitori;
}

// Replaces the two global hooks that open addresses and start programs with recorders, so a call
// leaves an entry in urls or started and launches nothing.
class ContactCalls : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  QList<QUrl> urls;
  QList<QStringList> started;
  // What the fake opener returns; set to false to play a system that cannot open the address.
  bool openerWorks = true;
  ui::ScriptedPrompter prompter;
  void SetUp() override {
    settings::setUserConfigFolder(tmp.file("home"));
    prompter.setAcknowledgeBoxes(true);
    programs::UrlOpener() = [this](const QUrl& u) {
      urls << u;
      return openerWorks;
    };
    programs::ProgramStarter() = [this](const QString& path, const QStringList& args, bool) {
      // The path goes in front of its arguments, so one list holds the whole command line for
      // comparison.
      started << (QStringList{path} + args);
      return true;
    };
  }
  void TearDown() override { settings::setUserConfigFolder(QString()); }
  // Deletes the key first, so nothing from an earlier mode remains. A negative showCall stops
  // there and leaves the key absent, which is a different case from a stored 0.
  void set(int showCall, const QString& program = {}, const QString& params = {}) {
    settings::UserRegistry r;
    r.DeleteKey(kRubricaKey);
    if (showCall < 0) return;
    ASSERT_TRUE(r.OpenKey(kRubricaKey, true));
    r.WriteInteger("ShowCall", showCall);
    r.WriteString("CallProgramm", program);
    r.WriteString("ParamProgramm", params);
  }
};

TEST_F(ContactCalls, EachModeStartsWhatItShould) {
  set(-1);  // no "ShowCall": nothing happens
  EXPECT_FALSE(contacts::Call("333"));
  set(0);
  EXPECT_FALSE(contacts::Call("333"));
  EXPECT_TRUE(urls.isEmpty() && started.isEmpty());

  set(1);
  EXPECT_TRUE(contacts::Call("333 12"));
  // The number passes through the same rule as CallNumber: "333 12" gains +39 and keeps its space.
  EXPECT_EQ(urls, QList<QUrl>({QUrl("callto:+39333 12")}));
  openerWorks = false;
  EXPECT_FALSE(contacts::Call("0041 22"));
  EXPECT_TRUE(prompter.texts().join("|").contains("Skype non installato"));

  // the parameters split into arguments first: the number never becomes a command
  set(2, "/usr/bin/telefono", "--call %s --quiet");
  EXPECT_TRUE(contacts::Call("+39 333; rm -rf /"));
  // The number starts with +, so no prefix is added. It takes the place of %s as one list element,
  // spaces and semicolon included, and --quiet stays a separate argument.
  EXPECT_EQ(started, QList<QStringList>({{"/usr/bin/telefono", "--call", "+39 333; rm -rf /", "--quiet"}}));
  set(2, "", "--call %s");
  EXPECT_FALSE(contacts::Call("333"));
  set(2, "/usr/bin/telefono", "");
  EXPECT_FALSE(contacts::Call("333"));
  // Still the one start from before: an empty program and empty parameters were both refused
  // before reaching the starter.
  EXPECT_EQ(started.size(), 1);
}

// Three files: patients and suppliers in each, a row of neither kind in the second.
const QStringList& contactFiles() {
  // Built once and kept as templates; the fixture below works on copies. The position in this list
  // is the file index the cards carry, counted from 0.
  static const QStringList files = {
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, TELEFONO, TELCELL) values "
          "(12, 'ROSSI', 'MARIO', 'B12', 0, '011 22', '333 1')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR, TELUFFICIO) values (13, 'DENTAL', 'SPA', 1, "
          "'02 347')",
      }),
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, FAX) values (20, 'BIANCHI', 'PIA', "
          "'B20', 0, '06 9')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (21, 'NASCOSTO', -1)",
      }),
      pattest::newFileWith({
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, TELCELL) values (30, 'ABATE', "
          "'UGO', 'B30', 0, '347 5')",
          "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (31, 'ROSSINI', 'ADA', "
          "'B31', 0)",
      }),
  };
  return files;
}

class AddressBook : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  QStringList files;

  // The configuration, the file list and the OpenType setting are all in place before TDMClt is
  // created, since its startup runs against them.
  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    for (const QString& f : contactFiles()) {
      const QString copy = tmp.file("f" + QString::number(files.size()) + ".gdb");
      QFile::copy(f, copy);
      // QFile::copy carries the source's permissions over, so the copy is made writable whatever
      // the template had.
      QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
      files << copy;
    }
    listFiles(files);
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey(kRubricaKey, true));
    r.WriteInteger("OpenType", 1);
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  void TearDown() override {
    // The data module is destroyed first, while the base fixture it was built on still stands.
    dm.reset();
    DataModuleTest::TearDown();
  }
  // Loading ends through events in this thread, so they must be pumped while waiting, here for at
  // most 30 seconds.
  static void waitLoaded(TMainContactFrm& f) {
    lmtest::processEventsUntil([&] { return !f.Loading(); }, 30000);
    ASSERT_FALSE(f.Loading());
  }
  // Walks the rows that pass the current filter, in the order shown. The loop ends past the last
  // row, so the cursor is put back on the first; before a dataset exists the list is empty.
  static QStringList names(TMainContactFrm& f) {
    QStringList out;
    if (!f.curDataset) return out;
    for (f.curDataset->first(); !f.curDataset->eof(); f.curDataset->next())
      out << f.curDataset->fieldByName("ALLCOG").asString().trimmed();
    f.curDataset->first();
    return out;
  }
  // Moving the cursor is not relied on to refresh the window: CardChanged is called directly so
  // that the numbers and actions follow the new row.
  static void select(TMainContactFrm& f, const QString& name) {
    ASSERT_TRUE(f.curDataset->locate("ALLCOG", name));
    f.CardChanged();
  }
};

TEST_F(AddressBook, CardsOfEveryFileSortedOnceAndFiltered) {
  TMainContactFrm f(*dm);
  f.show();
  // The load may already be over by now, so the label is required only while loading is still
  // going on.
  EXPECT_TRUE(f.LabelAttesa->isVisible() || !f.Loading());
  waitLoaded(f);
  EXPECT_FALSE(f.LabelAttesa->isVisible());
  ASSERT_EQ(f.curDataset, f.kbmMemTable1);
  // Six rows give five cards: NASCOSTO, with CLI_FOR -1, is left out. ABATE comes first although
  // it is in the third file, so the order runs across files.
  EXPECT_EQ(names(f), QStringList({"ABATE UGO", "BIANCHI PIA", "DENTAL SPA", "ROSSI MARIO", "ROSSINI ADA"}));
  ASSERT_TRUE(f.curDataset->locate("ALLCOG", "BIANCHI PIA"));
  EXPECT_EQ(f.curDataset->fieldByName("FILE").asInteger(), 1);

  f.LetterClick("R");
  EXPECT_EQ(names(f), QStringList({"ROSSI MARIO", "ROSSINI ADA"}));
  f.EditFiltro->setText("rossi ");
  f.BtnFiltra->click();
  // ROSSINI proves the trimming: with its trailing space "rossi " would match only ROSSI MARIO.
  EXPECT_EQ(names(f), QStringList({"ROSSI MARIO", "ROSSINI ADA"}));  // trimmed, any case
  f.LetterClick("...");
  EXPECT_EQ(f.EditFiltro->text(), "");
  EXPECT_EQ(names(f).size(), 5);

  // the phone search: any part of any number; closing it brings the text filter back
  f.EditFiltro->setText("B");
  // The hook receives the dialog when CercaTelClick opens it, so it has to be set beforehand. The
  // list is checked while the dialog is still open, as the filter follows the typing.
  f.OnPreferences = [&](TImpContactDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Cerca");
    EXPECT_FALSE(d.PageControl1->isTabVisible(0));
    d.Edittel->setText("347");
    // Neither name begins with B, so the phone search replaces the text filter instead of adding
    // to it. The matches come from a mobile number, "347 5", and an office one, "02 347".
    EXPECT_EQ(names(f), QStringList({"ABATE UGO", "DENTAL SPA"}));
    d.Edittel->setText("9");
    // The 9 occurs only in the fax number "06 9", so faxes are searched too.
    EXPECT_EQ(names(f), QStringList({"BIANCHI PIA"}));
  };
  f.CercaTelClick();
  EXPECT_EQ(names(f), QStringList({"BIANCHI PIA"}));
  f.LetterClick("...");

  // kinds: one checked shows that kind, both unchecked show every card
  f.MenuClienti->setChecked(false);
  EXPECT_EQ(names(f), QStringList({"DENTAL SPA"}));
  f.MenuFornitori->setChecked(false);
  EXPECT_EQ(names(f).size(), 5);
  f.MenuClienti->setChecked(true);
  EXPECT_EQ(names(f).size(), 4);
}

TEST_F(AddressBook, NumbersAndMenuByCallModeAndCardKind) {
  {
    // The fixture's SetUp writes only OpenType under this key, so this window runs without a
    // ShowCall value having been set there.
    TMainContactFrm f(*dm);  // ShowCall 0: no call button, no numbers, no "Chiama"
    settings::UserRegistry r;
    f.show();
    waitLoaded(f);
    select(f, "ROSSI MARIO");
    EXPECT_FALSE(f.ActionChiama->isVisible());
    EXPECT_FALSE(f.BtnChiama->isVisible());  // not left greyed beside "Cerca tel."
    EXPECT_FALSE(f.CBNumeri->isVisible());
    f.PreparePopup();
    EXPECT_FALSE(f.MenuChiama->isVisible());
    EXPECT_TRUE(f.MenuCartella->isVisible());
    EXPECT_TRUE(f.MenuAppuntamenti->isVisible());
    select(f, "DENTAL SPA");
    f.PreparePopup();
    EXPECT_FALSE(f.MenuCartella->isVisible());  // suppliers have no folder
    EXPECT_FALSE(f.MenuAppuntamenti->isVisible());
  }
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey(kRubricaKey, true));
  // Written before the second window is constructed: the tooltip already shows the mode before the
  // window is shown or loaded.
  r.WriteInteger("ShowCall", 1);
  TMainContactFrm f(*dm);
  EXPECT_EQ(f.ActionChiama->toolTip(), "Chiama via Skype");
  f.show();
  waitLoaded(f);
  select(f, "ROSSI MARIO");
  QStringList listed;
  for (int i = 0; i < f.CBNumeri->count(); ++i) listed << f.CBNumeri->itemText(i);
  EXPECT_EQ(listed, QStringList({"011 22", "333 1"}));
  EXPECT_TRUE(f.ActionChiama->isVisible());
  EXPECT_TRUE(f.BtnChiama->isVisible());
  // The change takes effect only at the next CardChanged, which rebuilds the list: without "011
  // 22" only "333 1" remains.
  f.CardRows.telefono = false;  // a hidden row gives no number
  f.CardChanged();
  EXPECT_EQ(f.CBNumeri->count(), 1);
  select(f, "ROSSINI ADA");  // no numbers: nothing to call
  EXPECT_FALSE(f.ActionChiama->isVisible());
  EXPECT_FALSE(f.BtnChiama->isVisible());
  EXPECT_FALSE(f.CBNumeri->isVisible());

  // preferences: the call mode applies at once and is stored on "Esci"
  f.OnPreferences = [](TImpContactDlg& d) {
    // The same dialog serves both commands with different tabs: here the one at index 2 is hidden,
    // in the phone search the one at index 0.
    EXPECT_FALSE(d.PageControl1->isTabVisible(2));
    EXPECT_TRUE(d.RBSkype->isChecked());
    d.RBDisabilitata->setChecked(true);
    d.CBEmail->setChecked(true);
  };
  f.PreferenzeClick();
  EXPECT_EQ(f.typeCall, 0);
  EXPECT_FALSE(f.ActionChiama->isVisible());
  EXPECT_TRUE(f.CardRows.email);
  // Read back from the settings, so the choice is known to be stored and not just held in
  // typeCall.
  EXPECT_EQ(contacts::ReadContactSettings().showCall, 0);
}

TEST_F(AddressBook, FolderOfTheCardsOwnFile) {
  TMainContactFrm f(*dm);
  f.show();
  waitLoaded(f);
  select(f, "ABATE UGO");
  f.CartellaClinicaClick();
  // The window closes itself as accepted, and the data module has moved to file index 2, the third
  // file, and its patient 30.
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->CurId(), 30);
}

TEST_F(AddressBook, ClosedWhileLoading) {
  for (int i = 0; i < 5; ++i) {
    auto f = std::make_unique<TMainContactFrm>(*dm);
    // No events are processed between the start and the reset, so the window is destroyed before
    // the end of loading can be handled. The processEvents afterwards delivers whatever the loader
    // left queued, which must not touch the freed window.
    f->StartLoading();
    f.reset();  // the loader stops; its end handler never reaches the freed window
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass went with the window
}

}  // namespace
