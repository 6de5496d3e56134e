/*
 * Checks the layout manager and its dialog against a real QMainWindow with two dock panels. Each
 * test gets temporary program and settings folders, saves one arrangement, moves the panels, then
 * loads or applies and looks at where panel B ends up. Persistence is tested by building a second
 * manager over the same folders. The dialog test queues answers in a scripted prompter before it
 * triggers the action that asks for them.
 */
#include "LayoutFrame.h"
#include "LayoutMan.h"

#include "Folders.h"
#include "IniFile.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserRegistry.h"

#include <QDockWidget>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A window with two panels whose arrangement the tests change and check.
struct Window {
  Window() {
    w.setCentralWidget(new QWidget);
    a = new QDockWidget("A");
    // saveState and restoreState identify docks by object name, so without distinct names the
    // arrangements could not be restored.
    a->setObjectName("dockA");
    b = new QDockWidget("B");
    b->setObjectName("dockB");
    // Adding the docks makes them children of the window, which deletes them; a and b are plain
    // pointers into it.
    w.addDockWidget(Qt::LeftDockWidgetArea, a);
    w.addDockWidget(Qt::LeftDockWidgetArea, b);
  }
  // Arrangement 1: B on the right; arrangement 2: B at the bottom and A hidden.
  void arrange(int n) {
    // Adding a dock that is already in the window moves it to the new area.
    w.addDockWidget(n == 1 ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, b);
    a->setVisible(n == 1);
  }
  Qt::DockWidgetArea areaB() const { return w.dockWidgetArea(b); }
  QMainWindow w;
  QDockWidget* a;
  QDockWidget* b;
};

class lmlayout_LayoutMan : public ::testing::Test {
protected:
  // Must run before any manager loads or saves, since its paths start from these folders.
  void SetUp() override {
    settings::setProgramFolder(m_prog.path());
    settings::setUserConfigFolder(m_home.path());
  }
  // The folder settings live outside the fixture, so they are reset to keep later tests away from
  // these temporary directories.
  void TearDown() override {
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
  }
  // The manager has no QObject parent, so the returned pointer is its sole owner. It keeps a
  // pointer to win.w, and a test can switch it to the registry store before loading.
  std::unique_ptr<TLayoutManager> fileManager(Window& win) {
    auto m = std::make_unique<TLayoutManager>(&win.w);
    m->SetStoreKind(TLayoutManagerStoreKind::dskFile);
    m->CConfIniFile = "OD_DocksClinic.ini";
    m->CFileDefPref = "OD_";
    return m;
  }
  lmtest::TempDir m_prog, m_home;
};

}  // namespace

TEST_F(lmlayout_LayoutMan, AddStoresAFileAndRefusesATakenName) {
  Window win;
  auto m = fileManager(win);
  int changes = 0, lists = 0;
  m->OnChange = [&](TLayoutManager*) { ++changes; };
  m->OnListChange = [&](TLayoutManager*) { ++lists; };
  EXPECT_EQ(m->CurrentIndex(), -2);
  EXPECT_EQ(m->CurrentLayout(), "<Nessuno>");
  EXPECT_EQ(m->AddLayout("Ortodonzia"), 0);
  // The counter starts at 0, so the first file is 1.docking, stored with the prefix "OD_".
  EXPECT_TRUE(QFile::exists(m_prog.file("OD_1.docking")));
  EXPECT_EQ(m->CurrentLayout(), "Ortodonzia");
  // AddLayout sets the index itself and announces it once, without a second notification from
  // SetCurrentIndex.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lists, 1);
  try {
    m->AddLayout("Ortodonzia");
    ADD_FAILURE();
  } catch (const ELayoutError& e) {
    EXPECT_EQ(e.message(), "Layout \"Ortodonzia\" already exists");
  }
  EXPECT_THROW(m->SetCurrentLayout("Nessuna"), ELayoutError);
}

TEST_F(lmlayout_LayoutMan, ListAndArrangementsSurviveInFiles) {
  {
    Window win;
    auto m = fileManager(win);
    win.arrange(1);
    m->AddLayout("Uno");
    win.arrange(2);
    m->AddLayout("Due");
    // Adding "Due" made index 1 current, so this is a real change and applies "Uno".
    m->SetCurrentIndex(0);
    EXPECT_EQ(win.areaB(), Qt::RightDockWidgetArea);
    m->SaveLayouts();
  }
  settings::IniFile ini(m_prog.file("OD_DocksClinic.ini"));
  EXPECT_EQ(ini.ReadInteger("Layouts", "LayoutCount"), 2);
  // List positions start at 0 and file numbers at 1, so the second layout has LayoutFile1 and
  // 2.docking. The prefix is stored separately.
  EXPECT_EQ(ini.ReadString("Layouts", "LayoutFile1"), "2.docking");
  EXPECT_EQ(ini.ReadString("Layouts", "PrefFile"), "OD_");
  EXPECT_EQ(ini.ReadInteger("Layouts", "Current"), 0);

  Window win;
  auto m = fileManager(win);
  m->LoadLayouts();
  EXPECT_EQ(m->LayoutNames(), QStringList({"Uno", "Due"}));
  // A new window has B on the left, so finding it on the right shows that loading applied the
  // stored layout.
  EXPECT_EQ(win.areaB(), Qt::RightDockWidgetArea);
  EXPECT_TRUE(m->Applied());
  m->SetCurrentLayout("Due");
  EXPECT_EQ(win.areaB(), Qt::BottomDockWidgetArea);
  // The window is never shown, so isVisible would be false for both panels; isHidden tells that A
  // was hidden explicitly.
  EXPECT_TRUE(win.a->isHidden());
}

TEST_F(lmlayout_LayoutMan, DamagedStoresLeaveTheWindowAsItIs) {
  Window win;
  auto m = fileManager(win);
  win.arrange(2);
  m->AddLayout("Uno");
  m->SaveLayouts();
  // The window now differs from the saved arrangement, so applying the damaged file would show as
  // B moving to the bottom.
  win.arrange(1);
  // A flipped byte in the arrangement file.
  QFile f(m_prog.file("OD_1.docking"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // The third byte from the end lies in the state, past the 40-byte header, so Magic still matches
  // and only the digest check fails.
  bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x20);
  f.seek(0);
  f.write(bytes);
  f.close();
  m->LoadCurrentLayout();
  EXPECT_EQ(win.areaB(), Qt::RightDockWidgetArea);
  EXPECT_FALSE(m->Applied());

  // A list with a missing layout file name: nothing loaded, no error.
  settings::IniFile ini(m_prog.file("OD_DocksClinic.ini"));
  // The file holds one pair but now claims two, so reading LayoutName1 gives an empty name.
  // LoadLayouts swallows the resulting error, while LoadFromIniFile lets it out.
  ini.WriteString("Layouts", "LayoutCount", "2");
  auto other = fileManager(win);
  other->LoadLayouts();
  EXPECT_EQ(other->Count(), 0);
  EXPECT_THROW(other->LoadFromIniFile(m_prog.file("OD_DocksClinic.ini"), false), ELayoutError);
  // Non-numeric count reads as none.
  ini.WriteString("Layouts", "LayoutCount", "due");
  other->LoadLayouts();
  EXPECT_EQ(other->Count(), 0);
}

TEST_F(lmlayout_LayoutMan, RemoveAndRenameKeepTheCurrentLayoutSensible) {
  Window win;
  auto m = fileManager(win);
  win.arrange(1);
  m->AddLayout("A");
  win.arrange(2);
  m->AddLayout("B");
  // Nothing was rearranged since "B", so "C" also stores arrangement 2.
  m->AddLayout("C");
  // Puts B back on the right, so that the check after the removal can tell whether "Cbis" was
  // really applied.
  m->SetCurrentIndex(0);
  m->RenameLayout(2, "Cbis");  // not current: current stays
  EXPECT_EQ(m->CurrentLayout(), "A");
  EXPECT_THROW(m->RenameLayout(2, "B"), ELayoutError);
  m->RenameLayout(2, "");  // ignored
  EXPECT_EQ(m->GetLayoutName(2), "Cbis");

  // Removing the current layout makes the last one current and applies it.
  m->RemoveLayout(0);
  EXPECT_EQ(m->CurrentLayout(), "Cbis");
  EXPECT_EQ(win.areaB(), Qt::BottomDockWidgetArea);
  // A new layout never takes the file of one still listed.
  const int i = m->AddLayout("D");
  // Three adds and one removal leave the counter at 2. The next number, 3, still belongs to
  // "Cbis", so "D" gets 4.
  EXPECT_EQ(m->GetLayoutFile(i), "4.docking");

  // Empties the list of "B", "Cbis" and "D"; the last removal sets the index to -1 rather than the
  // initial -2.
  m->RemoveLayout(0);
  m->RemoveLayout(0);
  m->RemoveLayout(0);
  EXPECT_EQ(m->CurrentIndex(), -1);
  EXPECT_EQ(m->CurrentLayout(), "<Nessuno>");
}

TEST_F(lmlayout_LayoutMan, FirstStartInRegistryModeCopiesTheFileLayouts) {
  const QString path = "\\software\\quor software\\lumetra\\OD_Docks\\";
  {
    Window win;
    auto m = fileManager(win);
    win.arrange(2);
    m->AddLayout("Uno");
    m->SaveLayouts();
  }
  Window win;
  // Differs from the stored arrangement, so B at the bottom after loading proves that the copied
  // layout was applied.
  win.arrange(1);
  auto m = fileManager(win);
  m->SetStoreKind(TLayoutManagerStoreKind::dskRegistry);
  m->SetStorePath(path);
  // The store has no list yet, so this takes the path that copies the INI list and the arrangement
  // files.
  m->LoadLayouts();
  EXPECT_EQ(m->LayoutNames(), QStringList({"Uno"}));
  EXPECT_EQ(m->CurrentIndex(), 0);
  EXPECT_EQ(win.areaB(), Qt::BottomDockWidgetArea);
  settings::UserRegistry reg;
  EXPECT_TRUE(reg.KeyExists(path + "Layouts"));
  EXPECT_TRUE(reg.KeyExists(path + "OD_1.docking"));

  // Files can be written back from the store.
  QFile::remove(m_prog.file("OD_1.docking"));
  // The file was just deleted, so its return can only come from the copy in the store.
  m->SaveAllLayoutFromRegistryToFile();
  EXPECT_TRUE(QFile::exists(m_prog.file("OD_1.docking")));
}

TEST_F(lmlayout_LayoutMan, RegistryModeWithoutListFileLoadsNothingSilently) {
  Window win;
  auto m = fileManager(win);
  m->SetStoreKind(TLayoutManagerStoreKind::dskRegistry);
  // Given without a trailing backslash, which the manager adds when it builds keys.
  m->SetStorePath("\\software\\quor software\\lumetra\\Gen_Docks");
  m->LoadLayouts();
  EXPECT_EQ(m->Count(), 0);
  EXPECT_FALSE(m->Applied());  // nothing stored: the window keeps its own arrangement
  EXPECT_EQ(m->StoreKind(), TLayoutManagerStoreKind::dskRegistry);
  win.arrange(1);
  m->AddLayout("Generale");
  m->SaveLayouts();
  // This manager finds the list key written by the first one and reads it directly; there is still
  // no INI file.
  auto again = fileManager(win);
  again->SetStoreKind(TLayoutManagerStoreKind::dskRegistry);
  again->SetStorePath("\\software\\quor software\\lumetra\\Gen_Docks");
  again->LoadLayouts();
  EXPECT_EQ(again->LayoutNames(), QStringList({"Generale"}));
}

TEST_F(lmlayout_LayoutMan, LinksFollowTheManager) {
  Window win;
  auto m = fileManager(win);
  int changes = 0, lists = 0;
  auto link = std::make_unique<TLayoutManagerLink>(m.get());
  link->OnChange = [&](TLayoutManagerLink*) { ++changes; };
  link->OnListChange = [&](TLayoutManagerLink*) { ++lists; };
  m->AddLayout("A");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lists, 1);
  // Destroys the manager while the link lives, the reverse of their normal scope order. The link
  // must then hold null, or its own destructor would use a dead manager.
  m.reset();
  EXPECT_EQ(link->LayoutManager(), nullptr);
}

TEST_F(lmlayout_LayoutMan, DialogCreatesAppliesAndDeletes) {
  Window win;
  auto m = fileManager(win);
  ui::ScriptedPrompter p;
  // Declared after win and m, so the dialog is destroyed before the window and manager it was
  // given.
  std::unique_ptr<TfrmLayouts> dlg(TfrmLayouts::CreateEx(m.get(), &win.w));
  EXPECT_EQ(dlg->windowTitle(), "Visualizzazioni");
  EXPECT_FALSE(dlg->btnDelete->isEnabled());

  win.arrange(1);
  // The answer is queued before the click, because NewClick asks for the name while it runs.
  p.answerText("Prima");
  dlg->NewClick();
  win.arrange(2);
  p.answerText("Seconda");
  dlg->NewClick();
  ASSERT_EQ(dlg->lbLayouts->count(), 2);
  EXPECT_EQ(dlg->SelectedLayout(), 1);
  EXPECT_FALSE(dlg->btnApply->isEnabled());  // the selected one is current

  dlg->SelectLayout(0);
  EXPECT_TRUE(dlg->btnApply->isEnabled());
  dlg->ApplyClick();
  EXPECT_EQ(m->CurrentLayout(), "Prima");
  EXPECT_EQ(win.areaB(), Qt::RightDockWidgetArea);

  // Saving over a layout that is not current asks first.
  dlg->SelectLayout(1);
  p.answer(ui::Button::No);
  dlg->SaveClick();
  // Answering No leaves the current layout as it was.
  EXPECT_EQ(m->CurrentLayout(), "Prima");
  EXPECT_EQ(p.asked().last().text, "\"Seconda\" already exists. Overwrite it ?");

  p.answer(ui::Button::Yes);
  dlg->DeleteClick();
  EXPECT_EQ(p.asked().last().text, "Eliminare la disposizione \"Seconda\"?");
  // "Seconda" was at index 1 and not current; after its removal "Prima" is the last layout and is
  // applied again.
  EXPECT_EQ(m->LayoutNames(), QStringList({"Prima"}));
  EXPECT_EQ(dlg->lbLayouts->count(), 1);

  p.answerText("Principale");
  dlg->SelectLayout(0);
  dlg->RenameClick();
  EXPECT_EQ(m->GetLayoutName(0), "Principale");
  // The rename must leave the selection on the same line.
  EXPECT_EQ(dlg->SelectedLayout(), 0);
}
