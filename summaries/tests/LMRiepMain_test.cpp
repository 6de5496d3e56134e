// The main window: commands and groups by the command line, the groups' expanded
// state across runs, opening a screen, a screen not built yet, a screen that
// refuses to close, "Principale", and "Lumetra" towards the main program.
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "CommandWalk.h"
#include "Translations.h"
#include "DatiGenForm.h"
#include "Ipc.h"
#include "LMRiepMain.h"
#include "programs/ProgramStarter.h"
#include "RiepFixture.h"
#include "RiepForm.h"
#include "UrlSink.h"
#include "UserRegistry.h"
#include "Folders.h"
#include "TestSupport.h"

namespace {

class TestScreen : public TRiepForm {
public:
  explicit TestScreen(QWidget* parent) : TRiepForm(parent) { setWindowTitle("Prima Nota"); }
  static inline bool mayClose = true;
  static inline int runs = 0, prints = 0;
  bool CloseQuery() override { return mayClose; }
  void Avvia() override { ++runs; }
  void Stampa() override { ++prints; }
  bool HasReport() const override { return true; }
};

class LMRiepMainTest : public rieptest::RiepTest {
protected:
  void SetUp() override {
    RiepTest::SetUp();
    TestScreen::mayClose = true;
    TestScreen::runs = 0;
    TestScreen::prints = 0;
    RegisterRiepScreen(1, [](QWidget* p) { return new TestScreen(p); });
  }
  void TearDown() override {
    RegisterRiepScreen(1, nullptr);
    RiepTest::TearDown();
  }
  static QTreeWidgetItem* group(TLMRiepMain& w, int i) { return w.dxNavBarRiep->topLevelItem(i); }
};

TEST_F(LMRiepMainTest, CommandsAndGroupsFollowTheCommandLine) {
  ui::LoadQtTranslations();  // as the program does: the texts read below are Italian
  struct Case {
    QStringList args;
    bool contab, anag;
  } cases[] = {{{"1", "0"}, true, false}, {{"0", "1"}, false, true}, {{"0", "0"}, false, false}, {{"1", "1"}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    TLMRiepMain w(ParseRiepArgs(c.args));
    EXPECT_EQ(w.objectName(), "LMRiepMain");
    for (int tag = 1; tag <= 27; ++tag) {
      ASSERT_EQ(w.ActionList1.at(tag)->property("Tag").toInt(), tag);
      EXPECT_EQ(w.ScreenAction(tag)->isVisible(), tag >= 15 && tag <= 17 ? c.anag : c.contab) << tag;
    }
    for (int g : {0, 1, 2, 4}) EXPECT_EQ(!group(w, g)->isHidden(), c.contab) << g;
    EXPECT_EQ(!group(w, 3)->isHidden(), c.anag);
    EXPECT_EQ(w.ActionList1.at(0), w.ActionDatiGen);
    // Every command and button of the window does something.
    EXPECT_EQ(lmtest::SilentCommands(&w).join("\n"), "");
    EXPECT_EQ(lmtest::SilentButtons(&w).join("\n"), "");
    EXPECT_EQ(lmtest::ForeignTexts(&w).join("\n"), "");  // every text in Italian, no column's name
  }
}

TEST_F(LMRiepMainTest, GroupStatesSurviveARestart) {
  {
    TLMRiepMain w(ParseRiepArgs({"1", "1"}));
    group(w, 2)->setExpanded(true);   // "Movimenti generali"
    group(w, 4)->setExpanded(false);  // "Sistema TS"
    group(w, 3)->setExpanded(false);  // "Anagrafiche"
    w.close();
  }
  {
    TLMRiepMain w(ParseRiepArgs({"1", "0"}));  // the registry group is not shown nor written
    EXPECT_TRUE(group(w, 2)->isExpanded());
    EXPECT_FALSE(group(w, 4)->isExpanded());
    group(w, 4)->setExpanded(true);
    w.close();
  }
  TLMRiepMain w(ParseRiepArgs({"1", "1"}));
  EXPECT_TRUE(group(w, 4)->isExpanded());
  EXPECT_FALSE(group(w, 3)->isExpanded());
}

TEST_F(LMRiepMainTest, OpenRefuseAndPrincipale) {
  TLMRiepMain w(ParseRiepArgs({"1", "0"}));
  w.show();
  w.Localize();
  EXPECT_EQ(w.MonthNames.size(), 19);
  EXPECT_EQ(w.MonthNames.first(), "Gennaio");
  EXPECT_FALSE(w.ActionArchivia->isEnabled());
  w.ScreenAction(1)->trigger();
  ASSERT_NE(w.CurrentScreen(), nullptr);
  EXPECT_EQ(w.ITag, 1);
  EXPECT_TRUE(w.ScreenAction(1)->isChecked());
  EXPECT_EQ(w.windowTitle(), "Lumetra - Riepiloghi e statistiche - Prima Nota");
  EXPECT_TRUE(w.ActionArchivia->isEnabled());
  EXPECT_TRUE(w.ActionPreview->isEnabled());
  w.ActionAvvia->trigger();
  EXPECT_EQ(TestScreen::runs, 1);

  // A screen this test did not register: the open screen stays.
  TRiepForm* open = w.CurrentScreen();
  w.ScreenAction(4)->trigger();
  EXPECT_EQ(w.CurrentScreen(), open);
  EXPECT_EQ(w.ITag, 1);
  EXPECT_FALSE(w.ScreenAction(4)->isChecked());
  // Tag 0 and the empty entry open nothing and say nothing.
  prompter.clear();
  w.OpenScreen(0);
  w.OpenScreen(11);
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_EQ(w.CurrentScreen(), open);

  // A screen that refuses to close keeps the program on it.
  TestScreen::mayClose = false;
  w.ActionHome->trigger();
  EXPECT_EQ(w.CurrentScreen(), open);
  TestScreen::mayClose = true;
  w.ActionHome->trigger();
  EXPECT_EQ(w.CurrentScreen(), nullptr);
  EXPECT_EQ(w.ITag, -1);
  EXPECT_FALSE(w.ScreenAction(1)->isChecked());
  EXPECT_FALSE(w.ActionArchivia->isEnabled());
  EXPECT_FALSE(w.ActionAvvia->isEnabled());
}

TEST_F(LMRiepMainTest, TheStampaButtonPrintsTheOpenScreen) {
  TLMRiepMain w(ParseRiepArgs({"1", "0"}));
  w.show();
  auto* button = w.findChild<QToolButton*>("TBXItemStampa");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());  // the start page prints nothing
  w.ScreenAction(1)->trigger();
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(TestScreen::prints, 1);
  // Its arrow holds the rest of the print commands.
  ASSERT_NE(button->menu(), nullptr);
  EXPECT_TRUE(button->menu()->actions().contains(w.ActionPreview));
}

TEST_F(LMRiepMainTest, GuidaOpensTheManualPageOfTheMode) {
  lmtest::TempDir program;
  settings::setProgramFolder(program.path());
  QDir(program.path()).mkpath("help");
  QFile map(program.path() + "/help/manual_it.conf");
  ASSERT_TRUE(map.open(QIODevice::WriteOnly));
  map.write("[PDF]\n15=riepiloghi\n16=riepiloghi contabili\n");
  map.close();
  lmtest::UrlSink sink;
  QDesktopServices::setUrlHandler("file", &sink, "open");
  QStringList opened, expected;
  for (const char* second : {"0", "1"}) {
    TLMRiepMain w(ParseRiepArgs({"1", second}));
    w.ActioNHelp->trigger();
    expected << program.path() + (w.Contab() ? "/help/riepiloghi contabili.pdf" : "/help/riepiloghi.pdf");
  }
  QDesktopServices::unsetUrlHandler("file");
  settings::setProgramFolder(QString());
  for (const QUrl& u : sink.urls) opened << u.toLocalFile();
  EXPECT_EQ(opened, expected);
  EXPECT_FALSE(prompter.texts().join('\n').contains("Guida")) << prompter.texts().join('\n').toStdString();
}

TEST_F(LMRiepMainTest, LumetraBringsTheMainProgramForwardOrStartsIt) {
  QStringList started;
  programs::Starter saved = programs::ProgramStarter();
  programs::ProgramStarter() = [&](const QString& path, const QStringList&, bool) {
    started << QFileInfo(path).fileName();
    return true;
  };
  TLMRiepMain w(ParseRiepArgs({"1", "0"}));
  w.ActionLumetra->trigger();
  EXPECT_EQ(started, QStringList{"LumetraZirc"});

  int shown = 0;
  {
    ipc::Window main("TLumetraeWnd", [&](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
      if (m == ipc::WM_SHOWWINDOW && wp == 1) ++shown;
      return ipc::DefWindowProc(h, m, wp, lp);
    });
    w.ActionLumetra->trigger();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(started.size(), 1);
  programs::ProgramStarter() = saved;

  // The main program asks this window to come forward in the same way.
  const ipc::HWND riep = ipc::FindWindow("TLMRiepMain");
  ASSERT_NE(riep, 0u);
  w.hide();
  ipc::SendMessage(riep, ipc::WM_SHOWWINDOW, 1, 0);
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
